#!/usr/bin/env bash
# Drives real GNU make over a copy of the bundled example: a first build
# makes every object; after one header is touched, make -q says the build is
# out of date and a rebuild remakes exactly the objects whose sources include
# that header, and nothing else.
#   make_test.sh HDRSCAN EXAMPLES_DIR
set -euo pipefail
hdrscan=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/Makefile "$examples"/main.cpp "$examples"/util.c "$examples"/util.h "$examples"/config.h "$work"/
cd "$work"

fail() { echo "make_test: $*" >&2; exit 1; }
stamp() { stat -c %Y.%y "$1"; }
# Everything is dated back a minute before a header is touched, so the
# header is clearly newer than every object whatever the clock's grain.
age_all() { touch -d "@$(( $(date +%s) - 60 ))" ./*; }

make HDRSCAN="$hdrscan" >first.log 2>&1 || { cat first.log; fail "first build failed"; }
for f in main.OBJ util.OBJ demo DEPENDS.LST; do
  [ -f "$f" ] || fail "first build did not make $f"
done
make -q HDRSCAN="$hdrscan" || fail "make -q says out of date right after a build"

# config.h is included by main.cpp only.
age_all
main_before=$(stamp main.OBJ); util_before=$(stamp util.OBJ)
touch config.h
if make -q HDRSCAN="$hdrscan"; then fail "make -q missed the touched config.h"; fi
make HDRSCAN="$hdrscan" >second.log 2>&1 || { cat second.log; fail "rebuild failed"; }
[ "$(stamp main.OBJ)" != "$main_before" ] || fail "main.OBJ not remade after config.h changed"
[ "$(stamp util.OBJ)" = "$util_before" ] || fail "util.OBJ remade though util.c does not include config.h"
make -q HDRSCAN="$hdrscan" || fail "make -q says out of date after the rebuild"

# util.h is included by both sources.
age_all
main_before=$(stamp main.OBJ); util_before=$(stamp util.OBJ)
touch util.h
make HDRSCAN="$hdrscan" >third.log 2>&1 || { cat third.log; fail "rebuild failed"; }
[ "$(stamp main.OBJ)" != "$main_before" ] || fail "main.OBJ not remade after util.h changed"
[ "$(stamp util.OBJ)" != "$util_before" ] || fail "util.OBJ not remade after util.h changed"
echo "make_test: ok"
