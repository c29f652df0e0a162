#!/usr/bin/env python3
"""The questions on a real terminal, in order, with their accented texts; how the run can end is
ways_out_test.py's."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, fail  # noqa: E402

with Tmux(sys.argv[1]) as t:
    print("every question in order, accented texts shown as UTF-8")
    t.start({"FUGGVENY_GRAPHICS": "none"})
    t.to_questions()
    # The PNG encoder's, the maths' and the window's libraries are for later, if ever.
    maps = open("/proc/%d/maps" % t.pid()).read()
    early = sorted(set(re.findall(r"lib(?:sixel|png|z\.|m\.|mvec|xcb|X11|wayland)[^ \n]*", maps)))
    if early:
        fail("loaded at start: " + " ".join(early))
    t.keys("0", "Enter")
    t.wait_for("Mennyi az X a(z) 0-n együtthatója:")
    t.keys("5", "Enter")
    t.wait_for("Válassza ki a hozzárendelt szögfügvényt:")
    if "0. Nincs szögfüggvény" not in t.screen():
        fail("kind list missing")
print("ok")
