#!/usr/bin/env python3
"""The desktop entry's command, run as a launcher runs it in a terminal window of its own (here a
tmux pane, which goes when its command ends): after an error the window stays, with the error
on it, until a key; after a normal end it goes at once. The status is passed on either way."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import TIMEOUT, Tmux, fail  # noqa: E402

ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                     "fuggveny.desktop")


def exec_arguments(path):
    """Exec's value unescaped as a string, then split into arguments by the entry format's
    quoting: inside double quotes a backslash takes the next character as it is."""
    with open(path, encoding="utf-8") as entry:
        value = next((line[5:].rstrip("\n") for line in entry if line.startswith("Exec=")), None)
    if value is None:
        fail("no Exec in the desktop entry")
    value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m[1], m[1]),
                   value)
    args, arg, quoted, started, i = [], "", False, False, 0
    while i < len(value):
        c = value[i]
        if quoted and c == "\\" and i + 1 < len(value):
            arg += value[i + 1]
            i += 1
        elif c == '"':
            quoted, started = not quoted, True
        elif c == " " and not quoted:
            if started or arg:
                args.append(arg)
            arg, started = "", False
        else:
            arg += c
        i += 1
    if started or arg:
        args.append(arg)
    return args


argv = exec_arguments(ENTRY)
with Tmux(sys.argv[1]) as t:
    # The program found on PATH, as an installed one is.
    os.makedirs(t.path("bin"))
    os.symlink(t.binary, t.path("bin/fuggveny"))
    status = t.path("status")

    def launch():
        if os.path.exists(status):
            os.remove(status)
        # The status is written by a wrapper: tmux can mark a pane dead before it has reaped its
        # process, and then shows no status for it.
        t.launch("sh", "-c", '"$@"; echo $? > "$0"', status, "env",
                 "PATH=%s:%s" % (t.path("bin"), os.environ["PATH"]), "FUGGVENY_GRAPHICS=terminal",
                 *argv)
        # The pane stays after its command, so that the test can read how it ended.
        t.tmux("set-option", "-t", "fg", "remain-on-exit", "on")
        t.wait_for("Főmenü")

    def ended(message):
        deadline = time.monotonic() + TIMEOUT
        while not (os.path.exists(status) and os.path.getsize(status) > 0):
            if time.monotonic() > deadline:
                fail(message)
            time.sleep(0.05)
        return int(open(status).read())

    print("an error: the window stays with the error on it until a key, then goes with status 106")
    launch()
    t.keys("Enter")
    t.wait_for("Hányadfokú a függvény?:")
    t.keys("7x", "Enter")
    t.wait_for("Runtime error 106")
    time.sleep(1)
    if os.path.exists(status):
        fail("the window went at once after the error")
    if "Runtime error 106" not in t.screen():
        fail("the error went from the window")
    t.keys("q")
    code = ended("a key did not close the window")
    if code != 106:
        fail("status %d, expected 106" % code)

    print("a normal end: the window goes at once, status 0")
    launch()
    t.keys("End", "Enter")
    code = ended("the window stayed after a normal end")
    if code != 0:
        fail("status %d, expected 0" % code)
print("ok")
