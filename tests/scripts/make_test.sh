#!/usr/bin/env bash
# Drives real GNU make over a copy of the bundled example: a first build
# makes every object; after one header is touched, make -q says the build is
# out of date and a rebuild remakes exactly the objects whose sources include
# that header, and nothing else. Then the same for the makefile's recipes: a
# header in each of two folders named by INCLUDE_DIRS, which every make here
# is given, a mixed-case header, a source with an upper-case
# name, listed names of any ending that do not exist, a source included from
# another folder, and a run of hdrscan that fails.
#   make_test.sh HDRSCAN EXAMPLES_DIR
# HDRSCAN is the command that runs the tool: its path, after the emulator
# in a cross build.
set -euo pipefail
hdrscan=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/Makefile "$examples"/main.cpp "$examples"/util.c "$examples"/util.h "$examples"/config.h "$work"/
cd "$work"

fail() { echo "make_test: $*" >&2; exit 1; }
stamp() { stat -c %Y.%y "$1"; }
# Everything, in the include folders too, is dated back a minute before a
# header is touched, so the header is clearly newer than every object
# whatever the clock's grain.
age_all() { find . -type f -exec touch -d "@$(( $(date +%s) - 60 ))" {} +; }
# The recipe's one variable names both folders, for vpath and -I alike.
run_make() { make HDRSCAN="$hdrscan" INCLUDE_DIRS="include lib" "$@"; }
# Dates everything back, touches file and rebuilds, the output in log:
# make -q must see the touch, each object of remade must be made again and
# each of kept left as it was. After age_all every file has the same date,
# the file's own among them.
after_touch() {
  local file=$1 log=$2 remade=$3 kept=$4 aged
  age_all
  aged=$(stamp "$file")
  touch "$file"
  if run_make -q; then fail "make -q missed the touched $file"; fi
  run_make >"$log" 2>&1 || { cat "$log"; fail "rebuild after $file changed failed"; }
  for o in $remade; do
    [ "$(stamp "$o")" != "$aged" ] || fail "$o not remade after $file changed"
  done
  for o in $kept; do
    [ "$(stamp "$o")" = "$aged" ] || fail "$o remade though its source does not include $file"
  done
}

run_make >first.log 2>&1 || { cat first.log; fail "first build failed"; }
for f in main.OBJ util.OBJ demo DEPENDS.LST; do
  [ -f "$f" ] || fail "first build did not make $f"
done
run_make -q || fail "make -q says out of date right after a build"

# config.h is included by main.cpp only.
after_touch config.h second.log main.OBJ util.OBJ
run_make -q || fail "make -q says out of date after the rebuild"

# util.h is included by both sources.
after_touch util.h third.log "main.OBJ util.OBJ" ""

# A header in the second folder: found by the compiler through -I, so the
# build succeeds, and by make through vpath, so a build leaves nothing out
# of date and a touch remakes only the object that includes it. Where make
# does not find it, the object would be remade on every run.
mkdir lib
printf '#define DEPTH 3\n' >lib/depth.h
printf '#include "depth.h"\n' >>main.cpp
run_make >lib.log 2>&1 || { cat lib.log; fail "build with a header in lib/ failed"; }
run_make -q || fail "make -q says out of date after a build: make does not find lib/depth.h"
after_touch lib/depth.h lib2.log main.OBJ util.OBJ

# The recipes. Version.h keeps its capital (a lowercased name would be no
# file here), shared.h lives in include/ and is found through vpath,
# EXTRA.C is found by the makefile's source list as by hdrscan, and old.h,
# named only in a comment of EXTRA.C, exists nowhere (so EXTRA.OBJ is
# remade on every run).
mkdir include
printf '#define VERSION 2\n' >Version.h
printf '#define SHARED 1\n' >include/shared.h
printf '#include "Version.h"\n' >>main.cpp
printf '#include "shared.h"\n' >>util.c
printf '#include "util.h"\n// #include "old.h"\nint extra(void) { return twice(1); }\n' >EXTRA.C
run_make >fourth.log 2>&1 || { cat fourth.log; fail "build with the recipes failed"; }
[ -f EXTRA.OBJ ] || fail "EXTRA.C was not built"
grep -q 'Version.h' DEPENDS.LST || fail "the list lost the case of Version.h"

after_touch Version.h fifth.log main.OBJ util.OBJ

after_touch include/shared.h sixth.log util.OBJ main.OBJ

# Listed names of every ending that no rule makes and no file is: a quoted
# word in a comment that names the directive, a .def and an .inc file.
# And shared.c, a source kept in include/ that another includes whole.
age_all
cat >NAMES.C <<'SRC'
/* The "guess" of the #include rules is a quoted word here. */
// #include "tables.def"
// #include "presym.inc"
int names(void) { return 0; }
SRC
printf 'int shared(void) { return 3; }\n' >include/shared.c
printf '#include "shared.c"\nint unity(void) { return shared(); }\n' >UNITY.C
run_make >names.log 2>&1 || { cat names.log; fail "build with names of every ending failed"; }
for n in guess tables.def presym.inc shared.c; do
  grep -q "$n" DEPENDS.LST || fail "the list does not name $n"
done
[ -f NAMES.OBJ ] && [ -f UNITY.OBJ ] || fail "NAMES.C or UNITY.C was not built"
after_touch include/shared.c shared.log UNITY.OBJ main.OBJ

# A run of hdrscan that fails (a source that opens but cannot be read)
# leaves make no list to trust; once the source is gone, the next make
# writes the list again.
ln -s /proc/self/mem BAD.C
if run_make >failed.log 2>&1; then fail "make went on after hdrscan failed"; fi
grep -q "hdrscan: BAD.C" failed.log || { cat failed.log; fail "hdrscan's message is missing"; }
[ ! -e DEPENDS.LST ] || fail "the list of a failed run is left for make to trust"
rm BAD.C
run_make >again.log 2>&1 || { cat again.log; fail "the build after a failed run failed"; }
[ -f DEPENDS.LST ] || fail "the list was not written again"

# A header deleted together with its include line: make must not stop on
# the name the old list still gives.
age_all
rm include/shared.h
sed -i '/shared.h/d' util.c
run_make >seventh.log 2>&1 || { cat seventh.log; fail "build after deleting a header failed"; }
grep -q 'shared.h' DEPENDS.LST && fail "the list still names the deleted shared.h"
echo "make_test: ok"
