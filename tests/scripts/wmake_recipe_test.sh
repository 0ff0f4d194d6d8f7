#!/usr/bin/env bash
# Builds the bundled example with its recipe for Open Watcom's wmake,
# examples/makefile.wat as it stands, and holds wmake to what the README
# says of it: the first build makes the program and a second remakes
# nothing; an edit of a header remakes exactly the objects whose sources
# include it, and an edit of a source its object; headers are found in the
# folders of INCLUDE_DIRS by wmake and by the compiler; a listed name that
# is no file stops nothing, whether the POSIX shell step finds it or it is
# named by hand; a header that only another header includes remakes every
# object, found by the step or named by hand, and a name a header includes
# never becomes wmake code; a failed run of hdrscan stops wmake.
#   wmake_recipe_test.sh EXAMPLES_DIR WMAKE HDRSCAN [-ms]
# HDRSCAN is the command that runs the tool: its path, after the emulator
# in a cross build. -ms has wmake read the recipe as Microsoft NMAKE does.
set -euo pipefail
examples=$1
wmake=$2
hdrscan=$3
mode=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
what="wmake${mode:+ $mode}"
fail() { echo "wmake_recipe_test ($what): $*" >&2; exit 1; }

cp "$examples"/makefile.wat "$examples"/main.cpp "$examples"/util.c "$examples"/util.h "$examples"/config.h "$work"/
cd "$work"

stamp() { stat -c %Y.%y "$1"; }
# Everything is dated back a minute before a file is touched, so the file
# is clearly newer than every object whatever the clock's grain.
age_all() { find . -type f -exec touch -d "@$(($(date +%s) - 60))" {} +; }
# The arguments every build from the folders' part on is given too.
given=()
run_wmake() { "$wmake" -h $mode -f makefile.wat HDRSCAN="$hdrscan" ${given[@]+"${given[@]}"} "$@"; }
# Dates everything back, touches file (none for "") and builds with the
# wmake arguments that follow the lists, the output in log: each object of
# remade must be made again and each of kept left as it was.
after_touch() {
  local file=$1 log=$2 remade=$3 kept=$4 aged o
  shift 4
  age_all
  aged=$(stamp main.cpp)
  [ -z "$file" ] || touch "$file"
  run_wmake "$@" >"$log" 2>&1 || { cat "$log"; fail "the build after $file changed failed"; }
  for o in $remade; do
    [ "$(stamp "$o")" != "$aged" ] || { cat "$log"; fail "$o not remade after ${file:-nothing} changed"; }
  done
  for o in $kept; do
    [ "$(stamp "$o")" = "$aged" ] || { cat "$log"; fail "$o remade though its source does not include ${file:-anything changed}"; }
  done
}

run_wmake >first.log 2>&1 || { cat first.log; fail "the first build failed"; }
for f in demo DEPENDS.LST main.OBJ util.OBJ; do
  [ -f "$f" ] || { cat first.log; fail "the first build did not make $f"; }
done
[ "$(./demo)" = "example 42" ] || fail "the program built does not run"
after_touch "" again.log "" "main.OBJ util.OBJ demo"
after_touch config.h config.log "main.OBJ demo" util.OBJ
after_touch util.h util.log "main.OBJ util.OBJ" ""
after_touch main.cpp main.log main.OBJ util.OBJ

# Headers in the two folders INCLUDE_DIRS names: the compiler finds them,
# or the build fails, and wmake does, or it would stop on them.
mkdir include lib
printf '#define SHARED 1\n' >include/shared.h
printf '#define DEPTH 3\n' >lib/depth.h
printf '#include "shared.h"\nint shared(void) { return SHARED; }\n' >>util.c
printf '#include "depth.h"\nint depth() { return DEPTH; }\n' >>main.cpp
given=("INCLUDE_DIRS=include;lib")
run_wmake >dirs.log 2>&1 || { cat dirs.log; fail "the build with headers in include and lib failed"; }
after_touch "" dirs2.log "" "main.OBJ util.OBJ"
after_touch include/shared.h dirs3.log util.OBJ main.OBJ
after_touch lib/depth.h dirs4.log main.OBJ util.OBJ

# Listed names that are no file, of every ending, in comments: wmake goes
# on, whether the step declares them or they are named by hand. NMAKE's
# reading remakes the objects that list them on every run; wmake's own
# does not.
printf '// #include "old.h"\n/* #include "tables.def" */\n' >>util.c
if [ -n "$mode" ]; then listing=util.OBJ kept_too=""; else listing="" kept_too=util.OBJ; fi
run_wmake >names.log 2>&1 || { cat names.log; fail "the build with names that are no file failed"; }
grep -q 'old.h tables.def' DEPENDS.LST || fail "the list does not name old.h and tables.def"
after_touch "" names2.log "$listing" "main.OBJ $kept_too"
after_touch "" names3.log "$listing" "main.OBJ $kept_too" SH_STEP=no "NOT_FILES=old.h tables.def"
if run_wmake SH_STEP=no >unnamed.log 2>&1; then fail "wmake went on past names that are no file, named nowhere"; fi
grep -q 'F38' unnamed.log || { cat unnamed.log; fail "wmake did not stop on old.h as F38"; }
sed -i '/old.h/d; /tables.def/d' util.c

# A header that only another header includes: the step makes every object
# depend on it, at any depth, and so does a name given by hand; without
# either, an edit of it remakes nothing.
# nested.h also names, in a comment, a file whose name would be a command
# if the step handed it to wmake, which reads a ';' as the start of one.
# sub/a.h includes b.h, which lies beside it alone, and b.h itself again
# by another path.
printf '#include "nested.h"\n#include "sub/a.h"\n' >>config.h
printf '#include "deeper.h"\n/* #include "x.h;date>RAN" */\n' >nested.h
printf '#define DEEPER 1\n' >deeper.h
: >'x.h;date>RAN'
mkdir sub
printf '#include "b.h"\n' >sub/a.h
printf '#ifndef B_H\n#define B_H\n#include "../sub/b.h"\n#endif\n' >sub/b.h
run_wmake >nested.log 2>&1 || { cat nested.log; fail "the build with nested headers failed"; }
[ ! -e RAN ] || fail "a name that a header includes ran as a command"
after_touch nested.h nested2.log "main.OBJ util.OBJ" ""
after_touch deeper.h nested3.log "main.OBJ util.OBJ" ""
after_touch sub/b.h nested3b.log "main.OBJ util.OBJ" ""
after_touch util.h nested4.log "main.OBJ util.OBJ" ""
after_touch config.h nested5.log main.OBJ util.OBJ
after_touch nested.h nested6.log "" "main.OBJ util.OBJ" SH_STEP=no
after_touch nested.h nested7.log "main.OBJ util.OBJ" "" SH_STEP=no NESTED_HEADERS=nested.h

# A run of hdrscan that fails (a source that opens but cannot be read)
# stops wmake before anything is built.
age_all
ln -s /proc/self/mem BAD.C
if run_wmake >failed.log 2>&1; then cat failed.log; fail "wmake went on after hdrscan failed"; fi
grep -q "hdrscan: BAD.C" failed.log && grep -q "hdrscan did not write DEPENDS.LST" failed.log ||
  { cat failed.log; fail "hdrscan's message or the recipe's is missing"; }
rm BAD.C

run_wmake clean >clean.log 2>&1 || { cat clean.log; fail "wmake clean failed"; }
for f in demo main.OBJ util.OBJ DEPENDS.LST DEPENDS.WAT; do
  [ ! -e "$f" ] || fail "wmake clean left $f"
done
echo "wmake_recipe_test: ok ($what)"
