#!/usr/bin/env bash
# Packs the DOS build with cpack, run from another folder, and checks that
# the zip lands in the build folder and nowhere else, and the zip as a DOS
# user meets it: its own name and every name in it 8.3 and upper case, at
# its top; the program as built; the texts with DOS line ends; the licence
# as LICENSE says it and the wmake recipe as the example's says it.
#   dos_zip_test.sh BUILD_DIR LICENSE RECIPE
set -euo pipefail
build=$1
licence=$2
recipe=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "dos_zip_test: $*" >&2; exit 1; }

mkdir "$work/elsewhere"
rm -f "$build"/*.ZIP
(cd "$work/elsewhere" && cpack -G ZIP --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
[ -z "$(ls -A "$work/elsewhere")" ] || fail "cpack left $(ls -A "$work/elsewhere") in the folder it ran in"
python3 - "$build" "$build/hdrscan.com" "$licence" "$recipe" <<'PY' || fail "see above"
import os, re, sys, zipfile
pack, program, licence, recipe = sys.argv[1:]
zips = [n for n in os.listdir(pack) if n.lower().endswith(".zip")]
if len(zips) != 1:
    sys.exit("cpack made %s, not one zip" % zips)
short = re.compile(r"^[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?$")
if not short.match(zips[0]):
    sys.exit("%s is not an 8.3 name in upper case" % zips[0])
z = zipfile.ZipFile(os.path.join(pack, zips[0]))
names = sorted(z.namelist())
if names != ["HDRSCAN.COM", "HDRSCAN.TXT", "LICENSE.TXT", "MAKEFILE.WAT"]:
    sys.exit("the zip holds %s" % names)
if z.read("HDRSCAN.COM") != open(program, "rb").read():
    sys.exit("HDRSCAN.COM is not the program the build made")
for name in names:
    if name.endswith((".TXT", ".WAT")):
        text = z.read(name)
        if b"\n" not in text or text.count(b"\r\n") != text.count(b"\n"):
            sys.exit("%s has lines that do not end in CR LF" % name)
for name, source in (("LICENSE.TXT", licence), ("MAKEFILE.WAT", recipe)):
    if z.read(name) != open(source, "rb").read().replace(b"\n", b"\r\n"):
        sys.exit("%s is not %s" % (name, source))
print("dos_zip_test: ok (%s: %s)" % (zips[0], ", ".join(names)))
PY
