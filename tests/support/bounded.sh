#!/usr/bin/env bash
# Runs a test's command under the bounds that every run of the tool has
# (tests/run.h): each file the command, or anything it starts, writes is
# held to BYTES, and once SECONDS have passed the command and all it
# started are killed. A broken build that writes or loops without end then
# fails its test rather than filling the disk or holding up the suite.
#   bounded.sh BYTES SECONDS COMMAND [ARG...]
set -uo pipefail
bytes=$1
seconds=$2
shift 2
# Outside POSIX mode bash counts this limit in KiB.
ulimit -f $((bytes / 1024)) || exit 1
# timeout puts the command in a process group of its own and signals the
# whole group: make's and the scripts' children go too. KILL follows TERM
# for whatever stays.
timeout -k 5 "$seconds" "$@"
status=$?
case $status in
  124 | 137) echo "bounded: $1 took more than $seconds s and was killed" >&2 ;;
  153) echo "bounded: $1 wrote past the file size limit of $bytes bytes" >&2 ;;
esac
exit $status
