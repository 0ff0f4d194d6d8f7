#!/usr/bin/env bash
# Builds a fuzz target with clang and runs it:
#   tests/fuzz/run.sh [SECONDS] [JOBS] [TARGET]
# TARGET is fuzz_scan (the default) or fuzz_lines (include lines where a
# common line and a rare one meet, at a read's end and at the 254-byte cut).
# The corpus grows in build-fuzz/corpus; a failing input is kept in
# build-fuzz/ as crash-*, and the script exits non-zero.
set -euo pipefail
seconds=${1:-60}
jobs=${2:-$(nproc)}
target=${3:-fuzz_scan}
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build-fuzz

cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHDRSCAN_FUZZ=ON >/dev/null
cmake --build "$build" --target "$target" -j "$jobs" >/dev/null
python3 "$top/tests/fuzz/make_seeds.py" "$build/seeds"
mkdir -p "$build/corpus"
cd "$build"
status=0
./tests/"$target" -fork="$jobs" -max_total_time="$seconds" -max_len=4096 \
  corpus seeds >"$target.log" 2>&1 || status=$?
# In fork mode each status line starts with the executions so far.
grep -E '^#[0-9]+: cov' "$target.log" | tail -1 || true
if [ "$status" -ne 0 ]; then
  grep -E 'mismatch|ERROR|SUMMARY|crash-' "$target.log" | head -20 || true
  echo "fuzz: failed (exit $status), see $build/$target.log"
  exit 1
fi
echo "fuzz: $target, ${seconds}s on $jobs jobs, no failure"
