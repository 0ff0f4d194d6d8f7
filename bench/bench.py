#!/usr/bin/env python3
"""Runs hdrscan side by side with the floor program and with gcc -MM -MG.

  bench/bench.py [--build DIR] [--runs N] [--work DIR] [--keep] [--cases A,B,...] [--plot FILE] [--vs OTHER]
                 [--core N]

Corpora are generated into a temporary folder (never into the repository).
Each case warms up once, then runs the two commands alternately N times
(default 11) and prints the two medians and their ratio. Timing is wall clock
with a warm page cache; memory is the child's peak resident set (wait4).
The floor lists the directory and reads every source with 1 MiB reads,
doing nothing with the bytes, then writes as many bytes as hdrscan's list
holds to standard output and to a list file of its own, emptied at open as
hdrscan's is: the least any program can do for the same job. With --plot,
the shapes' times are drawn against their share of include lines into
FILE (a PNG), where matplotlib is installed (Debian: python3-matplotlib).
Instruction counts, steadier than times on a shared machine, come from
bench/instructions.py. With --vs OTHER, every case runs hdrscan side by
side with another build of it in place of the floor and gcc, and the
ratio is hdrscan's time to the other's: how a change moves the time.
With --core N every command runs on processor N alone, so that the two
compared share one core's caches and clock.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


# The processor every run is held to (--core), or None for any.
CORE = None


def run_once(argv, cwd):
    """Runs argv in cwd with output thrown away; returns (seconds, peak KiB)."""
    devnull = os.open(os.devnull, os.O_RDWR)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            if CORE is not None:
                os.sched_setaffinity(0, {CORE})
            os.chdir(cwd)
            os.dup2(devnull, 0)
            os.dup2(devnull, 1)
            # Real headers hold names the list leaves out, each said on
            # standard error at every run.
            os.dup2(devnull, 2)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed in %s" % (" ".join(argv), cwd))
    return elapsed, usage.ru_maxrss


def peak_rss(peak, hdrscan, cwd):
    """Peak resident KiB of hdrscan in cwd, the median of 5 runs.

    Linux keeps a process's peak across exec, so a child forked from this
    Python would report Python's size; the static launcher forks with vfork
    and is far smaller than hdrscan, so the figure is hdrscan's own. The
    launcher also fixes the address layout, which otherwise moves the
    figure by up to about 200 KiB between identical runs.
    """
    peaks = []
    for _ in range(5):
        out = subprocess.run([peak, hdrscan], cwd=cwd, stdout=subprocess.PIPE, check=True).stdout.split()
        # The launcher's line is the last one; hdrscan's console comes before it.
        peaks.append(int(out[-2]))
    return statistics.median(peaks)


def list_bytes(hdrscan, cwd):
    """Runs hdrscan once in cwd and returns the size of the list it wrote."""
    run_once([hdrscan], cwd)
    return os.path.getsize(os.path.join(cwd, "DEPENDS.LST"))


def against_floor(hdrscan, floor, cwd, runs):
    """hdrscan and the floor side by side in cwd, the floor writing as much."""
    return side_by_side([hdrscan], [floor, str(list_bytes(hdrscan, cwd))], cwd, cwd, runs)


def side_by_side(a, b, cwd_a, cwd_b, runs):
    run_once(a, cwd_a)
    run_once(b, cwd_b)
    ta, tb = [], []
    for _ in range(runs):
        ta.append(run_once(a, cwd_a)[0])
        tb.append(run_once(b, cwd_b)[0])
    return statistics.median(ta), statistics.median(tb)


def gen(*args):
    subprocess.run([sys.executable, os.path.join(HERE, "gen_corpus.py")] + [str(a) for a in args], check=True)


def line(name, label_a, ma, label_b, mb, note=""):
    print("%-7s %-8s %9.4f s   %-8s %9.4f s   ratio %6.2f%s" % (name, label_a, ma, label_b, mb, ma / mb, note),
          flush=True)


def plot(points, path):
    """Draws hdrscan's and the floor's times against the share of include
    lines, points being (share in percent, hdrscan seconds, floor seconds)."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("plot   matplotlib is not installed (Debian: python3-matplotlib); no plot drawn")
        return
    points = sorted(points)
    shares = [p[0] for p in points]
    fig, ax = plt.subplots(figsize=(6.4, 3.6), dpi=100)
    ax.plot(shares, [p[1] for p in points], "o-", label="hdrscan")
    ax.plot(shares, [p[2] for p in points], "s--", label="floor: read and write the same bytes")
    ax.set_xscale("symlog", linthresh=2)
    ax.set_xticks(shares)
    ax.set_xticklabels(["%g%%" % x for x in shares])
    ax.set_xlabel("share of lines that are quoted includes (1 GiB source)")
    ax.set_ylabel("seconds, median")
    ax.set_ylim(bottom=0)
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(path)
    print("plot    drawn into %s" % path, flush=True)


