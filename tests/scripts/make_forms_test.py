#!/usr/bin/env python3
"""GNU make and BSD make read back every name of a list as exactly that name.

  make_forms_test.py [--fold] [--make MAKE] [--bmake BMAKE] --tool CMD...
  make_forms_test.py [--fold] [--make MAKE] [--bmake BMAKE] --dosbox DOSBOX COM

A table of include names holds each byte from 0x01 to 0xFF that the reading
rules let through, at the start, in the middle and at the end of a name,
between two real names on the same entry: one source each, named for its
byte and place (B41S.C, B41M.C, B41E.C), 8.3 so that DOS runs it too; and
names whose meaning comes from more than one byte (X00.C and on).
Beside them stand canary sources whose names would run a command if make
read them as make code. The tool runs once over the folder (--tool: the
command that runs it, an emulator or wine first; --dosbox: the DOS program
in DOSBox), and then each make, given makefiles of this script's own that
include the list:

- for every object, the prerequisites make takes are checked name by name:
  the two real names, and between them the table's name exactly, or nothing
  when the rule leaves it out (then the tool says so on standard error,
  where that can be read);
- no canary runs, under a dry run or a real one;
- touching the real header listed last remakes every object.

--fold says the tool lowers the names (Windows, DOS). A make that is not
found fails the test: both are needed to hold the rule to them.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

# Every byte of a name that the reading rules let through: a zero byte, an
# LF or a Ctrl-Z would end the piece or the text, a quote the name, and a CR
# is dropped (so a CR is put in as CR CR, which gives one).
TABLE_BYTES = [b for b in range(1, 256) if b not in (0x00, 0x0A, 0x1A, 0x22)]
PLACES = {"S": "start", "M": "middle", "E": "end"}

# Include names that would run "touch RAN" (or put it in a recipe) if make
# read them as make code, and the shell command they would run.
CANARIES = [
    b"$(shell touch RAN)",
    b"${:!touch RAN!}",
    b"$$(touch RAN)",
    b"x.h; touch RAN",
    b"x.h;touch RAN",
    b"CC=touch RAN",
    b"CC:=touch RAN",
    b"x.h:: ; touch RAN",
    b"x.h: ; touch RAN",
    b"x.h | ; touch RAN",
    b"x.h \\",
    b"x.h\\",
    b"`touch RAN`",
    b"$(eval x.h: ; touch RAN)",
]

# Names whose meaning comes from more than one byte: a backslash before
# what it would escape or at the end, a leading dot (BSD make's special
# sources, names wmake drops), and names much like them that are plain file
# names: paths that start "./" or "../", or their DOS forms.
SHAPES = [
    b"x\\#y.h", b"x\\\\#y.h", b"x.h\\\\", b"\\x.h", b"a\\b.h", b"x\\%y.h",
    b".WAIT", b".PHONY", b".USE", b".USEBEFORE", b".NOTMAIN", b".MAKE", b".IGNORE", b".SILENT",
    b".EXEC", b".OPTIONAL", b".PRECIOUS", b".JOIN", b".RECURSIVE", b".NOMETA_CMP", b".H",
    b"./x.h", b"../x.h", b".x.h", b".Wait", b"x.WAIT", b"~", b"x~.h", b"#x.h", b"x.h#",
    b".\\x.h", b"..\\x.h", b".hidden/x.h", b"..x.h", b"a/.b.h",
]

# A line that quotes the directive in a string, as real code does: its name
# is the text between the first two quotes, "#include \", and what follows
# on the entry must still reach make.
JUNK_LINE = b'puts("#include \\"junk\\"");'


def name_of(byte, place):
    """The include name of the table for byte at place, as the source holds it."""
    b = bytes([byte])
    return {"S": b + b"x.h", "M": b"x" + b + b"y.h", "E": b"xy.h" + b}[place]


def in_source(name):
    """The bytes a source holds to give name: each CR doubled."""
    return name.replace(b"\r", b"\r\r")


def fold(name):
    return bytes(c + 32 if 0x41 <= c <= 0x5A else c for c in name)


def list_form(name, obj=False):
    """The bytes the list holds for name, or None when it is left out: the
    rule of the tool, written out as plainly as it can be."""
    never = b" $:;=|*?[{(#,<>]\xff" + (b"%!" if obj else b"")
    for c in name:
        if c < 0x20 or c == 0x7F or c in never:
            return None
    if name.startswith(b"~") or name.endswith(b"\\"):
        return None
    if name.startswith(b".") and not name.startswith((b"./", b"../", b".\\", b"..\\")):
        return None
    return name


def makefiles(work, objects):
    """Writes GNU.mk and BSD.mk: each remakes every object by writing the
    prerequisites it took, joined by blanks (no name that goes into the list
    holds one), to OBJ.deps, and touching the object. .DEFAULT stands for
    the headers that exist nowhere."""
    objs = b" ".join(objects)
    with open(os.path.join(work, "GNU.mk"), "wb") as f:
        f.write(b"all: " + objs + b"\n" + objs + b":\n\t$(file >$@.deps,$+)@touch $@\n"
                b".DEFAULT:\n\t@:\ninclude DEPENDS.LST\n")
    with open(os.path.join(work, "BSD.mk"), "wb") as f:
        f.write(b"all: " + objs + b"\n" + objs + b":\n\t@printf '%s\\n' ${.ALLSRC:Q} >${.TARGET}.deps; touch ${.TARGET}\n"
                b".DEFAULT:\n\t@:\ninclude DEPENDS.LST\n")


def run_tool(args, work):
    """Runs the tool in work; returns its status and standard error."""
    limit = 64 << 20

    def bounded():
        import resource
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    if args.tool:
        p = subprocess.run(args.tool, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           timeout=300, preexec_fn=bounded)
        return p.returncode, p.stderr
    com = os.path.join(work, "HDRSCAN.COM")
    shutil.copy(args.dosbox[1], com)
    with open(os.path.join(work, "RUN.BAT"), "w", newline="") as f:
        # DOSBox's shell opens a line's redirection before it tests the IF,
        # so the status goes through a variable.
        f.write("@ECHO OFF\r\nSET RC=0\r\nHDRSCAN.COM > OUT.TXT\r\nIF ERRORLEVEL 1 SET RC=1\r\nECHO %RC%>RC.TXT\r\n")
    with open(os.path.join(work, "DOSBOX.CNF"), "w") as f:
        f.write("[sdl]\nfullscreen=false\nautolock=false\nwaitonerror=false\n[cpu]\ncore=dynamic\n"
                "cycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    subprocess.run([args.dosbox[0], "-noconsole", "-conf", os.path.join(work, "DOSBOX.CNF"),
                    "-c", 'mount c "%s"' % work, "-c", "c:", "-c", "CALL RUN.BAT", "-c", "exit"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                   timeout=300, preexec_fn=bounded)
    rc = open(os.path.join(work, "RC.TXT")).read().strip()
    status = int(rc) if rc.isdigit() else -1
    for name in ("HDRSCAN.COM", "RUN.BAT", "DOSBOX.CNF", "OUT.TXT", "RC.TXT"):
        os.remove(os.path.join(work, name))
    # DOS has no standard error that a batch file can send to a file.
    return status, None


def run_make(command, work, *extra):
    p = subprocess.run(command + list(extra), cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=300)
    return p


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fold", action="store_true")
    parser.add_argument("--make", default="make")
    parser.add_argument("--bmake", default="bmake")
    parser.add_argument("--dosbox", nargs=2)
    parser.add_argument("--tool", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if not args.tool and not args.dosbox:
        parser.error("give --tool or --dosbox")
    # The tool runs in a folder of its own: a path given from here must
    # still lead to it.
    if args.tool and os.path.exists(args.tool[0]):
        args.tool[0] = os.path.abspath(args.tool[0])
    if args.dosbox:
        args.dosbox[1] = os.path.abspath(args.dosbox[1])
    makes = {"GNU make": [args.make, "-f", "GNU.mk"], "BSD make": [args.bmake, "-f", "BSD.mk"]}
    for what, command in makes.items():
        if not shutil.which(command[0]):
            print("make_forms_test: %s (%s) not found" % (what, command[0]), file=sys.stderr)
            return 1

    failures = []

    def fail(text):
        failures.append(text)

    work = tempfile.mkdtemp(prefix="hdrscan-forms-")
    try:
        # source name -> (the table's name as the list must give it, or None
        # when it is left out; the name as read)
        expected = {}
        for byte in TABLE_BYTES:
            for place in PLACES:
                source = "B%02X%s.C" % (byte, place)
                name = name_of(byte, place)
                with open(os.path.join(work, source), "wb") as f:
                    f.write(b'#include "first.h"\r\n#include "' + in_source(name) + b'"\r\n#include "last.h"\r\n')
                got = fold(name) if args.fold else name
                expected[source] = (got if list_form(got) is not None else None, got)
        for i, shape in enumerate(SHAPES):
            source = "X%02d.C" % i
            with open(os.path.join(work, source), "wb") as f:
                f.write(b'#include "first.h"\r\n#include "' + shape + b'"\r\n#include "last.h"\r\n')
            got = fold(shape) if args.fold else shape
            expected[source] = (got if list_form(got) is not None else None, got)
        for i, canary in enumerate(CANARIES):
            source = "C%02d.C" % i
            with open(os.path.join(work, source), "wb") as f:
                f.write(b'#include "first.h"\n#include "' + canary + b'"\n' + JUNK_LINE + b'\n#include "last.h"\n')
            got = fold(canary) if args.fold else canary
            expected[source] = (got if list_form(got) is not None else None, got)
        junk = fold(b"#include \\") if args.fold else b"#include \\"
        for name in ("first.h", "last.h"):
            open(os.path.join(work, name), "w").close()

        status, err = run_tool(args, work)
        if status != 0:
            fail("the tool ended with status %d" % status)
        if err is not None:
            lines = err.decode("latin-1").splitlines()
            for source, (form, read) in sorted(expected.items()):
                said = [l for l in lines if l.startswith("hdrscan: %s: \"" % source) and "left out of the list" in l]
                left_out = 1 if form is None else 0
                if source.startswith("C"):
                    left_out += 1 if list_form(junk) is None else 0
                if len(said) != left_out:
                    fail("%s: %d messages of names left out, %d expected" % (source, len(said), left_out))
            others = [l for l in lines if "left out of the list" not in l]
            if others:
                fail("other messages: %r" % others[:3])

        objects = sorted(s[:-2].encode() + b".OBJ" for s in expected)
        makefiles(work, objects)
        for what, command in makes.items():
            for obj in objects:
                for stale in (obj, obj + b".deps"):
                    path = os.path.join(work.encode(), stale)
                    if os.path.exists(path):
                        os.remove(path)
            # A dry run first: it must run nothing.
            p = run_make(command, work, "-n")
            if p.returncode != 0:
                fail("%s -n failed: %s" % (what, p.stderr.decode("latin-1")[:300]))
            if os.path.exists(os.path.join(work, "RAN")):
                fail("%s -n ran a canary" % what)
                os.remove(os.path.join(work, "RAN"))
            p = run_make(command, work)
            if p.returncode != 0:
                fail("%s failed: %s" % (what, p.stderr.decode("latin-1")[:300]))
                continue
            if os.path.exists(os.path.join(work, "RAN")):
                fail("%s ran a canary" % what)
                os.remove(os.path.join(work, "RAN"))
            for source, (form, read) in sorted(expected.items()):
                obj = source[:-2] + ".OBJ"
                want = [b"first.h"] + ([form] if form is not None else []) + [b"last.h"]
                if source.startswith("C") and list_form(junk) is not None:
                    want.insert(-1, junk)
                deps = os.path.join(work, obj + ".deps")
                if not os.path.exists(deps):
                    fail("%s: %s was not made" % (what, obj))
                    continue
                # GNU make takes "./x.h" for x.h, the same file.
                took = [t[2:] if t.startswith(b"./") else t for t in open(deps, "rb").read().split()]
                want = [w[2:] if w.startswith(b"./") else w for w in want]
                if took != want:
                    fail("%s: %s (%r) took %r, not %r" % (what, obj, read, took, want))
            # Everything a minute old, then the header listed last of every
            # entry is touched: every object is remade.
            old = time.time() - 60
            for entry in os.listdir(work):
                os.utime(os.path.join(work, entry), (old, old))
            for obj in objects:
                deps = os.path.join(work.encode(), obj + b".deps")
                if os.path.exists(deps):
                    os.remove(deps)
            os.utime(os.path.join(work, "last.h"))
            p = run_make(command, work)
            if p.returncode != 0:
                fail("%s after touching last.h failed: %s" % (what, p.stderr.decode("latin-1")[:300]))
            missed = [o for o in objects if not os.path.exists(os.path.join(work.encode(), o + b".deps"))]
            if missed:
                fail("%s: touching last.h did not remake %r" % (what, missed[:5]))
    finally:
        shutil.rmtree(work)
    for f in failures[:40]:
        print("make_forms_test: " + f, file=sys.stderr)
    if failures:
        print("make_forms_test: %d failures" % len(failures), file=sys.stderr)
        return 1
    print("make_forms_test: %d names, %d canaries: ok" % (len(TABLE_BYTES) * len(PLACES) + len(SHAPES), len(CANARIES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
