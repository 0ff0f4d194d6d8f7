#!/usr/bin/env bash
# The bounds of bounded.sh, shown on shell commands that stand in for a
# broken build: a writer that the limit stops, one that carries on past it,
# a command that never ends and leaves a child behind, and one that keeps
# within both bounds.
#   bounded_test.sh BOUNDED_SH
set -uo pipefail
bounded=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "bounded_test: $*" >&2; exit 1; }
limit=1048576

# Runs bounded.sh with the limit, the bound in seconds and a shell command;
# sets status, took (whole seconds) and said (its standard error).
run() {
  local start=$SECONDS
  bash "$bounded" "$limit" "$1" sh -c "$2" 2>said.txt
  status=$?
  took=$((SECONDS - start))
  said=$(cat said.txt)
}

# The limit alone stops a writer that SIGXFSZ ends.
run 60 'yes >big'
[ "$status" -ne 0 ] || fail "a write past the limit passed"
[ "$took" -lt 30 ] || fail "the writer was stopped by the time bound, not by the limit"
size=$(stat -c %s big)
[ "$size" -le "$limit" ] || fail "the file grew to $size bytes, past the limit of $limit"
[ "$size" -gt $((limit - 65536)) ] || fail "the file stopped at $size bytes, well short of the limit"
[[ "$said" == *"file size limit"* ]] || fail "no word of the limit: $said"
rm big

# One that ignores the signal and carries on writing stays at the limit
# until the bound kills it.
run 2 'trap "" XFSZ; while :; do yes 2>/dev/null >>big; done'
[ "$status" -ne 0 ] || fail "a writer that never ends passed"
[ "$took" -lt 10 ] || fail "the writer was killed after $took s, not 2"
size=$(stat -c %s big)
[ "$size" -le "$limit" ] || fail "the file grew to $size bytes, past the limit of $limit"
[[ "$said" == *"took more than 2 s"* ]] || fail "no word of the bound: $said"

# A command that never ends is killed after the bound, with the child it
# started.
run 2 'sleep 1000 & echo $! >child; wait'
[ "$status" -ne 0 ] || fail "a command that never ends passed"
[ "$took" -lt 10 ] || fail "the command was killed after $took s, not 2"
[[ "$said" == *"took more than 2 s"* ]] || fail "no word of the bound: $said"
# Killed, it may stay a zombie until some init reaps it.
sleep 0.2
state=$(ps -o stat= -p "$(cat child)" || true)
if [ -n "$state" ] && [[ "$state" != Z* ]]; then
  kill "$(cat child)"
  fail "the command's child outlived the bound"
fi

# Within both bounds a command passes with its own status.
run 60 'head -c 100000 /dev/zero >small && exit 3'
[ "$status" -eq 3 ] || fail "a command within the bounds gave status $status, not its own 3"
[ -z "$said" ] || fail "a command within the bounds was reported: $said"
echo "bounded_test: ok"
