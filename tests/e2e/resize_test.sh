#!/usr/bin/env bash
# Resizing the terminal, and terminals smaller than the 80 x 25 screen: the view is redrawn,
# nothing typed is lost and the program goes on.
source "$(dirname "$0")/lib.sh"

resize() { e2e_tmux resize-window -t fg -x "$1" -y "$2"; sleep 0.3; }

echo "resize during the menu redraws it"
e2e_start FUGGVENY_GRAPHICS=none
e2e_wait_for "Főmenü"
resize 100 40
e2e_screen | grep -qF "Függvényábrázolás" || fail "menu lost after growing"
resize 40 12
# The left 40 columns: the frame's left part and the title cut at the edge.
e2e_screen | grep -qF "┌─────┤Főme" || fail "left part of the menu not shown"
resize 80 25
e2e_wait_for "Függvényábrázolás"
e2e_keys Enter

echo "resize during the questions keeps the line being typed"
e2e_wait_for "Hányadfokú a függvény?:"
e2e_keys 1
resize 50 10
e2e_screen | grep -qF "Hányadfokú a függvény" || fail "the question is not in the small view"
e2e_keys 2
resize 80 25
e2e_wait_for "Hányadfokú a függvény?: 12"
e2e_keys BSpace Enter
e2e_wait_for "Mennyi az X a(z) 1-n együtthatója:"
e2e_tmux kill-server

echo "a small terminal shows the rows around the cursor and the program still works"
rm -f "$E2E_DIR/rc" "$E2E_DIR/stty.after"
E2E_COLUMNS=60 E2E_ROWS=20 e2e_start FUGGVENY_GRAPHICS=none
e2e_wait_for "Főmenü"
e2e_keys Enter
e2e_wait_for "Hányadfokú a függvény?:"
e2e_keys 1 Enter 3 Enter 0 Enter 4 Enter
# Row 21 onwards is typed now: the view has followed the cursor down.
e2e_wait_for "Mennyi az X a(z) 0-n együtthatója: 4"
resize 80 25
e2e_wait_for "Hányadfokú a függvény?: 1"
e2e_tmux kill-server
echo ok
