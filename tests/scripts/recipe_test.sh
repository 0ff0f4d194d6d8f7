#!/usr/bin/env bash
# Builds a small tree with one of the README's make recipes, taken from the
# README's own text so that the two cannot drift, and holds the make given
# to what the README says of it: the first build makes the program from
# every kind of source, with headers found in an include folder by make
# and by the compiler; a touched header remakes exactly the objects whose
# sources include it; a listed name that is no file stops nothing but is
# remade on every run, while a mistyped goal still fails; a source that
# gains an include is held to it from the next build on, even after a
# build of its object alone; a failed run of hdrscan leaves no list; a
# header that only another header includes remakes nothing, and every
# object once it is named in NESTED_HEADERS.
#   recipe_test.sh README FIRST_LINE MAKE HDRSCAN [COPY...]
# FIRST_LINE is the first line of the recipe's block in README; MAKE the
# make program; HDRSCAN the command that runs the tool, its path after the
# emulator in a cross build. Each COPY (examples/Makefile, the man page's
# source) must hold every line of the recipe but its comments and its
# HDRSCAN line, so that it says the same.
set -euo pipefail
readme=$1
first=$2
make=$3
hdrscan=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "recipe_test ($first): $*" >&2; exit 1; }

# The block: the lines from FIRST_LINE, which follows an opening fence, up
# to the closing one.
awk -v first="$first" '
  /^```/ { if (taking) exit; opened = !opened; at_first = opened; next }
  at_first { at_first = 0; if ($0 == first) taking = 1 }
  taking { print }
' "$readme" >"$work/recipe"
grep -q '^DEPENDS.LST:' "$work/recipe" || fail "README has no recipe that starts with this line"

# The copies say the same: the man page's with its escapes read back.
for copy in "$@"; do
  sed 's/\\-/-/g; s/^\\&//' "$copy" >"$work/copy"
  while IFS= read -r line; do
    [[ -z "$line" || "$line" == "#"* || "$line" == "HDRSCAN "* ]] && continue
    grep -qxF -- "$line" "$work/copy" || fail "$copy lacks the recipe's line: $line"
  done <"$work/recipe"
done

mkdir "$work/tree" "$work/tree/include"
cd "$work/tree"
cp "$work/recipe" Makefile
# A source of each kind the compile rules take, each including shared.h,
# which only include/ holds: a build succeeds only where every rule gives
# the compiler -I, and nothing is remade on the next run only where make
# finds it too. config.h includes nested.h, which no source does; OLD.C
# names old.h, which exists nowhere, in a comment.
printf '#include "config.h"\n#include "util.h"\n#include "shared.h"\nint main() { return CONFIG - 1; }\n' >main.cpp
printf '#include "util.h"\n#include "shared.h"\nint util(void) { return SHARED; }\n' >util.c
printf '#include "shared.h"\nint extra(void) { return SHARED; }\n' >EXTRA.C
printf '#include "shared.h"\nint shout() { return SHARED; }\n' >SHOUT.CPP
printf '/* #include "old.h" is gone. */\nint old(void) { return 0; }\n' >OLD.C
printf '#include "nested.h"\n#define CONFIG NESTED\n' >config.h
printf '#define NESTED 1\n' >nested.h
printf 'int util(void);\n' >util.h
printf '#define SHARED 1\n' >include/shared.h
objects="main.OBJ util.OBJ EXTRA.OBJ SHOUT.OBJ"

stamp() { stat -c %Y.%y "$1"; }
# Everything is dated back a minute before a file is touched, so the file
# is clearly newer than every object whatever the clock's grain.
age_all() { find . -type f -exec touch -d "@$(($(date +%s) - 60))" {} +; }
run_make() { "$make" HDRSCAN="$hdrscan" "$@"; }
# Dates everything back, touches file and builds with the make arguments
# that follow the lists, the output in log: each object of remade must be
# made again and each of kept left as it was. OLD.OBJ is remade every time.
after_touch() {
  local file=$1 log=$2 remade=$3 kept=$4 aged o
  shift 4
  age_all
  aged=$(stamp "$file")
  touch "$file"
  run_make "$@" >"$log" 2>&1 || { cat "$log"; fail "the build after $file changed failed"; }
  for o in $remade OLD.OBJ; do
    [ "$(stamp "$o")" != "$aged" ] || { cat "$log"; fail "$o not remade after $file changed"; }
  done
  for o in $kept; do
    [ "$(stamp "$o")" = "$aged" ] || { cat "$log"; fail "$o remade though its source does not include $file"; }
  done
}

run_make >first.log 2>&1 || { cat first.log; fail "the first build failed"; }
for f in demo DEPENDS.LST $objects OLD.OBJ; do
  [ -f "$f" ] || { cat first.log; fail "the first build did not make $f"; }
done
./demo || fail "the program built does not run"
grep -q 'old.h' DEPENDS.LST || fail "the list does not name old.h"

# Nothing that a source includes changed: only OLD.OBJ, for old.h, is
# remade.
printf 'no source includes this\n' >notes.txt
after_touch notes.txt again.log "" "$objects"
after_touch config.h config.log main.OBJ "util.OBJ EXTRA.OBJ SHOUT.OBJ"
after_touch util.h util.log "main.OBJ util.OBJ" "EXTRA.OBJ SHOUT.OBJ"
after_touch include/shared.h shared.log "$objects" ""

# The mistyped goal fails, and is not "up to date".
if run_make instal >instal.log 2>&1; then cat instal.log; fail "make instal succeeded"; fi
grep -q 'instal' instal.log && ! grep -q 'up to date' instal.log || { cat instal.log; fail "make instal did not say it has no rule"; }

# EXTRA.C gains an include and only its object is built; an edit of the
# header must remake it in the next build all the same.
age_all
printf '#include "util.h"\n' >>EXTRA.C
run_make EXTRA.OBJ >extra.log 2>&1 || { cat extra.log; fail "the build of EXTRA.OBJ alone failed"; }
after_touch util.h extra2.log "main.OBJ util.OBJ EXTRA.OBJ" "SHOUT.OBJ"

# A run of hdrscan that fails (a source that opens but cannot be read)
# leaves no list, and make stops; once the source is gone, the next make
# writes the list again.
age_all
ln -s /proc/self/mem BAD.C
if run_make >failed.log 2>&1; then cat failed.log; fail "make went on after hdrscan failed"; fi
grep -q "hdrscan: BAD.C" failed.log || { cat failed.log; fail "hdrscan's message is missing"; }
[ ! -e DEPENDS.LST ] || fail "the list of a failed run is left for make to trust"
rm BAD.C
run_make >again.log 2>&1 || { cat again.log; fail "the build after a failed run failed"; }
[ -f DEPENDS.LST ] || fail "the list was not written again"

# A header that only another header includes: as the README says, an edit
# of it remakes nothing, and every object once NESTED_HEADERS names it.
after_touch nested.h nested.log "" "$objects"
after_touch nested.h nested2.log "$objects" "" NESTED_HEADERS=nested.h
# A header the sources include remakes no more than it did.
after_touch config.h nested3.log main.OBJ "util.OBJ EXTRA.OBJ SHOUT.OBJ" NESTED_HEADERS=nested.h
echo "recipe_test: ok ($first, $(basename "$make"))"
