#!/usr/bin/env python3
"""Every way the program ends, on a real terminal: the exit code, the terminal modes as before,
the cursor visible, no colours left over, and the last screen still readable above the prompt."""
import os
import re
import resource
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, fail  # noqa: E402

NONE = {"FUGGVENY_GRAPHICS": "none"}


def expect_end(t, code, text):
    t.expect_exit(code)
    t.check_sane()
    t.check_restored()
    if text not in t.screen():
        fail("last screen lost: " + text)


with Tmux(sys.argv[1]) as t:
    print("Vége ends with 0 on the cleared screen")
    t.start(NONE)
    t.wait_for("Vége")
    t.keys("End", "Enter")
    expect_end(t, 0, "AFTER-RUN")

    print("a degree above 3 ends with 0")
    t.start(NONE)
    t.to_questions()
    t.keys("4", "Enter")
    expect_end(t, 0, "Hányadfokú a függvény?: 4")

    print("a malformed number ends with 106")
    t.start(NONE)
    t.to_questions()
    t.keys("1", "Enter", "7x", "Enter")
    expect_end(t, 106, "Runtime error 106 at ")
    if not re.search(r"^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.$", t.screen(), re.M):
        fail("error line malformed")

    print("no graphics screen ends with 1 and the message under the last answer")
    t.start(NONE)
    t.to_questions()
    t.keys("0", "Enter", "5", "Enter", "0", "Enter")
    expect_end(t, 1, "BGI Error: Graphics not initialized (use InitGraph)")
    lines = t.screen().split("\n")
    at = next(i for i, line in enumerate(lines) if "BGI Error" in line)
    if not any("szögfügvényt: 0" in line for line in lines[max(0, at - 2):at]):
        fail("message not under the answer")

    print("the end after the graph (in the terminal) is 0")
    t.start({"FUGGVENY_GRAPHICS": "terminal"})
    t.to_questions()
    t.keys("0", "Enter", "5", "Enter", "0", "Enter")
    time.sleep(0.5)
    t.keys("q")
    expect_end(t, 0, "AFTER-RUN")

    print("ctrl-c ends with 255")
    t.start(NONE)
    t.to_questions()
    t.keys("3", "C-c")
    expect_end(t, 255, "Hányadfokú a függvény?: 3^C")

    # Signals from outside: those the program handles end it with 128+N; those whose default
    # action ends a process (a crash among them) give the terminal back first and still end by
    # that action, so the status says which signal it was. No core files from these.
    resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
    for name, code in [("TERM", 143), ("HUP", 129), ("INT", 130), ("SEGV", 139), ("BUS", 135),
                       ("FPE", 136), ("ILL", 132), ("ABRT", 134), ("USR1", 138), ("USR2", 140),
                       ("ALRM", 142), ("PIPE", 141)]:
        print("SIG%s from outside ends with %d" % (name, code))
        t.start(NONE)
        t.to_questions()
        t.keys("12")
        t.wait_for("Hányadfokú a függvény?: 12")
        os.kill(t.pid(), getattr(signal, "SIG" + name))
        expect_end(t, code, "Hányadfokú a függvény?: 12")

    for term in ["xterm-256color", "screen-256color", "tmux-256color", "linux"]:
        print("TERM=%s works" % term)
        t.start({"FUGGVENY_GRAPHICS": "none", "TERM": term})
        t.to_questions()
        t.keys("5", "Enter")
        expect_end(t, 0, "Hányadfokú a függvény?: 5")

    for name, env, unset, says in [("dumb", {"TERM": "dumb"}, (), "TERM=dumb"),
                                   ("unset", {}, ("TERM",), "TERM is not set"),
                                   ("empty", {"TERM": ""}, (), "TERM is empty")]:
        print("TERM %s ends with 2 and one line saying so" % name)
        t.start(env, unset)
        t.expect_exit(2)
        t.check_sane()
        screen = t.screen()
        if sum(1 for line in screen.split("\n") if line) != 2:
            fail("more than the one line (and AFTER-RUN)")
        if "cannot place the cursor (%s)" % says not in screen:
            fail("no message")

print("standard input not a terminal ends with 2 and one line on stderr")
run = subprocess.run([os.path.realpath(sys.argv[1])], input=b"1\n", stdout=subprocess.DEVNULL,
                     stderr=subprocess.PIPE)
if run.returncode != 2:
    fail("exit code %d" % run.returncode)
if len(run.stderr.decode(errors="replace").splitlines()) != 1:
    fail("stderr: " + run.stderr.decode(errors="replace"))
print("ok")
