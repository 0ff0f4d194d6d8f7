#!/usr/bin/env python3
# Every test that ctest starts through a shell or python runs under
# bounded.sh, so that a script test added without the bounds, or a wrapper
# lost, fails here rather than leaving make or a shell free to fill the
# disk. The Windows build's programs run under wine-run.sh, and the runner
# bounds what they start; bounded_test.sh, the test of bounded.sh, runs
# outside it, so that a fault there cannot hide that test's failure.
#   bounded_check.py CTEST BUILD_DIR
import json
import os
import subprocess
import sys

ctest, build = sys.argv[1:]
shown = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                       capture_output=True, check=True).stdout
unbounded = []
for test in json.loads(shown)["tests"]:
    command = test.get("command") or []
    if not command:
        continue
    program = os.path.basename(command[0])
    if program in ("bash", "sh", "dash") or program.startswith("python"):
        first = os.path.basename(command[1]) if len(command) > 1 else ""
        if first not in ("bounded.sh", "wine-run.sh", "bounded_test.sh"):
            unbounded.append("%s: %s" % (test["name"], " ".join(command)))
if unbounded:
    sys.exit("started without bounded.sh:\n  " + "\n  ".join(unbounded))
print("bounded_check: ok")
