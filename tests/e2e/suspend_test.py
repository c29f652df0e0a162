#!/usr/bin/env python3
"""Ctrl-Z suspends at every stage, as in any terminal program started from a shell with job
control: the terminal is given back sane, the shell reports the stop, and `fg` brings the stage
back where it was. Without a shell that could continue it, Ctrl-Z changes nothing."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import TIMEOUT, Tmux, fail  # noqa: E402

NONE = {"FUGGVENY_GRAPHICS": "none"}


def state(pid):
    return subprocess.run(["ps", "-o", "stat=", "-p", str(pid)], capture_output=True,
                          text=True).stdout.strip()[:1]


def wait_state(pid, want):
    deadline = time.monotonic() + TIMEOUT
    while state(pid) != want:
        if time.monotonic() > deadline:
            fail("state of %d is not %s" % (pid, want))
        time.sleep(0.05)


def clear(t):
    t.tmux("send-keys", "-t", "fg", "-R", ";", "clear-history")


def stopped_then_fg(t, text, pid):
    """The job stopped (by Ctrl-Z, or a signal sent by the caller): checks what the shell and
    the user get meanwhile, then continues with fg until text is back."""
    wait_state(pid, "T")
    t.wait_for("Stopped")
    if not t.cursor_shown():
        fail("cursor hidden while stopped")
    # The shell reads a line normally: its echo shows the terminal is not left raw.
    t.keys("echo sa" "ne", "Enter")
    t.wait_for("sane")
    clear(t)
    t.keys("fg", "Enter")
    wait_state(pid, "S")
    t.wait_for(text)


with Tmux(sys.argv[1]) as t:
    print("ctrl-z in the main menu")
    t.start(NONE, job_shell=True)
    t.wait_for("Vége")
    pid = t.pid()
    t.keys("C-z")
    stopped_then_fg(t, "Függvényábrázolás", pid)
    # The menu hides the cursor; the stop showed it, the continue hides it again.
    deadline = time.monotonic() + TIMEOUT
    while t.cursor_shown() and time.monotonic() < deadline:
        time.sleep(0.05)
    if t.cursor_shown():
        fail("cursor left visible after fg")
    t.keys("End", "Enter")
    t.expect_exit(0)
    t.check_sane()

    print("SIGTSTP from outside stops the job the same way")
    t.start(NONE, job_shell=True)
    t.wait_for("Vége")
    pid = t.pid()
    os.kill(pid, signal.SIGTSTP)
    stopped_then_fg(t, "Függvényábrázolás", pid)
    t.keys("End", "Enter")
    t.expect_exit(0)
    t.check_sane()

    print("ctrl-z at a question keeps what was typed")
    t.start(NONE, job_shell=True)
    t.to_questions()
    t.keys("1")
    t.wait_for("Hányadfokú a függvény?: 1")
    pid = t.pid()
    t.keys("C-z")
    stopped_then_fg(t, "Hányadfokú a függvény?: 1", pid)
    t.keys("4", "Enter")  # the answer goes on: 14, above 3, ends
    t.expect_exit(0)
    if "Hányadfokú a függvény?: 14" not in t.screen():
        fail("the answer did not go on")
    t.check_sane()

    print("ctrl-z in the graph (terminal cells)")
    t.start({"FUGGVENY_GRAPHICS": "terminal"}, job_shell=True)
    t.to_questions()
    t.keys("0", "Enter", "5", "Enter", "0", "Enter")
    t.wait_for_braille_graph()
    pid = t.pid()
    t.keys("C-z")
    wait_state(pid, "T")
    t.wait_for("Stopped")
    clear(t)
    t.keys("fg", "Enter")
    t.wait_for_braille_graph()
    t.keys("q")
    t.expect_exit(0)
    t.check_sane()
    t.check_restored()

    print("without job control ctrl-z is dropped and the program goes on")
    t.start(NONE)
    t.wait_for("Vége")
    pid = t.pid()
    t.keys("C-z")
    time.sleep(0.3)
    if state(pid) == "T":
        fail("stopped with no shell to continue it")
    t.wait_for("Függvényábrázolás")
    t.keys("End", "Enter")
    t.expect_exit(0)
    t.check_sane()
print("ok")
