#!/usr/bin/env python3
"""A make recipe of examples/, as it stands, over trees that this script
builds, with the make it is written for.

  recipe_test.py --make MAKE --recipe FILE --group GROUP --tool CMD...
  recipe_test.py --make MAKE --recipe FILE --measure DIR [--set VAR=VALUE]... --tool CMD...

FILE is examples/GNUmakefile, which GNU make reads by itself, or
examples/BSDmakefile, which bmake is given with -f; it goes into each tree
under its own name, and what a tree needs set is set on make's command
line, as a user would set it in the file. CMD runs hdrscan (its path after
the emulator in a cross build), always through a wrapper that counts its
runs. GROUP is one of:

  example    the bundled example builds, and its program runs;
  behaviour  a tree of every kind of source, headers in two include
             folders and of any ending: the first build, a second that does
             nothing, the objects a touched header remakes (make -q seeing
             it), names that are no file, a mistyped goal, a source that
             gains an include (bmake's EXTRA.OBJ case), a source renamed, a
             failed run of hdrscan, source and header names that would be
             code, make clean;
  nested     trees shaped like lua's and zlib's, and one of include
             folders: after a touch of each header, every object that
             gcc -MM names for it is remade, and where no other file
             includes the header, only the objects whose entries name it;
             with programs, a library and a source left out;
  loops      a source dated in the future, a dangling link and a folder
             named like a source, a source that cannot be read, a header
             deleted with its include line: each make ends within a time
             limit, hdrscan runs at most once in it, and make ends as a user
             would expect.

--measure builds the real tree DIR (a copy of it) with the settings given
and prints, for every header, the objects remade after a touch beside those
that gcc -MM names for it, with compilers that only write their output.
"""
import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# A make still running after this many seconds is taken to run without
# end: every one here takes well under a second. The makes that once ran
# without end are given less, so that one that does again fails soon.
MAKE_LIMIT = 60
LOOP_LIMIT = 20


class Failure(Exception):
    pass


def fail(text, log=None):
    raise Failure(text + ("\n" + log if log else ""))


