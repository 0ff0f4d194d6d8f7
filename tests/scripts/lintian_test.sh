#!/usr/bin/env bash
# Packs the build with cpack -G DEB and holds the package to Debian's
# standard as lintian knows it: not one error or warning.
#   lintian_test.sh BUILD_DIR LINTIAN
set -euo pipefail
build=$1
lintian=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "lintian_test: $*" >&2; exit 1; }

# A folder of its own, so that the package test's cpack in the build folder
# may run at the same time.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/pack/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
# Its infos and pedantic notes are shown, but only errors and warnings fail,
# and the hardening that the build asks for: its binary binds every symbol
# at start, read-only after, and is built as a position-independent one.
"$lintian" --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian finds fault with $(basename "$deb")"; }
cat "$work/lintian.log"
! grep -E 'hardening-no-(bindnow|relro|pie)' "$work/lintian.log" || fail "the binary lacks hardening the build asks for"
echo "lintian_test: ok ($(basename "$deb"))"
