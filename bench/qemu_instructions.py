#!/usr/bin/env python3
"""Counts the guest instructions of hdrscan builds for another machine under qemu-user.

  bench/qemu_instructions.py --qemu "qemu-aarch64 -L /usr/aarch64-linux-gnu" --hdrscan A [--hdrscan B] [--mib N]

qemu tells no time that means anything, but with -d in_asm,exec,nochain it
logs every block of guest code it translates and every time a block runs;
their product is the guest's instruction count. That is how an aarch64 or
s390x build is held to itself before and after a change. The sources are
bench/gen_corpus.py's shapes, 1 MiB each by default, since the log grows
with every block run.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from instructions import SHAPES, print_rows  # noqa: E402

BLOCK = re.compile(r"^IN:")
INSN = re.compile(r"^0x([0-9a-f]+):")
TRACE = re.compile(r"^Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/")


def guest_instructions(qemu, hdrscan, cwd):
    """The guest instructions of one run of hdrscan in cwd, and the names it listed."""
    log = os.path.join(cwd, "qemu.log")
    argv = qemu + ["-d", "in_asm,exec,nochain", "-D", log, hdrscan]
    subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, check=True)
    sizes = {}
    runs = {}
    start = None
    with open(log, errors="replace") as f:
        for text in f:
            if BLOCK.match(text):
                start = None
                continue
            m = INSN.match(text)
            if m:
                pc = int(m.group(1), 16)
                if start is None:
                    start = pc
                    sizes[start] = 0
                sizes[start] += 1
                continue
            m = TRACE.match(text)
            if m:
                pc = int(m.group(1), 16)
                runs[pc] = runs.get(pc, 0) + 1
    os.remove(log)
    with open(os.path.join(cwd, "DEPENDS.LST"), "rb") as f:
        names = f.read().count(b" ")
    return sum(sizes.get(pc, 0) * n for pc, n in runs.items()), names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qemu", required=True, help="the emulator command, e.g. 'qemu-aarch64 -L /usr/aarch64-linux-gnu'")
    ap.add_argument("--hdrscan", action="append", required=True)
    ap.add_argument("--work", help="corpora folder, kept for the next run")
    ap.add_argument("--mib", type=int, default=1)
    args = ap.parse_args()
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="hdrscan-qemu-"))
    qemu = args.qemu.split()
    print("guest instructions under %s, %d MiB sources; per name where the shape has names, else per byte"
          % (qemu[0], args.mib))
    # The generated shapes only: the log of a run over a machine's headers
    # would take gigabytes.
    print_rows(work, args.hdrscan, args.mib, lambda b, cwd: guest_instructions(qemu, b, cwd), SHAPES)


if __name__ == "__main__":
    main()
