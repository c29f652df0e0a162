#!/usr/bin/env python3
"""The main menu on a real terminal: its cells and colours, a walk through every screen to the
degree question, and the end item leaving the terminal as it found it."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, fail  # noqa: E402

MENU = """\
                             ┌─────┤Főmenü├──────┐
                             │ Függvényábrázolás │
                             │ Használat         │
                             │ Vége              │
                             └───────────────────┘"""


def menu_colours_wrong(t, chosen):
    """What differs from the menu at columns 30-50, rows 10-14: frame light grey on blue (ANSI 7
    on 4), items yellow on blue (11 on 4), the chosen row yellow on magenta (11 on 5), and black
    blanks around it; None when nothing does."""
    cells = t.cells()
    for row in range(10, 15):
        for column in range(30, 51):
            want_fg, want_bg = 7, 4
            if 11 <= row <= 13 and 31 <= column <= 49:
                want_fg = 11
                if row - 10 == chosen:
                    want_bg = 5
            char, fg, bg = cells.get((row, column), (None, None, "none"))
            if bg != want_bg:
                return "column %d row %d: background %s, expected %s" % (column, row, bg, want_bg)
            # A blank's text colour shows nowhere, and the terminal may erase rather than write it.
            if char != " " and fg != want_fg:
                return "column %d row %d ('%s'): text colour %s, expected %s" % (
                    column, row, char, fg, want_fg)
    for (row, column), (char, _, bg) in cells.items():
        if 10 <= row <= 14 and 30 <= column <= 50 or row > 25 or column > 80:
            continue
        if char != " ":
            return "column %d row %d holds '%s'" % (column, row, char)
        if bg != 0:
            return "column %d row %d: background %s, expected black" % (column, row, bg)
    return None


def expect_menu(t, chosen):
    t.wait_for("└───────────────────┘")
    lines = t.screen().split("\n")
    if "\n".join(lines[9:14]) != MENU:
        fail("menu cells:\n" + "\n".join(lines[9:14]))
    if sum(1 for line in lines if line) != 5:
        fail("something besides the menu on the screen")
    # The chosen row can lag a key behind while the screen is being sent.
    for _ in range(40):
        wrong = menu_colours_wrong(t, chosen)
        if wrong is None:
            break
        time.sleep(0.05)
    else:
        fail(wrong)
    if t.cursor_shown():
        fail("cursor shown over the menu")


def expect_empty_screen(t):
    for _ in range(300):
        if not t.screen().replace(" ", "").replace("\n", ""):
            return
        time.sleep(0.05)
    fail("the screen is not empty")


os.environ["LC_ALL"] = "C.UTF-8"
with Tmux(sys.argv[1]) as t:
    print("the menu at start: cells, colours, hidden cursor")
    t.start({"FUGGVENY_GRAPHICS": "none"})
    expect_menu(t, 1)

    print("a walk through every screen to the degree question")
    t.keys("Down")
    expect_menu(t, 2)
    t.keys("Enter")
    expect_empty_screen(t)
    t.keys("a", "F1", "Up")
    time.sleep(0.2)
    expect_empty_screen(t)
    t.keys("Enter")
    expect_menu(t, 2)
    t.keys("Home")
    expect_menu(t, 1)
    t.keys("Escape")
    t.wait_for("Viszlát!")
    if t.screen().split("\n")[11] != " " * 36 + "Viszlát!":
        fail("Viszlát! misplaced")
    t.keys("Enter")
    expect_menu(t, 1)
    t.keys("End", "Up", "Up", "Up", "Escape")
    t.wait_for("Viszlát!")
    t.keys("Escape")
    t.wait_for("Hányadfokú a függvény?:")
    if sum(1 for line in t.screen().split("\n") if line) != 1:
        fail("the degree question is not alone")
    t.keys("9", "Enter")
    t.expect_exit(0)
    t.check_sane()
    t.check_restored()

    print("the end item: exit 0 on the cleared screen, the terminal as before")
    t.start({"FUGGVENY_GRAPHICS": "none"})
    expect_menu(t, 1)
    t.keys("End", "Enter")
    t.expect_exit(0)
    t.check_sane()
    t.check_restored()
    # The cleared screen stays, with the shell's lines below the cursor's row 5.
    lines = t.screen().split("\n")
    if "".join(lines[0:5]).strip():
        fail("the last screen was not the cleared one")
    if lines[5] != "AFTER-RUN":
        fail("the shell's output is not right below row 5")
print("ok")
