#!/usr/bin/env python3
"""Deterministic benchmark corpora for hdrscan, written into a folder.

  gen_corpus.py many DIR COUNT      COUNT sources of about 12 KiB, half .CPP, half .C
  gen_corpus.py big DIR MIB         one source BIG.C of MIB mebibytes
  gen_corpus.py small DIR           one source SMALL.C of about 1 KiB
  gen_corpus.py wide DIR ENTRIES SOURCES
                                    ENTRIES entries, SOURCES of them sources
  gen_corpus.py dense DIR MIB PERCENT LF|CRLF
                                    one source BIG.C of MIB mebibytes in which
                                    PERCENT of the lines are quoted includes
  gen_corpus.py nohash DIR MIB      one source of code lines without any '#'
  gen_corpus.py allinc DIR MIB      one source whose every line is an include
  gen_corpus.py hashes DIR MIB      one source of long lines with a '#' about
                                    every 84 bytes and no include
  gen_corpus.py comments DIR MIB    code in which a quarter of the lines are
                                    include lines with a trailing comment
  gen_corpus.py reallen DIR MIB     code in which a fifth of the lines are
                                    include lines of the lengths real trees
                                    have: a third of them end more than 31
                                    bytes after their '#'
  gen_corpus.py hashrun DIR MIB     "# " again and again, no line end
  gen_corpus.py crs DIR MIB         CR bytes alone
  gen_corpus.py dostree DIR COUNT KIB
                                    a DOS-era tree: COUNT sources of KIB
                                    kibibytes in all, 8.3 upper-case names,
                                    CR LF, some ending in Ctrl-Z, and headers
  gen_corpus.py doslarge DIR MIB... one DOS-era source of MIB mebibytes for
                                    each number
  gen_corpus.py headers DIR FROM    every file under FROM (a machine's
                                    /usr/include), below 1 MiB, as a source
                                    of one flat directory: real text
  gen_corpus.py tree DIR FROM       every .c, .h, .cpp and .hpp file under
                                    FROM (a source tree), as a source of one
                                    flat directory

The sources look like real C and C++: mostly code lines, some quoted and
angle includes, comments, an occasional long line; every other source ends
its lines with CR LF. The same arguments always give the same bytes, but
for headers, whose bytes are the machine's own.
"""
import os
import random
import shutil
import sys

WORDS = ["count", "index", "buffer", "result", "node", "value", "table", "entry",
         "state", "length", "offset", "config", "parser", "token", "stream", "item"]


def code_line(rng):
    kind = rng.random()
    a, b, c = rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS)
    if kind < 0.30:
        return "    %s = %s + %s * %d;" % (a, b, c, rng.randrange(100))
    if kind < 0.45:
        return "    if (%s->%s != %s) return %d;" % (a, b, c, rng.randrange(10))
    if kind < 0.55:
        return "    // %s the %s before the %s is used" % (a, b, c)
    if kind < 0.62:
        return "/* %s: %s of %s */" % (a, b, c)
    if kind < 0.72:
        return "    for (int i = 0; i < %s_%s; ++i) %s[i] = 0;" % (a, b, c)
    if kind < 0.80:
        return "static int %s_%s(struct %s* p);" % (a, b, c)
    if kind < 0.97:
        return "    %s(%s, %s);" % (a, b, c)
    # An occasional long line, past the 254-byte piece.
    return "    const char* %s = \"%s\";" % (a, " ".join(rng.choice(WORDS) for _ in range(50)))


def source_text(rng, size):
    lines = []
    for i in range(rng.randrange(3, 9)):
        lines.append('#include "%s%d.h"' % (rng.choice(WORDS), i))
    for name in ("stdio.h", "string.h", "stdlib.h")[: rng.randrange(1, 4)]:
        lines.append("#include <%s>" % name)
    total = sum(len(l) + 1 for l in lines)
    while total < size:
        if rng.random() < 0.01:
            line = '#include "late_%s.h"' % rng.choice(WORDS)
        elif rng.random() < 0.02:
            line = "#define %s_%s %d" % (rng.choice(WORDS).upper(), rng.choice(WORDS).upper(), rng.randrange(999))
        else:
            line = code_line(rng)
        lines.append(line)
        total += len(line) + 1
    return lines