def write(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class Tree:
    """A folder of sources with the recipe in it, and the make that runs it."""

    def __init__(self, ctx, name, files, settings=(), copy_of=None):
        self.ctx = ctx
        self.dir = os.path.join(ctx.work, name)
        if copy_of:
            shutil.copytree(copy_of, self.dir, symlinks=True)
        else:
            os.makedirs(self.dir)
        for path, text in files.items():
            write(os.path.join(self.dir, path), text)
        shutil.copy(ctx.recipe, os.path.join(self.dir, ctx.recipe_name))
        self.settings = list(settings)
        self.limit = MAKE_LIMIT

    def path(self, name):
        return os.path.join(self.dir, name)

    def make(self, *args, stub=False):
        """Runs make with the tree's settings and args; returns (status,
        output, hdrscan's runs). A make that outlives the tree's limit fails
        the test."""
        ctx = self.ctx
        command = [ctx.make] + (["-f", ctx.recipe_name] if ctx.bsd else [])
        command += ["HDRSCAN=" + ctx.wrapper] + self.settings + list(args)
        if stub:
            command += ["CC=" + ctx.stub, "CXX=" + ctx.stub, "AR=" + ctx.stub]
        open(ctx.runs, "w").close()
        if os.path.exists(ctx.stub_log):
            os.remove(ctx.stub_log)
        # make's own group, so that a make that never ends goes with all it
        # started.
        p = subprocess.Popen(command, cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             start_new_session=True)
        try:
            out = p.communicate(timeout=self.limit)[0]
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            out = p.communicate()[0]
            fail("%s did not end within %d s; hdrscan ran %d times" % (" ".join(command), self.limit, ctx.hdrscan_runs()),
                 out.decode(errors="replace")[-2000:])
        return p.returncode, out.decode(errors="replace"), ctx.hdrscan_runs()

    def build(self, *args, what="the build", runs=None, **kw):
        """make that must succeed, and run hdrscan runs times when given."""
        status, out, n = self.make(*args, **kw)
        if status != 0:
            fail("%s failed (exit status %d)" % (what, status), out)
        if runs is not None and n != runs:
            fail("%s ran hdrscan %d times, not %d" % (what, n, runs), out)
        return out

    def files(self):
        for top, dirs, names in os.walk(self.dir):
            for n in names:
                p = os.path.join(top, n)
                if not os.path.islink(p):
                    yield p

    def age_all(self):
        """Dates every file back a minute, so that a file touched next is
        clearly newer than every object whatever the clock's grain."""
        then = time.time() - 60
        for p in self.files():
            os.utime(p, (then, then))

    def stamps(self, names):
        return {n: os.stat(self.path(n)).st_mtime_ns for n in names if os.path.exists(self.path(n))}

    def compiled(self):
        """The outputs the stub compiler wrote in the last make."""
        if not os.path.exists(self.ctx.stub_log):
            return []
        return [line.split()[line.split().index("-o") + 1] for line in open(self.ctx.stub_log)
                if " -c " in " %s " % line and "-o" in line.split()]

    def stub_lines(self):
        return open(self.ctx.stub_log).read().splitlines() if os.path.exists(self.ctx.stub_log) else []


class Context:
    def __init__(self, args, work):
        self.work = work
        self.make = args.make
        self.recipe = os.path.abspath(args.recipe)
        self.recipe_name = os.path.basename(self.recipe)
        self.bsd = self.recipe_name != "GNUmakefile"
        # bmake 20200710 answers make -q with 1 whatever the dates, and
        # says "up to date" of a target that is not.
        self.question = not self.bsd
        self.runs = os.path.join(work, "hdrscan-runs")
        self.wrapper = os.path.join(work, "hdrscan")
        tool = list(args.tool)
        if os.path.exists(tool[0]):
            tool[0] = os.path.abspath(tool[0])
        with open(self.wrapper, "w") as f:
            f.write("#!/bin/sh\necho run >>%s\nexec %s \"$@\"\n"
                    % (shlex.quote(self.runs), " ".join(shlex.quote(w) for w in tool)))
        # A compiler, linker and archiver in one that writes its output
        # empty and notes its command line: make's choices are what is
        # measured, at a few milliseconds an object.
        self.stub = os.path.join(work, "stub-cc")
        self.stub_log = os.path.join(work, "stub-log")
        with open(self.stub, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$*\" >>%s\n"
                    "case $1 in rcs) : >\"$2\"; exit 0 ;; esac\n"
                    "while [ $# -gt 1 ]; do [ \"$1\" = -o ] && { : >\"$2\"; exit 0; }; shift; done\n"
                    % shlex.quote(self.stub_log))
        for p in (self.wrapper, self.stub):
            os.chmod(p, 0o755)

    def hdrscan_runs(self):
        return len(open(self.runs).read().split()) if os.path.exists(self.runs) else 0


def objects_of(sources):
    return sorted(os.path.splitext(s)[0] + ".OBJ" for s in sources)


def check_touches(tree, objects, table, *args, settles=True):
    """For each (file, objects remade) of table: dates everything back,
    touches the file, and holds make -q and a build with args to it; where
    the tree settles, make -q must then find it up to date."""
    question = tree.ctx.question
    for name, remade in table:
        tree.age_all()
        aged = tree.stamps(objects)
        os.utime(tree.path(name))
        if question and remade and tree.make("-q", *args)[0] == 0:
            fail("make -q missed the touched %s" % name)
        out = tree.build(*args, what="the build after %s changed" % name)
        now = tree.stamps(objects)
        got = sorted(o for o in objects if now.get(o) != aged.get(o))
        if got != sorted(remade):
            fail("after %s changed, make remade %s, not %s" % (name, got or "nothing", sorted(remade) or "nothing"),
                 out)
        if question and settles and tree.make("-q", *args)[0] != 0:
            fail("make -q says out of date after the build that followed %s" % name)


# ---------------------------------------------------------------- example

def group_example(ctx, examples):
    files = {n: open(os.path.join(examples, n)).read()
             for n in sorted(os.listdir(examples))
             if os.path.splitext(n)[1] in (".c", ".cpp", ".h")}
    tree = Tree(ctx, "example", files)
    tree.build(what="the example's build", runs=1)
    p = subprocess.run([tree.path("demo")], stdout=subprocess.PIPE, timeout=MAKE_LIMIT)
    if p.returncode != 0 or p.stdout != b"example 42\n":
        fail("the example's program says %r, exit status %d" % (p.stdout, p.returncode))
    built = ["demo", "main.OBJ", "util.OBJ"]
    before = tree.stamps(built)
    tree.build(what="the example's second build", runs=0)
    if tree.stamps(built) != before:
        fail("the example's second build remade something")


# ---------------------------------------------------------------- behaviour

BEHAVIOUR_FILES = {
    # A source of each kind the compile rules take, each including shared.h,
    # which only include/ holds: a build succeeds only where every rule gives
    # the compiler -I, and nothing is remade on the next run only where make
    # finds it too. Version.h keeps its capital, depth.h lives in lib/, and
    # api.hpp, of another ending, in include/.
    "main.cpp": '#include "config.h"\n#include "util.h"\n#include "shared.h"\n#include "Version.h"\n'
                '#include "depth.h"\nint main() { return CONFIG + VERSION + DEPTH - 3; }\n',
    "util.c": '#include "util.h"\n#include "shared.h"\nint util(void) { return SHARED; }\n',
    "EXTRA.C": '#include "shared.h"\nint extra(void) { return SHARED; }\n',
    "SHOUT.CPP": '#include "shared.h"\n#include "api.hpp"\nint shout() { return SHARED + API; }\n',
    # A source kept in include/ that another includes whole, and which
    # includes a header of its own.
    "UNITY.C": '#include "shared.c"\nint unity(void) { return shared(); }\n',
    "include/shared.c": '#include "deep.h"\nint shared(void) { return DEEP; }\n',
    "include/deep.h": '#define DEEP 3\n',
    # config.h includes nested.h, which no source does.
    "config.h": '#include "nested.h"\n#define CONFIG NESTED\n',
    "nested.h": '#define NESTED 1\n',
    "util.h": 'int util(void);\n',
    "Version.h": '#define VERSION 1\n',
    "lib/depth.h": '#define DEPTH 1\n',
    "include/shared.h": '#define SHARED 1\n',
    "include/api.hpp": '#define API 1\n',
    "notes.txt": 'no source includes this\n',
}
BEHAVIOUR_SETTINGS = ["INCLUDE_DIRS=include lib"]


def group_behaviour(ctx):
    tree = Tree(ctx, "behaviour", BEHAVIOUR_FILES, BEHAVIOUR_SETTINGS)
    objects = ["main.OBJ", "util.OBJ", "EXTRA.OBJ", "SHOUT.OBJ", "UNITY.OBJ"]
    everything = objects + ["demo", "DEPENDS.LST"]
    tree.build(what="the first build", runs=1)
    for f in everything:
        if not os.path.exists(tree.path(f)):
            fail("the first build did not make " + f)
    if subprocess.run([tree.path("demo")], timeout=MAKE_LIMIT).returncode != 0:
        fail("the program built does not run")
    if ctx.question and tree.make("-q")[0] != 0:
        fail("make -q says out of date right after a build")
    before = tree.stamps(everything)
    tree.build(what="the second build", runs=0)
    if tree.stamps(everything) != before:
        fail("the second build remade something")

    check_touches(tree, objects, [
        ("notes.txt", []),
        ("config.h", ["main.OBJ"]),
        ("util.h", ["main.OBJ", "util.OBJ"]),
        ("include/shared.h", ["main.OBJ", "util.OBJ", "EXTRA.OBJ", "SHOUT.OBJ"]),
        ("Version.h", ["main.OBJ"]),
        ("lib/depth.h", ["main.OBJ"]),
        ("include/api.hpp", ["SHOUT.OBJ"]),
        ("include/shared.c", ["UNITY.OBJ"]),
        # Included by an included file: every object.
        ("nested.h", objects),
        ("include/deep.h", objects),
    ])

    # The mistyped goal fails, and is not "up to date".
    status, out, _ = tree.make("instal")
    if status == 0 or "instal" not in out or "up to date" in out:
        fail("make instal did not fail saying it has no rule", out)

    # EXTRA.C gains an include and only its object is built; an edit of the
    # header must remake it in the next build all the same.
    tree.age_all()
    with open(tree.path("EXTRA.C"), "a") as f:
        f.write('#include "util.h"\n')
    tree.build("EXTRA.OBJ", what="the build of EXTRA.OBJ alone")
    check_touches(tree, objects, [("util.h", ["main.OBJ", "util.OBJ", "EXTRA.OBJ"])])

    # A source renamed keeps its date, older than the list: the list must be
    # written again all the same, or the new object would depend on its
    # source alone.
    tree.age_all()
    os.rename(tree.path("SHOUT.CPP"), tree.path("LOUD.CPP"))
    tree.build(what="the build after a source was renamed", runs=1)
    objects[objects.index("SHOUT.OBJ")] = "LOUD.OBJ"
    check_touches(tree, objects, [("include/api.hpp", ["LOUD.OBJ"])])

    # A run of hdrscan that fails (a source that opens but cannot be read)
    # leaves no list, and make stops; once the source is gone, the next make
    # writes the list again.
    tree.age_all()
    os.symlink("/proc/self/mem", tree.path("BAD.C"))
    status, out, _ = tree.make()
    if status == 0:
        fail("make went on after hdrscan failed", out)
    if "hdrscan: BAD.C" not in out:
        fail("hdrscan's message is missing", out)
    if os.path.exists(tree.path("DEPENDS.LST")):
        fail("the list of a failed run is left for make to trust")
    os.remove(tree.path("BAD.C"))
    tree.build(what="the build after a failed run", runs=1)

    # Listed names of every ending that no rule makes and no file is: a
    # header in a comment, a quoted word in a comment that names the
    # directive, a .def and an .inc file. make goes on, and remakes the
    # objects that list them on every run.
    write(tree.path("OLD.C"), '/* #include "old.h" is gone. */\nint old(void) { return 0; }\n')
    write(tree.path("NAMES.C"), '/* The "guess" of the #include rules is a quoted word here. */\n'
          '// #include "tables.def"\n// #include "presym.inc"\nint names(void) { return 0; }\n')
    tree.build(what="the build with names that are no file")
    listed = open(tree.path("DEPENDS.LST")).read()
    for n in ("old.h", "guess", "tables.def", "presym.inc"):
        if n not in listed:
            fail("the list does not name " + n)
    check_touches(tree, objects + ["OLD.OBJ", "NAMES.OBJ"], [("notes.txt", ["OLD.OBJ", "NAMES.OBJ"])],
                  settles=False)

    # Names that make or the shell would read as code, in a source's name
    # and in an include of a header: none runs, the build goes on, and the
    # sources are left out with a word.
    for n in ("a`touch${IFS}RAN`.c", "${:!touch RAN!}.c", "$(shell touch RAN).c", "x;touch RAN;.c"):
        write(tree.path(n), "int x;\n")
    for n in ("h`touch${IFS}RAN`.h", "${:!touch RAN!}.h", "$(shell touch RAN).h", "lib/$(touch RAN).h"):
        write(tree.path(n), "\n")
    with open(tree.path("nested.h"), "a") as f:
        f.write('#include "h`touch${IFS}RAN`.h"\n#include "${:!touch RAN!}.h"\n#include "$(shell touch RAN).h"\n'
                '#include "$(touch RAN).h"\n')
    tree.age_all()
    out = tree.build(what="the build beside names that are code")
    if os.path.exists(tree.path("RAN")):
        fail("a name in the tree ran as code", out)
    if "left out" not in out:
        fail("make did not say which sources it left out", out)
    for n in ("a`touch${IFS}RAN`.c", "${:!touch RAN!}.c", "$(shell touch RAN).c", "x;touch RAN;.c"):
        os.remove(tree.path(n))

    # An ending that no compile rule takes: left out with a word, where it
    # would else stop the link.
    write(tree.path("MIXED.Cpp"), "int mixed;\n")
    out = tree.build(what="the build beside MIXED.Cpp")
    if "MIXED.Cpp left out" not in out:
        fail("make did not say it left MIXED.Cpp out", out)
    os.remove(tree.path("MIXED.Cpp"))

    # make clean removes what make built, without running hdrscan first,
    # though a source changed.
    os.utime(tree.path("util.c"))
    tree.build("clean", what="make clean", runs=0)
    left = [f for f in objects + ["OLD.OBJ", "NAMES.OBJ", "demo", "DEPENDS.LST"] if os.path.exists(tree.path(f))]
    if left:
        fail("make clean left %s" % left)


# ---------------------------------------------------------------- nested

def header(name, includes, body=""):
    guard = re.sub(r"\W", "_", name).upper()
    lines = ["#ifndef %s" % guard, "#define %s" % guard] + ['#include "%s"' % i for i in includes]
    return "\n".join(lines + [body, "#endif", ""])


def source(includes, body):
    return "\n".join(['#include "%s"' % i for i in includes] + [body, ""])


# Each tree: {file: includes}, the sources left out, the settings. The files
# are small and of no project's code; only the shape of their includes
# follows the project named.
#
# Shaped like lua's: a configuration header that one header includes, and
# an api header that sources include both themselves and through other
# headers, which include each other in a chain; two programs, each from
# its own source and a library of the rest; and a source that includes
# every other source, left out. opcodes.h and names.h are included by
# sources alone.
LUA_SHAPE = {
    "conf.h": [],
    "api.h": ["conf.h"],
    "lim.h": ["api.h"],
    "obj.h": ["lim.h", "api.h"],
    "mem.h": ["lim.h", "api.h"],
    "zio.h": ["api.h", "mem.h"],
    "tm.h": ["obj.h"],
    "state.h": ["api.h", "obj.h", "tm.h", "zio.h"],
    "auxlib.h": ["conf.h", "api.h"],
    "lib.h": ["api.h"],
    "opcodes.h": ["lim.h"],
    "names.h": [],
    "prefix.h": [],
    "api.c": ["prefix.h", "api.h", "obj.h", "state.h", "tm.h"],
    "obj.c": ["prefix.h", "api.h", "obj.h", "state.h"],
    "mem.c": ["prefix.h", "api.h", "mem.h", "state.h"],
    "zio.c": ["prefix.h", "api.h", "zio.h", "state.h"],
    "tm.c": ["prefix.h", "api.h", "tm.h", "state.h"],
    "state.c": ["prefix.h", "api.h", "state.h", "mem.h"],
    "vm.c": ["prefix.h", "api.h", "opcodes.h", "state.h", "names.h"],
    "opcodes.c": ["prefix.h", "opcodes.h"],
    "auxlib.c": ["prefix.h", "api.h", "auxlib.h"],
    "baselib.c": ["prefix.h", "api.h", "auxlib.h", "lib.h"],
    "init.c": ["prefix.h", "api.h", "lib.h", "auxlib.h"],
    "interp.c": ["prefix.h", "api.h", "auxlib.h", "lib.h"],
    "comp.c": ["prefix.h", "api.h", "auxlib.h", "obj.h", "state.h", "opcodes.h"],
    "all.c": ["prefix.h", "conf.h", "api.c", "obj.c", "mem.c", "zio.c", "tm.c", "state.c", "vm.c",
              "opcodes.c", "auxlib.c", "baselib.c", "init.c", "interp.c"],
}
LUA_LEFT_OUT = ["all.c"]
LUA_SETTINGS = ["PROGRAMS=interp comp", "interp_OBJECTS=interp.OBJ", "comp_OBJECTS=comp.OBJ",
                "LEFT_OUT=all.c", "LIBRARY=libcore.a"]

# Shaped like zlib's: zc.h is included by z.h alone, z.h by sources and by
# the headers zu.h and gz.h, zu.h by sources and by df.h; the inflate
# headers by sources alone. No program: the objects alone.
ZLIB_SHAPE = {
    "zc.h": [],
    "z.h": ["zc.h"],
    "zu.h": ["z.h"],
    "df.h": ["zu.h"],
    "gz.h": ["z.h"],
    "tr.h": [],
    "crc.h": [],
    "inftr.h": [],
    "inf.h": [],
    "infast.h": [],
    "infix.h": [],
    "sum.c": ["zu.h"],
    "pack.c": ["z.h"],
    "unpack.c": ["z.h"],
    "crc.c": ["zu.h", "crc.h"],
    "df.c": ["df.h"],
    "tr.c": ["df.h", "tr.h"],
    "gzc.c": ["gz.h"],
    "gzl.c": ["gz.h"],
    "gzr.c": ["gz.h"],
    "gzw.c": ["gz.h"],
    "infb.c": ["zu.h", "inftr.h", "inf.h", "infast.h", "infix.h"],
    "infast.c": ["zu.h", "inftr.h", "inf.h", "infast.h"],
    "inf.c": ["zu.h", "inftr.h", "inf.h", "infast.h", "infix.h"],
    "inftr.c": ["zu.h", "inftr.h"],
    "zu.c": ["zu.h", "gz.h"],
}

# Include folders: a header found through -I that includes one beside it
# in a subfolder, which includes one a folder up; a header of another
# ending; one in a subfolder of the sources' own folder that includes its
# neighbour; and common.h, included both ways.
LAYERED_SHAPE = {
    "include/api.hpp": ["detail/impl.inc"],
    "include/detail/impl.inc": ["../common.h", "../extra.h"],
    "include/common.h": [],
    "include/extra.h": [],
    "lib/cfg.def": [],
    "sub/local.h": ["peer.h"],
    "sub/peer.h": [],
    "app.cpp": ["api.hpp", "cfg.def"],
    "TOOL.C": ["common.h"],
    "x.c": ["sub/local.h"],
    "y.c": ["cfg.def"],
}
LAYERED_SETTINGS = ["INCLUDE_DIRS=include lib"]
# The same includes written as the rule still reads them and the compiler
# too, or the rule alone: blanks and a tab after the #, a quoted word
# behind, CR LF ends; include in capitals in a comment.
LAYERED_TEXT = {
    "include/detail/impl.inc": '# \tinclude "../common.h" /* see "notes.h" */\r\n'
                               '/* #INCLUDE "../extra.h" */\r\nint impl;\r\n',
}


def is_source(name):
    return re.search(r"\.(c|cpp)$", name, re.I) is not None and "/" not in name


def shape_files(shape):
    files = {}
    for name, includes in shape.items():
        if is_source(name) and not name.startswith("include/"):
            files[name] = source(includes, "int %s_fn;" % re.sub(r"\W", "_", name))
        else:
            files[name] = header(name, includes)
    return files


def gcc_deps(tree_dir, sources, include_dirs):
    """Every file gcc -MM names for each source, as paths in the tree."""
    deps = {}
    flags = ["-I" + d for d in include_dirs]
    for s in sources:
        language = "c++" if s.lower().endswith(".cpp") else "c"
        p = subprocess.run(["gcc", "-MM", "-x", language] + flags + [s], cwd=tree_dir, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=MAKE_LIMIT)
        if p.returncode != 0:
            fail("gcc -MM %s failed" % s, p.stderr.decode(errors="replace"))
        words = p.stdout.decode().replace("\\\n", " ").split()[2:]
        deps[objects_of([s])[0]] = {os.path.normpath(w) for w in words if not os.path.isabs(w)}
    return deps


def include_dirs_of(settings):
    for s in settings:
        if s.startswith("INCLUDE_DIRS="):
            return s.split("=", 1)[1].split()
    return []


def touch_each(tree, headers, objects, sources=()):
    """The objects remade after a touch of each header, the stub compiler
    writing them; hdrscan runs where a source was touched, else not."""
    remade = {}
    for h in headers:
        tree.age_all()
        os.utime(tree.path(h))
        tree.build(stub=True, what="the build after %s changed" % h, runs=1 if h in sources else 0)
        remade[h] = set(tree.compiled()) & set(objects)
    return remade


def check_shape(ctx, name, shape, left_out=(), settings=(), text=None, touched=None):
    """Builds the tree of shape (some files written as text gives them),
    touches each file that a built source reaches (or those of touched)
    and holds what make remade to gcc -MM and to the shape."""
    tree = Tree(ctx, name, dict(shape_files(shape), **(text or {})), settings)
    dirs = include_dirs_of(settings)
    sources = sorted(n for n in shape if is_source(n) and n not in left_out)
    objects = objects_of(sources)
    tree.build(stub=True, what="the first build of %s" % name, runs=1)
    gcc = gcc_deps(tree.dir, sources, dirs)

    def found(included, by):
        for d in [os.path.dirname(by), ""] + dirs:
            p = os.path.normpath(os.path.join(d, included))
            if p in shape:
                return p
        fail("%s includes %s, which the shape has not" % (by, included))

    # What each object's source includes itself, and every file reached
    # from there, those that another reached file includes among them.
    direct = {objects_of([s])[0]: {found(i, s) for i in shape[s]} for s in sources}
    reached, nested = set(), set()
    todo = [(f, False) for fs in direct.values() for f in fs]
    while todo:
        f, deep = todo.pop()
        if deep:
            nested.add(f)
        if f not in reached:
            reached.add(f)
            todo += [(found(i, f), True) for i in shape[f]]
    touched = sorted(touched or reached)
    remade = touch_each(tree, touched, objects, sources)
    for h in touched:
        by_gcc = {o for o in objects if h in gcc[o]}
        if not by_gcc <= remade[h]:
            fail("%s: after %s changed, %s not remade, though gcc -MM names it there"
                 % (name, h, sorted(by_gcc - remade[h])))
        want = set(objects) if h in nested else {o for o in objects if h in direct[o]}
        if h in sources:
            want.add(objects_of([h])[0])
        if remade[h] != want:
            fail("%s: after %s changed, make remade %s, not %s" % (name, h, sorted(remade[h]), sorted(want)))
    return tree


def group_nested(ctx):
    tree = check_shape(ctx, "lua-shaped", LUA_SHAPE, LUA_LEFT_OUT, LUA_SETTINGS)
    # The programs are made from their own objects and the library, the
    # library from the rest; the source left out is never compiled.
    for p in ("interp", "comp", "libcore.a"):
        os.remove(tree.path(p))
    tree.build(stub=True, what="the build of the programs")
    lines = tree.stub_lines()
    shared = sorted(o for o in objects_of(n for n in LUA_SHAPE if is_source(n) and n not in LUA_LEFT_OUT)
                    if o not in ("interp.OBJ", "comp.OBJ"))
    for program in ("interp", "comp"):
        if ["-o", program, program + ".OBJ", "libcore.a"] not in [line.split() for line in lines]:
            fail("%s was not linked from %s.OBJ and libcore.a" % (program, program), "\n".join(lines))
    if not any(line.split()[:2] == ["rcs", "libcore.a"] and sorted(line.split()[2:]) == shared for line in lines):
        fail("libcore.a was not made of the objects that are no program's own", "\n".join(lines))
    if os.path.exists(tree.path("all.OBJ")):
        fail("the source left out was compiled")
    # Built whole, the source that includes every other source makes every
    # header those include a nested one: names.h, which one source alone
    # includes, then remakes every object.
    check_shape(ctx, "lua-shaped-whole", LUA_SHAPE, settings=["PROGRAMS="], touched=["names.h", "vm.c"])
    tree = check_shape(ctx, "zlib-shaped", ZLIB_SHAPE, settings=["PROGRAMS="])
    if any("-o" in line.split() and " -c " not in " %s " % line for line in tree.stub_lines()):
        fail("a program was linked where none was asked for", "\n".join(tree.stub_lines()))
    check_shape(ctx, "layered", LAYERED_SHAPE, settings=LAYERED_SETTINGS, text=LAYERED_TEXT)


# ---------------------------------------------------------------- loops

# Headers beside the sources, INCLUDE_DIRS empty, as lua and zlib have them:
# a.c stops the compiler unless the flags that follow the include folders
# reach it.
LOOP_FILES = {
    "a.c": '#include "a.h"\n#ifndef FLAGS_REACH\n#error the flags after -I were lost\n#endif\nint a;\n',
    "b.c": '#include "a.h"\n#include "b.h"\nint main(void) { return 0; }\n',
    "a.h": '#define A 1\n',
    "b.h": '#define B 1\n',
}
LOOP_SETTINGS = ["CFLAGS=-DFLAGS_REACH"]


def group_loops(ctx):
    def fresh(name):
        tree = Tree(ctx, name, LOOP_FILES, LOOP_SETTINGS)
        tree.limit = LOOP_LIMIT
        return tree

    # A source dated in the future (a tarball made where the clock runs
    # ahead): one build, with GNU make's own warning (bmake has none), and
    # its object remade on each run until the clock catches up.
    tree = fresh("future")
    ahead = time.time() + 3600
    os.utime(tree.path("a.c"), (ahead, ahead))
    out = tree.build(what="the build with a source dated in the future", runs=1)
    if not ctx.bsd and "in the future" not in out:
        fail("GNU make did not warn of the date in the future", out)
    made = tree.stamps(["a.OBJ", "b.OBJ"])
    tree.build(what="the next build with a source dated in the future", runs=1)
    now = tree.stamps(["a.OBJ", "b.OBJ"])
    if now["a.OBJ"] == made["a.OBJ"] or now["b.OBJ"] != made["b.OBJ"]:
        fail("the next build did not remake a.OBJ alone")

    # A dangling link named like a source: hdrscan says it cannot open it,
    # and make stops there, every time.
    tree = fresh("dangling")
    os.symlink("nowhere.c", tree.path("broken.c"))
    for run in ("first", "next"):
        status, out, n = tree.make()
        if status == 0 or n != 1 or "hdrscan: broken.c: No such file or directory" not in out:
            fail("the %s make with a dangling link: exit status %d, hdrscan ran %d times" % (run, status, n), out)

    # A folder named like a source: no source, though hdrscan lists it.
    tree = fresh("folder")
    os.mkdir(tree.path("dir.c"))
    tree.build(what="the build beside a folder named like a source", runs=1)
    if "dir.OBJ:\t\r\n" not in open(tree.path("DEPENDS.LST"), newline="").read():
        fail("hdrscan gives the folder no empty entry")
    tree.build(what="the next build beside a folder named like a source", runs=0)

    # A source that cannot be read: hdrscan's message, and make stops.
    tree = fresh("unreadable")
    os.symlink("/proc/self/mem", tree.path("mem.c"))
    status, out, n = tree.make()
    if status == 0 or n != 1 or "hdrscan: mem.c" not in out:
        fail("the make with a source that cannot be read: exit status %d, hdrscan ran %d times" % (status, n), out)

    # Includes that the search for nested headers must not follow without
    # end or wait on: a header that includes itself through a folder linked
    # into itself, and a FIFO named like a header.
    tree = fresh("linked")
    os.symlink(".", tree.path("again"))
    os.mkfifo(tree.path("fifo.h"))
    write(tree.path("a.h"), '#ifndef A\n#define A 1\n#include "again/a.h"\n#endif\n// #include "fifo.h"\n')
    write(tree.path("b.h"), '#ifndef B\n#define B 1\n#include "again/b.h"\n#endif\n')
    tree.build(what="the build with a folder linked into itself", runs=1)
    tree.age_all()
    os.utime(tree.path("b.h"))
    made = tree.stamps(["a.OBJ", "b.OBJ"])
    tree.build(what="the build after b.h changed", runs=0)
    if tree.stamps(["b.OBJ"]) == {"b.OBJ": made["b.OBJ"]}:
        fail("b.OBJ not remade after b.h changed")

    # A header deleted together with its include line: one build.
    tree = fresh("deleted")
    tree.build(what="the first build", runs=1)
    tree.age_all()
    os.remove(tree.path("b.h"))
    write(tree.path("b.c"), '#include "a.h"\nint main(void) { return 0; }\n')
    tree.build(what="the build after b.h and its include went", runs=1)
    if "b.h" in open(tree.path("DEPENDS.LST")).read():
        fail("the list still names the deleted b.h")
    tree.build(what="the build after that", runs=0)


# ---------------------------------------------------------------- measure

def measure(ctx, top, settings):
    """Prints, for every header of the real tree top, the objects a build
    remakes after a touch beside those that gcc -MM names for it."""
    tree = Tree(ctx, "measured", {}, settings, copy_of=top)
    tree.build(stub=True, what="the first build")
    objects = sorted(tree.compiled())
    sources = sorted(n for n in os.listdir(tree.dir) if is_source(n) and objects_of([n])[0] in objects)
    gcc = gcc_deps(tree.dir, sources, include_dirs_of(settings))
    headers = sorted({d for deps in gcc.values() for d in deps} - set(sources))
    remade = touch_each(tree, headers, objects)
    print("| header | remade | gcc -MM names | extra |")
    print("|---|---|---|---|")
    for h in headers:
        by_gcc = {o for o in objects if h in gcc[o]}
        missed = by_gcc - remade[h]
        print("| %s | %d | %d | %d%s |" % (h, len(remade[h]), len(by_gcc), len(remade[h] - by_gcc),
                                           ", %d missed" % len(missed) if missed else ""))
    print("%d objects" % len(objects))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--make", required=True)
    parser.add_argument("--recipe", required=True)
    parser.add_argument("--group", choices=["example", "behaviour", "nested", "loops"])
    parser.add_argument("--examples")
    parser.add_argument("--measure")
    parser.add_argument("--set", action="append", default=[])
    parser.add_argument("--tool", nargs=argparse.REMAINDER, required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="hdrscan-recipe-")
    ctx = Context(args, work)
    what = "%s, %s" % (ctx.recipe_name, args.group or "measure")
    try:
        if args.measure:
            measure(ctx, args.measure, args.set)
        elif args.group == "example":
            group_example(ctx, args.examples or os.path.dirname(ctx.recipe))
        else:
            {"behaviour": group_behaviour, "nested": group_nested, "loops": group_loops}[args.group](ctx)
    except Failure as e:
        print("recipe_test (%s): %s" % (what, e), file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("recipe_test: ok (%s)" % what)
    return 0


if __name__ == "__main__":
    sys.exit(main())
