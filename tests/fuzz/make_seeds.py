#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus into the folder given as the argument.

Each seed starts with one byte that picks the read size, then the source.
The seeds are made here, not committed, so each stays readable as code.
"""
import os
import sys

LINE = b'#include "a.h"\n'


def seeds():
    yield b"\x00" + b'#include "config.h"\r\n#include <stdio.h>\r\nint x;\r\n'
    yield b"\x01" + b"#INCLUDE \"UP.H\"\n// #include \"old.h\"\n"
    yield b"\x02" + b"x" * 300 + b'#include "late.h"\n'
    yield b"\x03" + b" " * 250 + b'#include "cut.h"\n'
    yield b"\x04" + b"x" * 254 + b"\n" + LINE
    yield b"\x05" + b"\r" * 40 + LINE + b"\r\r\n" + b'#include "b.h"\r'
    yield b"\x06" + LINE + b"\x1a" + LINE
    yield b"\x07" + b'#include "a.h"\r\x1a"\n'
    yield b"\x08" + b'#include "z\x00.h"\n\x00#include "y.h"\n'
    yield b"\x09" + b'#include "' + b'"' * 60 + b'"\n' + b'"#include"' * 30 + b"\n"
    yield b"\x0a" + b'#include "a.h" /* "b.h" */\n#include ""\n#include "lone\n'
    yield b"\x0b" + (b"#" * 100 + b"\r") * 6
    yield b"\x0c" + bytes(range(256)) * 3
    yield b"\x0d" + (b'#include "' + b"n" * 240 + b'"\r\n') * 3
    # For the line test's target (fuzz_lines.cpp), whose first two bytes
    # place the lines: CR before LF at the windows' edges, near the buffer's
    # end and the 254-byte cut.
    yield b"\x00\x07" + b"".join(b'#include "' + b"w" * n + b'"\r\n' for n in range(16, 26))
    yield b"\x01\x2a" + b'#include "a.h"\r\r\n  #include "b.h"\n"q" #include "c.h"\n'
    yield b"\x03\x3f" + b'#include "a b.h"\n#include "\x7f.h"\n#include "z.h"\x1a\n'


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for i, seed in enumerate(seeds()):
        with open(os.path.join(out, "seed-%02d" % i), "wb") as f:
            f.write(seed)


if __name__ == "__main__":
    main()
