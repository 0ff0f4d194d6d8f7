#!/usr/bin/env python3
"""Counts hdrscan's instructions on 16 MiB sources of each shape, under cachegrind.

  bench/instructions.py [--build DIR] [--hdrscan BIN]... [--work DIR] [--mib N] [--emulator CMD]

The shapes are bench.py's, and the machine's own headers where it has
them. Wall time on a shared machine moves by a tenth or more between runs; the
instructions a run executes do not, so they show what a change to the
scanner costs or saves per include name and per byte. Each --hdrscan is
measured on the same corpora, side by side (the first one is the build's
when none is given). With --emulator (a qemu-user command) the count is
the emulator's own instructions instead, which follows the guest's: that
is how an aarch64 or s390x build is compared with itself before and after.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)

# The shapes of bench.py, at the size cachegrind runs in seconds.
SHAPES = [
    ("nohash", ["nohash"], "no '#'"),
    ("dense2", ["dense", 2, "LF"], "2% includes"),
    ("dense10", ["dense", 10, "LF"], "10% includes"),
    ("dense10crlf", ["dense", 10, "CRLF"], "10%, CR LF"),
    ("dense25", ["dense", 25, "LF"], "25% includes"),
    ("allinc", ["allinc"], "every line"),
    ("hashes", ["hashes"], "'#' every 84"),
    ("comments", ["comments"], "25%, comments"),
    ("reallen", ["reallen"], "20%, real lengths"),
]
# Real text where the machine has it: its C headers, flat (its size is
# the machine's own, not --mib).
HEADERS = [("headers", ["headers", "/usr/include"], "real headers")] if os.path.isdir("/usr/include") else []


def corpus(work, name, how, mib):
    path = os.path.join(work, name)
    if not os.path.isdir(path):
        args = [how[0], path] + how[1:] if how[0] == "headers" else [how[0], path, mib] + how[1:]
        subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py")] + [str(a) for a in args], check=True)
    return path


def instructions(hdrscan, cwd, emulator):
    """The instructions of one run of hdrscan in cwd, and the names it listed."""
    out = os.path.join(cwd, "cachegrind.out")
    argv = ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=" + out]
    argv += emulator + [hdrscan]
    run = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    found = re.search(r"I\s+refs:\s+([\d,]+)", run.stderr)
    os.remove(out)
    with open(os.path.join(cwd, "DEPENDS.LST"), "rb") as f:
        listed = f.read()
    # Every name is followed by one blank; the generated names hold none.
    return int(found.group(1).replace(",", "")), listed.count(b" ")


def print_rows(work, binaries, mib, count, shapes=SHAPES + HEADERS):
    """Prints a row for each shape: the instructions per name (or per byte)
    of each binary, as count(binary, folder) gives them with the names it
    listed, and with two binaries their ratio."""
    for name, how, label in shapes:
        cwd = corpus(work, name, how, mib)
        figures = []
        for b in binaries:
            ir, names = count(os.path.abspath(b), cwd)
            size = sum(os.path.getsize(os.path.join(cwd, f)) for f in os.listdir(cwd) if f.endswith((".C", ".CPP")))
            figures.append(ir / names if names else ir / size)
        unit = "/name" if names else "/byte"
        row = "%-13s" % label + "".join("%11.3f%s" % (f, unit) for f in figures)
        if len(figures) == 2:
            row += "   %.2f" % (figures[1] / figures[0])
        print(row, flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--hdrscan", action="append", help="a binary to count (repeat to compare)")
    ap.add_argument("--work", help="corpora folder, kept for the next run")
    ap.add_argument("--mib", type=int, default=16)
    ap.add_argument("--emulator", default="", help="command that runs the binaries, e.g. 'qemu-aarch64 -L /usr/aarch64-linux-gnu'")
    args = ap.parse_args()
    binaries = args.hdrscan or [os.path.join(args.build, "hdrscan")]
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="hdrscan-instr-"))
    emulator = args.emulator.split()
    print("instructions under cachegrind, %d MiB sources; per name where the shape has names, else per byte"
          % args.mib)
    print("%-13s" % "shape" + "".join("%16s" % os.path.basename(os.path.dirname(b) or b) for b in binaries)
          + ("   after/before" if len(binaries) == 2 else ""))
    print_rows(work, binaries, args.mib, lambda b, cwd: instructions(b, cwd, emulator))


if __name__ == "__main__":
    main()
