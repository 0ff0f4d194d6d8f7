#!/usr/bin/env bash
# Packs a build with cpack -G ZIP, run from another folder, and checks
# that the zip lands in the build folder and nowhere else, and holds each
# name given (at its top, or in its one top folder); a name ending in .TXT
# or .WAT must have DOS line ends, and a Windows program (.exe) must be
# stripped.
#   zip_test.sh BUILD_DIR NAME...
set -euo pipefail
build=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "zip_test: $*" >&2; exit 1; }

mkdir "$work/elsewhere"
rm -f "$build"/*.zip
(cd "$work/elsewhere" && cpack -G ZIP --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
[ -z "$(ls -A "$work/elsewhere")" ] || fail "cpack left $(ls -A "$work/elsewhere") in the folder it ran in"
zip=$(ls "$build"/*.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || fail "cpack made no .zip"
python3 - "$zip" "$@" <<'PY' || fail "see above"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
for want in sys.argv[2:]:
    found = [n for n in names if n == want or (n.endswith("/" + want) and n.count("/") == 1)]
    if not found:
        sys.exit("the zip holds %s, not %s" % (names, want))
    if want.endswith((".TXT", ".WAT")):
        text = z.read(found[0])
        if b"\n" not in text or text.count(b"\r\n") != text.count(b"\n"):
            sys.exit("%s has lines that do not end in CR LF" % want)
    if want.endswith(".exe"):
        # The PE file's COFF header counts the symbols that strip removes.
        exe = z.read(found[0])
        pe = int.from_bytes(exe[0x3C:0x40], "little")
        if exe[pe:pe + 4] != b"PE\0\0" or int.from_bytes(exe[pe + 16:pe + 20], "little") != 0:
            sys.exit("%s is not a stripped Windows program" % want)
PY
echo "zip_test: ok ($(basename "$zip"))"
