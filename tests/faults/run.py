#!/usr/bin/env python3
"""Puts faults into a copy of the tree on purpose, one at a time, and runs
the whole suite over each: a fault that no test fails on is a gap in the
suite, or a change that changes nothing.

    tests/faults/run.py [--jobs N] [--only NAME...] [--label L] ROUND.txt...

A round file holds faults, each a block:

    === name: what a user would meet
    path/of/the/file
    same: why no test can see it (only for a fault that changes nothing)
    ---
    the lines as they stand (exactly once in the file)
    +++
    the lines with the fault

The copies, their builds and a log of each fault's failing tests are in
build-faults/ (one folder per worker, built once and then incrementally).
Prints one line per fault and the share caught; exits 1 when a fault is
missed or does not apply.
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import threading

TOP = pathlib.Path(__file__).resolve().parents[2]
WORK = TOP / "build-faults"


def read_round(path):
    """The faults of one round file, as (name, file, old, new, same)."""
    faults = []
    blocks = re.split(r"^=== ", path.read_text(), flags=re.M)[1:]
    for block in blocks:
        head, _, rest = block.partition("\n")
        file, _, rest = rest.partition("\n")
        same = ""
        if rest.startswith("same: "):
            same, _, rest = rest.partition("\n")
            same = same[len("same: "):]
        m = re.match(r"---\n(.*?)\n\+\+\+\n(.*?)\n*\Z", rest, flags=re.S)
        if not m:
            sys.exit(f"faults: {path}: block {head!r} is not ---/+++")
        faults.append((head.strip(), file.strip(), m.group(1) + "\n", m.group(2) + "\n", same))
    return faults


def copy_tree(to):
    """The tracked files and the working tree's changes of TOP, into to."""
    files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=TOP,
                           capture_output=True, text=True, check=True).stdout.split("\n")
    for f in filter(None, files):
        if f.startswith("build"):
            continue
        src = TOP / f
        dst = to / f
        if not src.is_file():
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        # Stamped now, not with the source's time: where a run was cut short
        # its copy still holds a fault, whose objects are newer than the
        # source and would be taken as up to date.
        if not dst.exists() or dst.read_bytes() != src.read_bytes():
            shutil.copy(src, dst)


def build_and_test(worker, jobs, label):
    """Builds worker's copy and runs the suite; returns (built, failed tests)."""
    src = worker / "src"
    build = worker / "build"
    log = []
    if not (build / "CMakeCache.txt").exists():
        r = subprocess.run(["cmake", "-S", src, "-B", build], capture_output=True, text=True)
        if r.returncode:
            return False, [r.stdout + r.stderr]
    r = subprocess.run(["cmake", "--build", build, "-j", str(jobs)], capture_output=True, text=True)
    if r.returncode:
        return False, [r.stdout[-3000:] + r.stderr[-3000:]]
    command = ["ctest", "--test-dir", build, "-j", str(jobs)]
    if label:
        command += ["-L", label]
    # A fault that makes a test hang fails it once ctest's bound of some
    # minutes runs out; the whole suite is given that much, no more.
    run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           start_new_session=True)
    try:
        out, _ = run.communicate(timeout=600)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.communicate()
        return True, ["(the suite did not end in 600 s: a test hangs)"]
    failed = re.findall(r"^\s*\d+ - (\S+)", out, flags=re.M)
    if run.returncode and not failed:
        failed = ["(ctest: " + out[-500:] + ")"]
    return True, failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rounds", nargs="+", type=pathlib.Path)
    parser.add_argument("--jobs", type=int, default=3, help="faults tried at once")
    parser.add_argument("--only", nargs="*", default=[])
    parser.add_argument("--label", default="", help="only the tests of this ctest label")
    args = parser.parse_args()
    faults = [f for r in args.rounds for f in read_round(r)]
    if args.only:
        faults = [f for f in faults if any(o in f[0] for o in args.only)]
    for name, file, old, _, _ in faults:
        text = (TOP / file).read_text()
        if text.count(old) != 1:
            sys.exit(f"faults: {name}: its lines stand {text.count(old)} times in {file}")
    WORK.mkdir(exist_ok=True)
    ctest_jobs = max(1, (os.cpu_count() or 2) // args.jobs)
    free = [WORK / f"w{i}" for i in range(args.jobs)]
    lock = threading.Lock()
    results = {}

    def one(fault):
        name, file, old, new, same = fault
        with lock:
            worker = free.pop()
        try:
            src = worker / "src"
            copy_tree(src)
            target = src / file
            good = (TOP / file).read_text()
            target.write_text(good.replace(old, new))
            built, failed = build_and_test(worker, ctest_jobs, args.label)
            target.write_text(good)
            (WORK / (re.sub(r"\W+", "_", name.split(":")[0]) + ".log")).write_text("\n".join(failed) + "\n")
            return name, built, failed, same
        finally:
            with lock:
                free.append(worker)

    caught = 0
    same_count = 0
    gaps = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, built, failed, same in pool.map(one, faults):
            if not built:
                verdict = "DOES NOT BUILD: " + failed[0][-400:]
                gaps += 1
            elif failed:
                verdict = f"caught by {len(failed)}: " + ", ".join(failed[:4]) + (" ..." if len(failed) > 4 else "")
                caught += 1
            elif same:
                verdict = "missed, and changes nothing: " + same
                same_count += 1
            else:
                verdict = "MISSED"
                gaps += 1
            results[name] = verdict
            print(f"{name}\n    {verdict}", flush=True)
    total = len(faults)
    print(f"faults: {caught} of {total} caught ({100.0 * caught / max(total, 1):.1f}%), "
          f"{same_count} missed that change nothing, {gaps} gaps")
    return 0 if gaps == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
