#!/usr/bin/env python3
"""Runs hdrscan.com side by side with the DOS floor program in DOSBox.

  bench/dos_bench.py [--build DIR] [--runs N] [--cycles N,N,...] [--work DIR] [--keep]
                      [--hdrscan FILE]

Needs the DOS build (cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake
&& cmake --build build-dos), which also makes floor.com and ticks.com, and
dosbox. The corpora are generated into a temporary folder: a tree of DOS-era
shape (200 sources of 5 MiB in all, 8.3 names, CR LF, some ending in Ctrl-Z)
and two large sources (1 and 4 MiB).

For each cycles setting (default 50,000 and 3,000, fixed, DOSBox's plain
interpreter) one DOSBox start runs, for each corpus, a warm-up of both, then
the two alternately N times (default 5), and prints the two medians and
their ratio. The clock (ticks.com) reads the emulated timer, so a figure is
the emulated processor's work, not the host's; the clock's own cost, taken
from readings in a row, is subtracted. The floor finds the same sources
with DOS's Find First and Find Next, reads each with INT 21h in 36 KiB
pieces (the size that costs it least), doing nothing with the bytes, and writes as many bytes as hdrscan's
list holds to the console and to a list of its own: the least a DOS program
can do for the same job.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
PIT_HZ = 1193182

CASES = [
    # Name, how gen_corpus.py makes it, what it is, the target at 50,000.
    ("TREE", ["dostree", 200, 5120], "200 sources, 5 MiB", 2.0),
    ("LARGE", ["doslarge", 1, 4], "1 + 4 MiB sources", 2.0),
]


def gen(*args):
    subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py")] + [str(a) for a in args], check=True)


def dos_lines(lines):
    return "".join(line + "\r\n" for line in lines)


def run_dosbox(work, cycles, runs):
    """One DOSBox start at the given cycles; returns, per case, the lists of
    hdrscan and floor times in seconds."""
    batch = ["@ECHO OFF", "TICKS /START > C:\\T.TXT"]
    for folder, _, _, _ in CASES:
        batch += ["CD \\" + folder,
                  "C:\\HDRSCAN.COM > NUL",
                  "IF ERRORLEVEL 1 GOTO FAILED",
                  "C:\\FLOOR.COM DEPENDS.LST > NUL"]
        for _ in range(runs):
            batch += ["C:\\TICKS.COM >> C:\\T.TXT",
                      "C:\\TICKS.COM >> C:\\T.TXT",
                      "C:\\HDRSCAN.COM > NUL",
                      "C:\\TICKS.COM >> C:\\T.TXT",
                      "C:\\FLOOR.COM DEPENDS.LST > NUL",
                      "C:\\TICKS.COM >> C:\\T.TXT"]
    batch += ["CD \\", "GOTO END", ":FAILED", "ECHO hdrscan.com failed in %CD% > C:\\FAILED.TXT", ":END"]
    with open(os.path.join(work, "BENCH.BAT"), "w", newline="") as f:
        f.write(dos_lines(batch))
    with open(os.path.join(work, "DOSBOX.CNF"), "w") as f:
        f.write("[sdl]\nfullscreen=false\nautolock=false\nwaitonerror=false\n"
                "[cpu]\ncore=normal\ncycles=fixed %d\n"
                "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n" % cycles)
    for name in ("T.TXT", "FAILED.TXT"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    subprocess.run(["dosbox", "-noconsole", "-conf", os.path.join(work, "DOSBOX.CNF"),
                    "-c", "mount c \"%s\"" % work, "-c", "c:", "-c", "CALL BENCH.BAT", "-c", "exit"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=7200)
    if os.path.exists(os.path.join(work, "FAILED.TXT")):
        sys.exit("hdrscan.com failed in DOSBox")
    readings = [int(x) for x in open(os.path.join(work, "T.TXT")).read().split()]
    if len(readings) != 1 + len(CASES) * runs * 4:
        sys.exit("the clock gave %d readings, not %d" % (len(readings), 1 + len(CASES) * runs * 4))
    # Each run has four readings: two in a row (the clock's own cost), after
    # hdrscan, after the floor. They wrap at 2 to the 32nd, after an hour.
    span = lambda a, b: ((b - a) % (1 << 32)) / PIT_HZ
    times = {}
    at = 1
    for folder, _, _, _ in CASES:
        mine, floor = [], []
        for _ in range(runs):
            t = readings[at:at + 4]
            clock = span(t[0], t[1])
            mine.append(span(t[1], t[2]) - clock)
            floor.append(span(t[2], t[3]) - clock)
            at += 4
        times[folder] = (mine, floor)
    return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(TOP, "build-dos"), help="the DOS build (default build-dos)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cycles", default="50000,3000")
    ap.add_argument("--work")
    ap.add_argument("--keep", action="store_true", help="keep the corpora")
    ap.add_argument("--hdrscan", help="the hdrscan.com to measure (default: the build's)")
    args = ap.parse_args()
    if not shutil.which("dosbox"):
        sys.exit("dosbox is not installed")
    work = args.work or tempfile.mkdtemp(prefix="hdrscan-dosbench-")
    os.makedirs(work, exist_ok=True)
    for name in ("hdrscan", "floor", "ticks"):
        shutil.copy(os.path.join(args.build, name + ".com"), os.path.join(work, name.upper() + ".COM"))
    if args.hdrscan:
        shutil.copy(args.hdrscan, os.path.join(work, "HDRSCAN.COM"))
    for folder, how, _, _ in CASES:
        if not os.path.isdir(os.path.join(work, folder)):
            gen(how[0], os.path.join(work, folder), *how[1:])
    print("hdrscan.com against the DOS floor in DOSBox, %d runs each after a warm-up, medians of "
          "emulated time; corpora in %s" % (args.runs, work), flush=True)
    for cycles in [int(c) for c in args.cycles.split(",")]:
        times = run_dosbox(work, cycles, args.runs)
        for folder, _, label, target in CASES:
            mine, floor = times[folder]
            a, b = statistics.median(mine), statistics.median(floor)
            note = "   (target <= %g)" % target if cycles == 50000 else ""
            print("cycles %6d  %-20s hdrscan %8.3f s   floor %8.3f s   ratio %5.2f%s"
                  % (cycles, label, a, b, a / b, note), flush=True)
    if not args.keep and not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
