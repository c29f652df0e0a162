#!/usr/bin/env python3
"""A terminal that is not UTF-8: luit turns a Latin-2 program's bytes into the UTF-8 of the tmux
pane, and typed UTF-8 back into Latin-2. The frame comes in the line-drawing set, the letters in
Latin-2, and a typed letter arrives as itself."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import TIMEOUT, Tmux, fail  # noqa: E402

LOCALE = "hu_HU.ISO-8859-2"
# Generated once on the machine (localedef needs root, as `make test` has).
installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
if "hu_hu.iso88592" not in (name.lower() for name in installed):
    if subprocess.run(["localedef", "-i", "hu_HU", "-f", "ISO-8859-2", LOCALE]).returncode != 0:
        fail("cannot generate " + LOCALE)

LATIN2 = {"LANG": LOCALE, "LC_ALL": LOCALE}
LUIT = "luit -encoding ISO-8859-2 --"

with Tmux(sys.argv[1]) as t:
    print("the menu in a Latin-2 terminal")
    t.start({"FUGGVENY_GRAPHICS": "none", **LATIN2}, wrap=LUIT)
    t.wait_for("┌─────┤Főmenü├──────┐")
    t.wait_for("│ Függvényábrázolás │")
    t.wait_for("└───────────────────┘")

    print("a typed letter arrives as itself")
    t.keys("Enter")
    t.wait_for("Hányadfokú a függvény?:")
    t.keys("ő")
    t.wait_for("Hányadfokú a függvény?: ő")
    t.keys("Enter")
    # A letter is no number. (luit does not pass the exit status on.)
    t.wait_for("Runtime error 106 at ")
    t.exit_code()
    t.check_sane()

    print("the graph in cells: marks, no stray bytes")
    t.start({"FUGGVENY_GRAPHICS": "terminal", **LATIN2}, wrap=LUIT)
    t.to_questions()
    t.keys("0", "Enter", "5", "Enter", "0", "Enter")

    def marked_lines():
        return sum(1 for line in t.screen().split("\n") if "*" in line)
    deadline = time.monotonic() + TIMEOUT
    while marked_lines() < 20 and time.monotonic() < deadline:
        time.sleep(0.05)
    if marked_lines() < 20:
        fail("no graph of marks")
    # UTF-8 braille read as Latin-2 would show as â and other letters.
    if re.search(r"[^ *\n]", t.screen()):
        fail("more than marks on the graph")
    t.keys("q")
    t.exit_code()
    t.check_sane()

    print("in UTF-8 nothing changes")
    t.start({"FUGGVENY_GRAPHICS": "none", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
    t.wait_for("┌─────┤Főmenü├──────┐")
    t.keys("End", "Enter")
    t.expect_exit(0)
print("ok")
