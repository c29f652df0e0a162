#!/usr/bin/env bash
# The graph drawn in the terminal itself: braille cells in tmux, redrawn on a resize, gone after
# the closing key, with the terminal left sane.
E2E_ROWS=24 # the usual terminal: every row is used and nothing may scroll
source "$(dirname "$0")/lib.sh"

# Starts the program with these settings and answers the questions for sin(x).
plot_sine() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "$E2E_DIR/rc" "$E2E_DIR/stty.after"
  e2e_start "$@" FUGGVENY_GRAPHICS=terminal # env options (-u) come first
  e2e_tmux pipe-pane -t fg -o "cat > $E2E_DIR/sent" # what the program writes
  e2e_to_questions
  e2e_keys 1 Enter
  e2e_wait_for "Mennyi az X a(z) 1-n együtthatója:"
  e2e_keys 1 Enter
  e2e_wait_for "Válassza ki a hozzárendelt szögfügvényt:"
  e2e_keys 1 Enter
  e2e_wait_for "Mennyi az X a(z) 0-n együtthatója:"
  e2e_keys 0 Enter
  e2e_wait_for "Válassza ki a hozzárendelt szögfügvényt: "
  e2e_keys 0 Enter
  e2e_wait_for_braille_graph
}

echo "the sine plot in braille cells"
plot_sine
graph=$(e2e_screen)
! grep -qaF $'\e_G' "$E2E_DIR/sent" || fail "tmux was asked for graphics"
# The y axis reaches the top row (nothing scrolled) and the x axis crosses all 80 columns.
head -n1 <<<"$graph" | LC_ALL=C grep -q $'\xe2[\xa0-\xa3]' || fail "the top row is empty"
LC_ALL=C.UTF-8 grep -qP '^[\x{2800}-\x{28FF}]{80}$' <<<"$graph" || fail "no full-width x axis"
colours=$(e2e_screen_colours)
grep -qF $'\e[36m' <<<"$colours" || fail "the axes are not cyan"
grep -qF $'\e[97m' <<<"$colours" || fail "the curve is not white"

echo "a resize redraws the same picture"
e2e_keys -R # wipes the pane's screen: only a redraw brings the picture back
[ "$(e2e_braille_lines)" -eq 0 ] || fail "the pane was not wiped"
e2e_tmux resize-window -t fg -x 50 -y 14
sleep 0.3
e2e_tmux resize-window -t fg -x 80 -y 24
for _ in $(seq "$E2E_TRIES"); do
  [ "$(e2e_screen)" = "$graph" ] && break
  sleep 0.05
done
[ "$(e2e_screen)" = "$graph" ] || fail "the picture differs after the resize"

echo "a key closes the graph and ends the program with 0"
e2e_keys x
e2e_expect_exit 0
e2e_check_sane
[ "$(e2e_braille_lines)" -eq 0 ] || fail "the picture is still shown"

echo "a terminal that is asked: its reply chooses cells and is no key"
# tmux answers the device attributes itself, without sixel, and ignores the kitty query.
plot_sine -u TMUX TERM=xterm-256color
grep -qaF $'\e_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\e\\\e[c' "$E2E_DIR/sent" || fail "no query sent"
sleep 0.5
[ "$(e2e_braille_lines)" -ge 20 ] || fail "the graph closed without a key"
[ ! -s "$E2E_DIR/rc" ] || fail "the program ended without a key"
e2e_keys x
e2e_expect_exit 0
e2e_check_sane
e2e_tmux kill-server
echo "ok"
