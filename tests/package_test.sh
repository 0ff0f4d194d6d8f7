#!/usr/bin/env bash
# Installs the build into a scratch prefix and packs it with cpack -G DEB,
# then checks that both hold the binary, the man page and the licence.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/hdrscan" ] || fail "no bin/hdrscan installed"
[ -f "$work/prefix/share/man/man1/hdrscan.1" ] || fail "no share/man/man1/hdrscan.1 installed"
[ -f "$work/prefix/share/doc/hdrscan/LICENSE" ] || fail "no share/doc/hdrscan/LICENSE installed"
"$work/prefix/bin/hdrscan" -o 2>&1 | grep -q "usage:  HDRSCAN" || fail "installed binary does not run"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pack" >cpack.log 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/pack/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
contents=$(dpkg-deb --contents "$deb")
grep -q ' \./usr/bin/hdrscan$' <<<"$contents" || { echo "$contents"; fail "the package has no /usr/bin/hdrscan"; }
grep -q ' \./usr/share/man/man1/hdrscan\.1' <<<"$contents" || { echo "$contents"; fail "the package has no man page"; }
grep -q ' \./usr/share/doc/hdrscan/LICENSE$' <<<"$contents" || { echo "$contents"; fail "the package has no licence"; }
echo "package_test: ok ($(basename "$deb"))"
