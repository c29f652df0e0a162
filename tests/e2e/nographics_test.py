#!/usr/bin/env python3
"""No graphics: the questions are asked as usual, then the graphics library's message stands
under the last answer and the program ends with 1, the terminal sane and the message still
readable."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, fail  # noqa: E402

MESSAGE = "BGI Error: Graphics not initialized (use InitGraph)"
LAST_ANSWER = "Válassza ki a hozzárendelt szögfügvényt: 0"

CASES = [
    ("FUGGVENY_GRAPHICS=none", {"FUGGVENY_GRAPHICS": "none"}, ()),
    ("the window asked for without a display server", {"FUGGVENY_GRAPHICS": "window"},
     ("DISPLAY", "WAYLAND_DISPLAY")),
    ("the window asked for on a display server that does not answer",
     {"DISPLAY": ":64999", "FUGGVENY_GRAPHICS": "window"}, ("WAYLAND_DISPLAY",)),
]

with Tmux(sys.argv[1]) as t:
    for name, env, unset in CASES:
        print(name)
        t.start(env, unset)
        t.answer_typical()
        t.expect_exit(1)
        t.check_sane()
        t.check_restored()
        lines = t.screen().split("\n")
        # The last answer, the empty line the questions end with, then the message on its own line.
        answers = [i for i, line in enumerate(lines) if LAST_ANSWER in line]
        if not answers:
            fail("the last answer is not on the screen")
        answer = answers[-1]
        if answer + 1 >= len(lines) or lines[answer + 1] != "":
            fail("no empty line under the answer")
        if answer + 2 >= len(lines) or lines[answer + 2] != MESSAGE:
            fail("the message is not under the answer")
        if sum("BGI Error" in line for line in lines) != 1:
            fail("the message is there more than once")
print("ok")
