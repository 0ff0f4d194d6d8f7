#!/usr/bin/env python3
"""Fails when a ctest round skipped a test that the list of allowed skips
does not name. CI installs every tool the tests drive, so a test that skips
there could have run: the fault it exists for would go unseen.

    check_skips.py --allowed ALLOWED [--allowed ALLOWED...] JUNIT...

Each ALLOWED holds one test a line: its name as ctest gives it, a tab or
a colon, and why it may skip (a reason is required); blank lines and
lines starting with '#' are passed over. Each JUNIT is the file that
`ctest --output-junit` wrote for one round. Prints every skip with its
reason and exits 1 when one is on no list.
"""
import argparse
import sys
import xml.etree.ElementTree as ET


def read_allowed(path):
    """The allowed skips of path, as {test name: reason}."""
    allowed = {}
    problems = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            sep = "\t" if "\t" in line else ":"
            name, _, reason = line.partition(sep)
            name, reason = name.strip(), reason.strip()
            if not name or not reason:
                problems.append(f"{path}:{number}: a test name, a tab or a colon, and a reason")
            elif name in allowed:
                problems.append(f"{path}:{number}: {name} is listed twice")
            else:
                allowed[name] = reason
    if problems:
        sys.exit("\n".join(problems))
    return allowed


def skipped_tests(path):
    """The tests that the JUnit file at path tells skipped, as (name, what
    the test printed last: its reason)."""
    skipped = []
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.find("skipped") is None:
            continue
        out = case.findtext("system-out") or ""
        lines = [l for l in out.splitlines() if l.strip()]
        # GoogleTest prints the reason after its "Skipped" line, a skip
        # code's stand-in prints it alone.
        said = next((lines[i + 1] for i, l in enumerate(lines[:-1]) if l.endswith(": Skipped")), None)
        skipped.append((case.get("name"), said or (lines[-1] if lines else "(no output)")))
    return skipped


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--allowed", action="append", required=True)
    parser.add_argument("junit", nargs="+")
    args = parser.parse_args()
    allowed = {}
    for path in args.allowed:
        allowed.update(read_allowed(path))
    unlisted = []
    for junit in args.junit:
        for name, said in skipped_tests(junit):
            if name in allowed:
                print(f"skipped, as allowed: {name}: {allowed[name]}")
            else:
                unlisted.append(f"{name}: {said}")
    if unlisted:
        print(f"skipped, and on no list of {', '.join(args.allowed)}:\n  " + "\n  ".join(unlisted),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
