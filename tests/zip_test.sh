#!/usr/bin/env bash
# Packs the Windows build with cpack -G ZIP and checks that the zip holds
# hdrscan.exe and the README.
#   zip_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "zip_test: $*" >&2; exit 1; }

(cd "$work" && cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/pack" >cpack.log 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
zip=$(ls "$work"/pack/*.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || fail "cpack made no .zip"
contents=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
grep -q '/hdrscan\.exe$' <<<"$contents" || { echo "$contents"; fail "the zip has no hdrscan.exe"; }
grep -q '/README\.md$' <<<"$contents" || { echo "$contents"; fail "the zip has no README.md"; }
echo "zip_test: ok ($(basename "$zip"))"