def write_source(path, lines, crlf):
    end = "\r\n" if crlf else "\n"
    with open(path, "w", newline="") as f:
        f.write(end.join(lines) + end)


def many(out, count):
    rng = random.Random(1)
    for i in range(count):
        ext = "CPP" if i % 2 == 0 else "C"
        write_source(os.path.join(out, "S%05d.%s" % (i, ext)), source_text(rng, 12 * 1024), (i // 2) % 2 == 0)


def big(out, mib):
    rng = random.Random(2)
    block_lines = source_text(rng, 1 << 20)
    block = ("\r\n".join(block_lines) + "\r\n").encode()
    plain = ("\n".join(source_text(rng, 1 << 20)) + "\n").encode()
    with open(os.path.join(out, "BIG.C"), "wb") as f:
        written = 0
        target = mib << 20
        i = 0
        while written < target:
            part = block if i % 2 == 0 else plain
            part = part[: target - written]
            f.write(part)
            written += len(part)
            i += 1


def small(out):
    rng = random.Random(3)
    write_source(os.path.join(out, "SMALL.C"), source_text(rng, 1024), True)


def wide(out, entries, sources):
    rng = random.Random(4)
    step = entries // sources
    for i in range(entries):
        if i % step == 0 and i // step < sources:
            write_source(os.path.join(out, "W%06d.C" % i), source_text(rng, 2048), i % 2 == 0)
        else:
            open(os.path.join(out, "note%06d.txt" % i), "w").close()


def repeat_to(path, block, mib):
    """Writes block again and again into path up to MIB mebibytes."""
    target = mib << 20
    with open(path, "wb") as f:
        written = 0
        while written < target:
            part = block[: target - written]
            f.write(part)
            written += len(part)


def dense(out, mib, percent, crlf):
    """Mixed code, comments, angle includes and #defines around quoted
    include lines that make up the given share of all lines."""
    rng = random.Random(5 + percent)
    lines = []
    size = 0
    while size < 1 << 20:
        roll = rng.random() * 100
        if roll < percent:
            line = '#include "%s/%s_%d.h"' % (rng.choice(WORDS), rng.choice(WORDS), rng.randrange(100))
        elif roll < percent + 2:
            line = "#include <%s.h>" % rng.choice(WORDS)
        elif roll < percent + 4:
            line = "#define %s_%s %d" % (rng.choice(WORDS).upper(), rng.choice(WORDS).upper(), rng.randrange(999))
        else:
            line = code_line(rng)
        lines.append(line)
        size += len(line) + 2
    end = "\r\n" if crlf else "\n"
    repeat_to(os.path.join(out, "BIG.C"), (end.join(lines) + end).encode(), mib)


def nohash(out, mib):
    rng = random.Random(6)
    lines = []
    while sum(len(l) + 1 for l in lines) < 1 << 20:
        line = code_line(rng)
        lines.append(line.replace("#", ""))
    repeat_to(os.path.join(out, "BIG.C"), ("\n".join(lines) + "\n").encode(), mib)


def allinc(out, mib):
    repeat_to(os.path.join(out, "BIG.C"), b'#include "x.h"\n' * 65536, mib)


def hashes(out, mib):
    rng = random.Random(7)
    lines = []
    while sum(len(l) + 1 for l in lines) < 1 << 20:
        parts = []
        for _ in range(rng.randrange(8, 16)):
            filler = " ".join(rng.choice(WORDS) for _ in range(12))[:83]
            parts.append(filler + "#")
        lines.append("".join(parts))
    repeat_to(os.path.join(out, "BIG.C"), ("\n".join(lines) + "\n").encode(), mib)


def code_and_includes(out, mib, seed, share, include_line):
    """Code lines with include lines of include_line(rng) as the given share."""
    rng = random.Random(seed)
    lines = []
    size = 0
    while size < 1 << 20:
        line = include_line(rng) if rng.random() < share else code_line(rng)
        lines.append(line)
        size += len(line) + 1
    repeat_to(os.path.join(out, "BIG.C"), ("\n".join(lines) + "\n").encode(), mib)


def comments(out, mib):
    def line(rng):
        return '#include "%s/%s.h"  // for %s and the %s' % (
            rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS), " ".join(rng.choice(WORDS) for _ in range(3)))
    code_and_includes(out, mib, 10, 0.25, line)


def reallen(out, mib):
    # Names as trees write them: a header beside the source, one in a
    # folder or two, a long path; now and then a comment, an indent or a
    # blank after the '#'. A third of the lines end more than 31 bytes
    # after their '#'.
    def line(rng):
        roll = rng.random()
        if roll < 0.35:
            name = "%s.h" % rng.choice(WORDS)
        elif roll < 0.62:
            name = "%s/%s.h" % (rng.choice(WORDS), rng.choice(WORDS))
        else:
            name = "/".join(rng.choice(WORDS) for _ in range(rng.randrange(2, 5))) + "_%s.h" % rng.choice(WORDS)
        head = rng.choice(["#include", "#include", "#include", "# include", "  #include"])
        tail = "  /* %s */" % rng.choice(WORDS) if rng.random() < 0.1 else ""
        return '%s "%s"%s' % (head, name, tail)
    code_and_includes(out, mib, 11, 0.2, line)


def hashrun(out, mib):
    repeat_to(os.path.join(out, "BIG.C"), b"# " * 65536, mib)


def crs(out, mib):
    repeat_to(os.path.join(out, "BIG.C"), b"\r" * 65536, mib)


def dostree(out, count, kib):
    """Mostly .C sources, some .CPP, of uneven sizes below 64 KiB (what a DOS
    editor holds), with the headers they include beside them."""
    rng = random.Random(8)
    weights = [rng.uniform(0.2, 1.8) for _ in range(count)]
    scale = kib * 1024 / sum(weights)
    for i, w in enumerate(weights):
        name = "%s%03d.%s" % (rng.choice(WORDS)[:5].upper(), i, "CPP" if i % 4 == 0 else "C")
        lines = source_text(rng, min(int(w * scale), 60 * 1024))
        text = ("\r\n".join(lines) + "\r\n").encode()
        with open(os.path.join(out, name), "wb") as f:
            f.write(text + (b"\x1a" if i % 3 == 0 else b""))
    for word in WORDS:
        with open(os.path.join(out, word[:8].upper() + ".H"), "wb") as f:
            f.write(b"/* %s */\r\nextern int %s;\r\n" % (word.encode(), word.encode()))


def doslarge(out, sizes):
    rng = random.Random(9)
    for i, mib in enumerate(sizes):
        lines = source_text(rng, mib << 20)
        with open(os.path.join(out, "LARGE%d.C" % (i + 1)), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode())


def headers(out, root):
    paths = []
    for top, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(top, f)
            if os.path.isfile(path) and not os.path.islink(path) and os.path.getsize(path) < 1 << 20:
                paths.append(path)
    for i, path in enumerate(paths):
        shutil.copyfile(path, os.path.join(out, "F%05d.%s" % (i, "CPP" if i % 3 == 0 else "C")))


def tree(out, root):
    paths = []
    for top, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(top, f)
            if f.endswith((".c", ".h", ".cpp", ".hpp")) and os.path.isfile(path) and not os.path.islink(path):
                paths.append(path)
    for i, path in enumerate(paths):
        shutil.copyfile(path, os.path.join(out, "T%05d.%s" % (i, "CPP" if path.endswith("pp") else "C")))


def main():
    mode, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    if mode == "many":
        many(out, int(sys.argv[3]))
    elif mode == "big":
        big(out, int(sys.argv[3]))
    elif mode == "small":
        small(out)
    elif mode == "wide":
        wide(out, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "dense":
        dense(out, int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == "CRLF")
    elif mode == "nohash":
        nohash(out, int(sys.argv[3]))
    elif mode == "allinc":
        allinc(out, int(sys.argv[3]))
    elif mode == "hashes":
        hashes(out, int(sys.argv[3]))
    elif mode == "comments":
        comments(out, int(sys.argv[3]))
    elif mode == "reallen":
        reallen(out, int(sys.argv[3]))
    elif mode == "hashrun":
        hashrun(out, int(sys.argv[3]))
    elif mode == "crs":
        crs(out, int(sys.argv[3]))
    elif mode == "dostree":
        dostree(out, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "doslarge":
        doslarge(out, [int(a) for a in sys.argv[3:]])
    elif mode == "headers":
        headers(out, sys.argv[3])
    elif mode == "tree":
        tree(out, sys.argv[3])
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