def vs_cases(args, hdrscan, peak, d, shapes, headers, run_case):
    """Every case with hdrscan and args.vs side by side, and their peak memory."""
    other = os.path.abspath(args.vs)
    print("hdrscan against %s, %d runs each after a warm-up, medians; ratio hdrscan / other" % (other, args.runs))
    cases = []
    if run_case("many"):
        cases.append(("many", d("many"), "20,000 sources of 12 KiB"))
    if run_case("big"):
        cases.append(("big", d("big"), "one 1 GiB source, 1% includes"))
    if run_case("shapes"):
        cases += [("shape", d(name), label) for name, _, label, _, _ in shapes]
    if headers and run_case("headers"):
        cases.append(("headers", d("headers"), "this machine's %s, flat" % headers))
    if args.tree and run_case("tree"):
        cases.append(("tree", d("tree"), "the C and C++ files of %s, flat" % args.tree))
    if run_case("wide"):
        cases += [("wide", d("wide100k"), "100,000 entries"), ("wide", d("wide10k"), "10,000 entries")]
    for name, cwd, label in cases:
        a, b = side_by_side([hdrscan], [other], cwd, cwd, args.runs)
        line(name, "hdrscan", a, "other", b, "   %s" % label)
    if run_case("memory"):
        for name in ("small", "big64", "big"):
            print("memory  peak RSS on %-6s hdrscan %d KiB, other %d KiB"
                  % (name, peak_rss(peak, hdrscan, d(name)), peak_rss(peak, other, d(name))), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--work")
    ap.add_argument("--keep", action="store_true", help="keep the corpora")
    ap.add_argument("--cases", help="only these cases, comma-separated (many, big, shapes, headers, tree, wide, peer, memory)")
    ap.add_argument("--hdrscan", help="the hdrscan binary to measure (default: the build's)")
    ap.add_argument("--plot", help="draw the shapes' times against their share of includes into this PNG")
    ap.add_argument("--vs", help="another hdrscan binary to run side by side with, in place of the floor")
    ap.add_argument("--core", type=int, help="run every command on this one processor")
    ap.add_argument("--tree", help="a source tree, whose C and C++ files are copied into one folder as the tree case")
    args = ap.parse_args()
    global CORE
    CORE = args.core
    wanted = set(args.cases.split(",")) if args.cases else None
    run_case = lambda name: wanted is None or name in wanted
    hdrscan = args.hdrscan or os.path.join(args.build, "hdrscan")
    floor = os.path.join(args.build, "hdrscan_floor")
    peak = os.path.join(args.build, "hdrscan_peak_rss")
    gcc = shutil.which("gcc")
    work = args.work or tempfile.mkdtemp(prefix="hdrscan-bench-")
    d = lambda name: os.path.join(work, name)

    # The shapes of source: 1 GiB each, from no '#' at all to every line an
    # include, with their targets as ratios to the floor.
    # The share of include lines is what the plot draws them by.
    shapes = [
        ("nohash", ["nohash", 1024], "no '#'", 1.12, 0),
        ("dense2", ["dense", 1024, 2, "LF"], "2% includes", 1.3, 2),
        ("dense10", ["dense", 1024, 10, "LF"], "10% includes", 1.5, 10),
        ("dense10crlf", ["dense", 1024, 10, "CRLF"], "10%, CR LF", 1.5, None),
        ("dense25", ["dense", 1024, 25, "LF"], "25% includes", 1.75, 25),
        ("allinc", ["allinc", 1024], "every line", 1.65, 100),
        ("hashes", ["hashes", 1024], "'#' every 84", 2.5, None),
        ("comments", ["comments", 1024], "25%, comments", 1.75, None),
        ("reallen", ["reallen", 1024], "20%, real lengths", 1.5, None),
        ("hashrun", ["hashrun", 64], "64 MiB of '# '", 2.5, None),
        ("crs", ["crs", 64], "64 MiB of CR", 2.5, None),
    ]
    if run_case("many") and not os.path.isdir(d("many")):
        gen("many", d("many"), 20000)
    if run_case("peer") and not os.path.isdir(d("peer")):
        if not os.path.isdir(d("many")):
            gen("many", d("many"), 20000)
        os.makedirs(d("peer"))
        for name in sorted(os.listdir(d("many")))[:1000]:
            if name.endswith((".CPP", ".C")):
                shutil.copy(os.path.join(d("many"), name), d("peer"))
    if (run_case("big") or run_case("memory")) and not os.path.isdir(d("big")):
        gen("big", d("big"), 1024)
    if run_case("memory") and not os.path.isdir(d("small")):
        gen("small", d("small"))
    if run_case("memory") and not os.path.isdir(d("big64")):
        gen("big", d("big64"), 64)
    # Real text where the machine has it: its C headers, mostly #define
    # and #if lines, some quoted includes, thousands of files.
    headers = "/usr/include" if os.path.isdir("/usr/include") else None
    if headers and run_case("headers") and not os.path.isdir(d("headers")):
        gen("headers", d("headers"), headers)
    if args.tree and run_case("tree") and not os.path.isdir(d("tree")):
        gen("tree", d("tree"), args.tree)
    if run_case("wide") and not os.path.isdir(d("wide100k")):
        gen("wide", d("wide100k"), 100000, 1000)
    if run_case("wide") and not os.path.isdir(d("wide10k")):
        gen("wide", d("wide10k"), 10000, 100)
    if run_case("shapes"):
        for name, how, _, _, _ in shapes:
            if not os.path.isdir(d(name)):
                gen(how[0], d(name), *how[1:])

    if args.vs:
        vs_cases(args, hdrscan, peak, d, shapes, headers, run_case)
        if not args.keep and not args.work:
            shutil.rmtree(work)
        return
    print("hdrscan benchmark, %d runs each after a warm-up, medians; the floor reads 1 MiB at a time "
          "and writes the list's bytes; corpora in %s" % (args.runs, work))
    if run_case("many"):
        a, b = against_floor(hdrscan, floor, d("many"), args.runs)
        line("many", "hdrscan", a, "floor", b, "   (target <= 1.15)")
    if run_case("big"):
        a, b = against_floor(hdrscan, floor, d("big"), args.runs)
        line("big", "hdrscan", a, "floor", b, "   (1% includes, target <= 1.3)")
    if run_case("shapes"):
        points = []
        for name, _, label, target, share in shapes:
            a, b = against_floor(hdrscan, floor, d(name), args.runs)
            line("shape", "hdrscan", a, "floor", b, "   %-13s (target <= %g)" % (label, target))
            if share is not None:
                points.append((share, a, b))
        if args.plot:
            plot(points, args.plot)
    if headers and run_case("headers"):
        a, b = against_floor(hdrscan, floor, d("headers"), args.runs)
        line("headers", "hdrscan", a, "floor", b, "   (this machine's %s, flat)" % headers)
    if args.tree and run_case("tree"):
        a, b = against_floor(hdrscan, floor, d("tree"), args.runs)
        line("tree", "hdrscan", a, "floor", b, "   (the C and C++ files of %s, flat)" % args.tree)
    if run_case("wide"):
        a100, b100 = against_floor(hdrscan, floor, d("wide100k"), args.runs)
        line("wide", "hdrscan", a100, "floor", b100, "   (100,000 entries)")
        a10, b10 = against_floor(hdrscan, floor, d("wide10k"), args.runs)
        line("wide", "hdrscan", a10, "floor", b10, "   (10,000 entries)")
        per100, per10 = a100 / 100000 * 1e9, a10 / 10000 * 1e9
        print("wide    per entry %6.1f ns at 100,000 and %6.1f ns at 10,000: ratio %.2f   (target <= 1.2)"
              % (per100, per10, per100 / per10))
    if gcc and run_case("peer"):
        names = sorted(n for n in os.listdir(d("peer")) if n.endswith((".CPP", ".C")))
        a, b = side_by_side([hdrscan], [gcc, "-MM", "-MG"] + names, d("peer"), d("peer"), max(3, args.runs // 2))
        print("peer    hdrscan %9.4f s   gcc -MM -MG %9.4f s   gcc takes %.0f times as long   (target >= 100)"
              % (a, b, b / a), flush=True)
    if run_case("memory"):
        # A small source leaves most of the read and write buffers untouched;
        # from 64 MiB on they are all in use, and the peak must stay flat.
        small_rss = peak_rss(peak, hdrscan, d("small"))
        mid_rss = peak_rss(peak, hdrscan, d("big64"))
        big_rss = peak_rss(peak, hdrscan, d("big"))
        print("memory  peak RSS %d KiB on a 1 KiB source, %d KiB on a 64 MiB one, %d KiB on the 1 GiB one,"
              " difference %d KiB   (target < 2048, difference from 64 MiB <= 128)"
              % (small_rss, mid_rss, big_rss, big_rss - mid_rss))
    if not args.keep and not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
