#!/usr/bin/env python3
"""The graph drawn in the terminal itself: braille cells in tmux, redrawn on a resize, gone after
the closing key, with the terminal left sane."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BRAILLE, TIMEOUT, Tmux, fail  # noqa: E402

ROWS = 24  # the usual terminal: every row is used and nothing may scroll
SINE = [("Mennyi az X a(z) 1-n együtthatója:", "1\r"),
        ("Válassza ki a hozzárendelt szögfügvényt:", "1\r"),
        ("Mennyi az X a(z) 0-n együtthatója:", "0\r"),
        ("Válassza ki a hozzárendelt szögfügvényt: ", "0\r")]


def plot_sine(t, env=None, unset=()):
    """Starts the program with these settings and answers the questions for sin(x)."""
    t.start({**(env or {}), "FUGGVENY_GRAPHICS": "terminal"}, unset, rows=ROWS)
    t.tmux("pipe-pane", "-t", "fg", "-o", "cat > " + t.path("sent"))  # what the program writes
    t.to_questions()
    t.keys("1", "Enter")
    t.answer(SINE)
    t.wait_for_braille_graph()


def sent():
    with open(t.path("sent"), "rb") as f:
        return f.read()


def wait_sent(data):
    """Whether the program wrote data: tmux hands the pane's output to the pipe a little after
    it shows it, so the file may lag the screen."""
    deadline = time.monotonic() + TIMEOUT
    while data not in sent():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


with Tmux(sys.argv[1]) as t:
    print("the sine plot in braille cells")
    plot_sine(t)
    graph = t.screen()
    if b"\x1b_G" in sent():
        fail("tmux was asked for graphics")
    # The y axis reaches the top row (nothing scrolled) and the x axis crosses all 80 columns.
    if not BRAILLE.search(graph.split("\n")[0]):
        fail("the top row is empty")
    if not re.search(r"^[\u2800-\u28ff]{80}$", graph, re.M):
        fail("no full-width x axis")
    colours = t.screen(colours=True)
    if "\x1b[36m" not in colours:
        fail("the axes are not cyan")
    if "\x1b[97m" not in colours:
        fail("the curve is not white")

    print("a resize redraws the same picture")
    t.keys("-R")  # wipes the pane's screen: only a redraw brings the picture back
    if t.braille_lines() != 0:
        fail("the pane was not wiped")
    t.resize(50, 14)
    t.resize(80, ROWS, settle=0)
    deadline = time.monotonic() + TIMEOUT
    while t.screen() != graph and time.monotonic() < deadline:
        time.sleep(0.05)
    if t.screen() != graph:
        fail("the picture differs after the resize")

    print("a key closes the graph and ends the program with 0")
    t.keys("x")
    t.expect_exit(0)
    t.check_sane()
    if t.braille_lines() != 0:
        fail("the picture is still shown")

    print("a terminal that is asked: its reply chooses cells and is no key")
    # tmux answers the device attributes itself, without sixel, and ignores the kitty query.
    plot_sine(t, {"TERM": "xterm-256color"}, ("TMUX",))
    if not wait_sent(b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c"):
        fail("no query sent")
    time.sleep(0.5)
    if t.braille_lines() < 20:
        fail("the graph closed without a key")
    if os.path.exists(t.path("rc")) and os.path.getsize(t.path("rc")) > 0:
        fail("the program ended without a key")
    t.keys("x")
    t.expect_exit(0)
    t.check_sane()
print("ok")
