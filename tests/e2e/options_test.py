#!/usr/bin/env python3
"""The conventions a Linux user expects before the program takes the terminal: --help and
--version on standard output without a terminal, a bad option refused in one line, and the
standard descriptors kept standard when the program is started with one of them closed."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, fail  # noqa: E402

binary = os.path.realpath(sys.argv[1])
man_page = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                        "fuggveny.1")

# Arguments, expected status, text expected on stdout, text expected on stderr.
CASES = [
    (["--help"], 0, "FUGGVENY_GRAPHICS", None),
    (["-h"], 0, "Exit status:", None),
    (["--version"], 0, "fuggveny 1.0.0", None),
    (["--bogus"], 2, None, "fuggveny: unknown option '--bogus'"),
    (["extra"], 2, None, "unexpected argument 'extra'"),
]
for args, status, out_has, err_has in CASES:
    print("fuggveny %s: %d" % (" ".join(args), status))
    run = subprocess.run([binary, *args], stdin=subprocess.DEVNULL, capture_output=True,
                         encoding="utf-8", errors="replace")
    if run.returncode != status:
        fail("exit status %d: %s" % (run.returncode, run.stderr))
    if out_has is not None and out_has not in run.stdout:
        fail("stdout lacks '%s'" % out_has)
    if err_has is not None:
        if err_has not in run.stderr:
            fail("stderr lacks '%s'" % err_has)
        if run.stderr.count("\n") != 1:
            fail("stderr not one line")
        if run.stdout:
            fail("stdout not empty")
    elif run.stderr:
        fail("stderr: " + run.stderr)

print("help goes through a pipe")
helped = subprocess.run([binary, "--help"], stdout=subprocess.PIPE, encoding="utf-8")
if not any(line.startswith("Usage: fuggveny") for line in helped.stdout.split("\n")):
    fail("no usage through the pipe")

print("the man page lists the options")
page = subprocess.run(["man", "-l", man_page], capture_output=True, encoding="utf-8",
                      env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")).stdout
lines = page.split("\n")
start = next((i for i, line in enumerate(lines) if line.startswith("OPTIONS")), len(lines))
end = next((i for i, line in enumerate(lines) if line.startswith("KEYS") and i > start),
           len(lines))
options = "\n".join(lines[start:end + 1])
for option in ["-h, --help", "--version"]:
    if option not in options:
        fail("man page lacks " + option)

with Tmux(binary) as t:
    print("started with stderr closed, the program gets /dev/null there, not its own pipe")
    t.start({"FUGGVENY_GRAPHICS": "none"}, redirect="2>&-")
    t.wait_for("Vége")
    fd2 = os.readlink("/proc/%d/fd/2" % t.pid())
    if fd2 != "/dev/null":
        fail("fd 2 is " + fd2)
    t.keys("End", "Enter")
    t.expect_exit(0)
    t.check_sane()
print("ok")
