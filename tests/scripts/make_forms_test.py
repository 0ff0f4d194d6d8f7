#!/usr/bin/env python3
"""GNU make, BSD make and wmake read back every name of a list as exactly that name.

  make_forms_test.py [--fold] [--make MAKE] [--bmake BMAKE] [--wmake WMAKE] --tool CMD...
  make_forms_test.py [--fold] [--make MAKE] [--bmake BMAKE] [--wmake WMAKE] --dosbox DOSBOX COM

A table of include names holds each byte from 0x01 to 0xFF that the reading
rules let through, at the start, in the middle and at the end of a name,
between two real names on the same entry, and for wmake once more as the
entry's last name, at the end of its line: one source each, named for its
byte and place (B41S.C, B41M.C, B41E.C, and B41SL.C for the last name), 8.3
so that DOS runs it too; and names whose meaning comes from more than one
byte (X00.C and on, X00L.C).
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
- touching the real header listed last remakes every object that has one.

Open Watcom's wmake (--wmake) runs twice, as it reads a makefile and with
-ms, as it reads one for Microsoft NMAKE, each with the names declared
symbolic, as no file has them and wmake stops on a name it cannot make.
It is shown, for the record, what wmake makes of the names the rule leaves
out for its sake, and of the names the rule still lets in that it misreads
(wmake_misreads): those are kept from the run that checks the others, and
the test fails once one of them is read as it stands.

--fold says the tool lowers the names (Windows, DOS). Each make given must
be found: a make that is not fails the test.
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

# The bytes from 0x80 up that wmake takes in a file name: the letters of
# code page 437. Built with unsigned char, as Open Watcom's compiler builds
# it, wmake drops every other byte from 0xA8 up with a warning and splits
# the name there (with gcc's signed char it looks them up outside its
# table, and never ends on 0xFE or 0xFF).
WMAKE_HIGH_NAME_BYTES = set(range(0x80, 0xA8)) | set(range(0xE0, 0xEF))


def wmake_misreads(name, last):
    """Why wmake misreads name, which the rule lets in, or None: a byte from
    0xA8 up that is no letter of code page 437. The rule lets such names in
    on purpose: every UTF-8 name but the plainest holds one, and leaving
    them out would leave them out for every make."""
    if any(c >= 0x80 and c not in WMAKE_HIGH_NAME_BYTES for c in name):
        return "a byte from 0xA8 up that is no letter of code page 437 splits it"
    return None


# The bytes whose names the rule leaves out for wmake's sake, shown for the
# record as wmake reads them. 0xFF is never handed to it: the wmake that
# gcc builds as it stands never ends on it.
WMAKE_RECORD_BYTES = b"#,<>]"


def left_out_for_wmake(name):
    """Whether the rule leaves name out for wmake's sake alone: it holds a
    byte of WMAKE_RECORD_BYTES or starts with a dot that starts no path,
    and nothing else that the rule refuses."""
    if name.startswith(b"~") or name.endswith(b"\\"):
        return False
    if any(c < 0x20 or c == 0x7F or c in b" $:;=|*?[{(\xff" for c in name):
        return False
    dot = name.startswith(b".") and not name.startswith((b"./", b"../", b".\\", b"..\\"))
    return dot or any(c in WMAKE_RECORD_BYTES for c in name)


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
    if name.startswith((b"~", b"!")) or name.endswith(b"\\"):
        return None
    if name.startswith(b".") and not name.startswith((b"./", b"../", b".\\", b"..\\")):
        return None
    return name


def makefiles(work, objects, wmake_objects, wmake_names):
    """Writes GNU.mk and BSD.mk: each remakes every object by writing the
    prerequisites it took, joined by blanks (no name that goes into the list
    holds one), to OBJ.deps, and touching the object. .DEFAULT stands for
    the headers that exist nowhere. WAT.mk and MS.mk do the same for wmake,
    natively and with -ms, over WMAKE.LST and its objects alone, with the
    names that exist nowhere declared symbolic: wmake has no rule that
    stands for them all. No name ends a dependency line there: wmake
    reads a leading '!' at the end of one as a directive."""
    objs = b" ".join(objects)
    with open(os.path.join(work, "GNU.mk"), "wb") as f:
        f.write(b"all: " + objs + b"\n" + objs + b":\n\t$(file >$@.deps,$+)@touch $@\n"
                b".DEFAULT:\n\t@:\ninclude DEPENDS.LST\n")
    with open(os.path.join(work, "BSD.mk"), "wb") as f:
        f.write(b"all: " + objs + b"\n" + objs + b":\n\t@printf '%s\\n' ${.ALLSRC:Q} >${.TARGET}.deps; touch ${.TARGET}\n"
                b".DEFAULT:\n\t@:\ninclude DEPENDS.LST\n")
    # A rule of its own for each object: with -ms, wmake makes one object
    # of a rule for many, with the prerequisites of another.
    for mk, every in (("WAT.mk", b"$<"), ("MS.mk", b"$**")):
        with open(os.path.join(work, mk), "wb") as f:
            f.write(b"all: " + b" ".join(wmake_objects) + b" .SYMBOLIC\n\t@%null\n")
            for obj in wmake_objects:
                f.write(obj + b":\n\t@%write $@.deps " + every + b"\n\t@%create $@\n")
            f.write(b"!include WMAKE.LST\nNAMES = " + b" ".join(wmake_names) + b"\n$(NAMES): .SYMBOLIC\n")


def wmake_reading(wmake, ms, work, entries):
    """What wmake (with -ms or not) reads each of the entries as, given as
    (object, list bytes of its entry): {object: its prerequisites}, from
    its printout (-p) of what it read, without making anything; None for a
    run that did not end."""
    with open(os.path.join(work, "RECORD.LST"), "wb") as f:
        f.write(b"".join(b"%s:\t%s\r\n\r\n" % (obj, text) for obj, text in entries))
    with open(os.path.join(work, "RECORD.mk"), "wb") as f:
        f.write(b"all: .SYMBOLIC\n\t@%null\n!include RECORD.LST\n")
    try:
        p = subprocess.run([wmake, "-h"] + (["-ms"] if ms else []) + ["-p", "-f", "RECORD.mk"], cwd=work,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    except subprocess.TimeoutExpired:
        return None
    read, target = {}, None
    for line in p.stdout.split(b"\n"):
        if line.startswith(b"(") and b") is a " in line:
            target = line[1:line.rindex(b") is a ")]
            read[target] = []
        elif target is not None and line.startswith(b"\t(") and line.endswith(b")"):
            read[target].append(line[2:-1])
        elif not line.startswith(b"    Depends on:"):
            target = None
    return read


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
    """The make run to its end, or None for one that did not end."""
    try:
        return subprocess.run(command + list(extra), cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=300)
    except subprocess.TimeoutExpired:
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fold", action="store_true")
    parser.add_argument("--make")
    parser.add_argument("--bmake")
    parser.add_argument("--wmake")
    parser.add_argument("--dosbox", nargs=2)
    parser.add_argument("--tool", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if not args.tool and not args.dosbox:
        parser.error("give --tool or --dosbox")
    if not (args.make or args.bmake or args.wmake):
        parser.error("give --make, --bmake or --wmake")
    # The tool runs in a folder of its own: a path given from here must
    # still lead to it.
    if args.tool and os.path.exists(args.tool[0]):
        args.tool[0] = os.path.abspath(args.tool[0])
    if args.dosbox:
        args.dosbox[1] = os.path.abspath(args.dosbox[1])
    makes = {}
    if args.make:
        makes["GNU make"] = [args.make, "-f", "GNU.mk"]
    if args.bmake:
        makes["BSD make"] = [args.bmake, "-f", "BSD.mk"]
    if args.wmake:
        makes["wmake"] = [args.wmake, "-h", "-f", "WAT.mk"]
        makes["wmake -ms"] = [args.wmake, "-h", "-ms", "-f", "MS.mk"]
    for what, command in makes.items():
        if not shutil.which(command[0]):
            print("make_forms_test: %s (%s) not found" % (what, command[0]), file=sys.stderr)
            return 1
        # The makes run in the folder of the sources too.
        if os.sep in command[0]:
            command[0] = os.path.abspath(command[0])

    failures = []

    def fail(text):
        failures.append(text)

    work = tempfile.mkdtemp(prefix="hdrscan-forms-")
    try:
        # source name -> (the table's name as the list must give it, or None
        # when it is left out; the name as read; whether it is the entry's
        # last name)
        expected = {}

        def source_of(source, name, last, lines=None):
            with open(os.path.join(work, source), "wb") as f:
                f.write(lines or b'#include "first.h"\r\n#include "' + in_source(name) + b'"\r\n' +
                        (b"" if last else b'#include "last.h"\r\n'))
            got = fold(name) if args.fold else name
            expected[source] = (got if list_form(got) is not None else None, got, last)

        # The last name of an entry has a meaning of its own for wmake alone.
        places = (False, True) if args.wmake else (False,)
        for byte in TABLE_BYTES:
            for place in PLACES:
                for last in places:
                    source_of("B%02X%s%s.C" % (byte, place, "L" if last else ""), name_of(byte, place), last)
        for i, shape in enumerate(SHAPES):
            for last in places:
                source_of("X%02d%s.C" % (i, "L" if last else ""), shape, last)
        for i, canary in enumerate(CANARIES):
            source_of("C%02d.C" % i, canary, False,
                      b'#include "first.h"\n#include "' + canary + b'"\n' + JUNK_LINE + b'\n#include "last.h"\n')
        junk = fold(b"#include \\") if args.fold else b"#include \\"
        for name in ("first.h", "last.h"):
            open(os.path.join(work, name), "w").close()

        status, err = run_tool(args, work)
        if status != 0:
            fail("the tool ended with status %d" % status)
        if err is not None:
            lines = err.decode("latin-1").splitlines()
            for source, (form, read, last) in sorted(expected.items()):
                said = [l for l in lines if l.startswith("hdrscan: %s: \"" % source) and "left out of the list" in l]
                left_out = 1 if form is None else 0
                if source.startswith("C"):
                    left_out += 1 if list_form(junk) is None else 0
                if len(said) != left_out:
                    fail("%s: %d messages of names left out, %d expected" % (source, len(said), left_out))
            others = [l for l in lines if "left out of the list" not in l]
            if others:
                fail("other messages: %r" % others[:3])

        def object_of(source):
            return source[:-2].encode() + b".OBJ"

        # wmake is given the list without the entries of the names it is
        # known to misread, each of which could stop it for every entry.
        misread = {s: wmake_misreads(form, last) for s, (form, read, last) in expected.items()
                   if form is not None and wmake_misreads(form, last)}
        with open(os.path.join(work, "DEPENDS.LST"), "rb") as f:
            entries = f.read().split(b"\r\n\r\n")
        kept = {object_of(s) for s in misread}
        with open(os.path.join(work, "WMAKE.LST"), "wb") as f:
            f.write(b"".join(e + b"\r\n\r\n" for e in entries if e and e.split(b":\t")[0] not in kept))
        objects = sorted(object_of(s) for s in expected)
        wmake_sources = sorted(s for s in expected if s not in misread)
        wmake_names = sorted({form for s, (form, read, last) in expected.items() if form and s not in misread} |
                             ({junk} if list_form(junk) is not None else set()))
        makefiles(work, objects, [object_of(s) for s in wmake_sources], wmake_names)
        for what, command in makes.items():
            sources = wmake_sources if what.startswith("wmake") else sorted(expected)
            for obj in objects:
                for stale in (obj, obj + b".deps"):
                    path = os.path.join(work.encode(), stale)
                    if os.path.exists(path):
                        os.remove(path)
            # A dry run first: it must run nothing.
            p = run_make(command, work, "-n")
            if p is None or p.returncode != 0:
                fail("%s -n failed: %s" % (what, "it did not end" if p is None else p.stderr.decode("latin-1")[:300]))
            if os.path.exists(os.path.join(work, "RAN")):
                fail("%s -n ran a canary" % what)
                os.remove(os.path.join(work, "RAN"))
            p = run_make(command, work)
            if p is None or p.returncode != 0:
                fail("%s failed: %s" % (what, "it did not end" if p is None else p.stderr.decode("latin-1")[:300]))
                continue
            if os.path.exists(os.path.join(work, "RAN")):
                fail("%s ran a canary" % what)
                os.remove(os.path.join(work, "RAN"))
            for source in sources:
                form, read, last = expected[source]
                obj = source[:-2] + ".OBJ"
                want = [b"first.h"] + ([form] if form is not None else []) + ([] if last else [b"last.h"])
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
            # entry that has one is touched: each of those objects is remade.
            old = time.time() - 60
            for entry in os.listdir(work):
                os.utime(os.path.join(work, entry), (old, old))
            for obj in objects:
                deps = os.path.join(work.encode(), obj + b".deps")
                if os.path.exists(deps):
                    os.remove(deps)
            os.utime(os.path.join(work, "last.h"))
            p = run_make(command, work)
            if p is None or p.returncode != 0:
                fail("%s after touching last.h failed: %s" %
                     (what, "it did not end" if p is None else p.stderr.decode("latin-1")[:300]))
            missed = [o for o in (object_of(s) for s in sources if not expected[s][2])
                      if not os.path.exists(os.path.join(work.encode(), o + b".deps"))]
            if missed:
                fail("%s: touching last.h did not remake %r" % (what, missed[:5]))

        if args.wmake:
            # For the record: what wmake reads the names as that the rule
            # leaves out for its sake, and those it misreads that the rule
            # lets in, each of which must still be misread.
            shown = {}
            for source, (form, read, last) in sorted(expected.items()):
                if source.startswith("C") or 0xFF in read:
                    continue
                if source in misread or (form is None and left_out_for_wmake(read)):
                    shown[object_of(source)] = (source, read, last)
            entries = [(obj, b"first.h " + read + (b" " if last else b" last.h "))
                       for obj, (source, read, last) in sorted(shown.items())]
            for ms in (False, True):
                what = "wmake -ms" if ms else "wmake"
                read_as = wmake_reading(makes["wmake"][0], ms, work, entries)
                if read_as is None:
                    fail("%s -p over the names of the record did not end" % what)
                    continue
                for obj, (source, read, last) in sorted(shown.items()):
                    took = read_as.get(obj)
                    want = [b"first.h", read] + ([] if last else [b"last.h"])
                    if source in misread:
                        if took == want:
                            fail("%s reads %r (%s) as it stands: wmake_misreads no longer holds for it" %
                                 (what, read, source))
                    elif not last:
                        print("make_forms_test: for the record, %s reads %r as %r" % (what, read, took))
                for reason in sorted(set(misread.values())):
                    which = sorted(s for s in misread if misread[s] == reason)
                    print("make_forms_test: %s misreads %d names the rule lets in (%s), %s among them: %s" %
                          (what, len(which), ", ".join(which[:3]), expected[which[0]][1], reason))
    finally:
        shutil.rmtree(work)
    for f in failures[:40]:
        print("make_forms_test: " + f, file=sys.stderr)
    if failures:
        print("make_forms_test: %d failures" % len(failures), file=sys.stderr)
        return 1
    print("make_forms_test: %d names, %d canaries, %s: ok" %
          (len([s for s in expected if not s.startswith("C")]), len(CANARIES), ", ".join(makes)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
