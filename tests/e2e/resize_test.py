#!/usr/bin/env python3
"""Resizing the terminal, and terminals smaller than the 80 x 25 screen: the view is redrawn,
nothing typed is lost and the program goes on."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, fail  # noqa: E402

with Tmux(sys.argv[1]) as t:
    print("resize during the menu redraws it")
    t.start({"FUGGVENY_GRAPHICS": "none"})
    t.wait_for("Főmenü")
    t.resize(100, 40)
    if "Függvényábrázolás" not in t.screen():
        fail("menu lost after growing")
    t.resize(40, 12)
    # The left 40 columns: the frame's left part and the title cut at the edge.
    if "┌─────┤Főme" not in t.screen():
        fail("left part of the menu not shown")
    t.resize(80, 25)
    t.wait_for("Függvényábrázolás")
    t.keys("Enter")

    print("resize during the questions keeps the line being typed")
    t.wait_for("Hányadfokú a függvény?:")
    t.keys("1")
    t.resize(50, 10)
    if "Hányadfokú a függvény" not in t.screen():
        fail("the question is not in the small view")
    t.keys("2")
    t.resize(80, 25)
    t.wait_for("Hányadfokú a függvény?: 12")
    t.keys("BSpace", "Enter")
    t.wait_for("Mennyi az X a(z) 1-n együtthatója:")

    print("a small terminal shows the rows around the cursor and the program still works")
    t.start({"FUGGVENY_GRAPHICS": "none"}, columns=60, rows=20)
    t.wait_for("Főmenü")
    t.keys("Enter")
    t.wait_for("Hányadfokú a függvény?:")
    t.keys("1", "Enter", "3", "Enter", "0", "Enter", "4", "Enter")
    # Row 21 onwards is typed now: the view has followed the cursor down.
    t.wait_for("Mennyi az X a(z) 0-n együtthatója: 4")
    t.resize(80, 25)
    t.wait_for("Hányadfokú a függvény?: 1")
print("ok")
