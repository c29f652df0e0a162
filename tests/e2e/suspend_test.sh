#!/usr/bin/env bash
# Ctrl-Z suspends at every stage, as in any terminal program: the shell gets a sane terminal
# while the program is stopped, and the continue brings the stage back where it was.
source "$(dirname "$0")/lib.sh"

wait_state() {
  local pid=$1 want=$2
  for _ in $(seq "$E2E_TRIES"); do
    [ "$(ps -o stat= -p "$pid" | cut -c1)" = "$want" ] && return 0
    sleep 0.05
  done
  fail "state of $pid is not $want"
}

# Suspends with Ctrl-Z, checks the stop, clears the pane and continues until TEXT is back.
suspend_and_continue() {
  local text=$1 pid
  pid=$(e2e_pid)
  e2e_keys C-z
  wait_state "$pid" T
  stty -a <"$(e2e_tmux display -p -t fg '#{pane_tty}')" | diff "$E2E_DIR/stty.before" - >&2 ||
    fail "terminal left raw while stopped"
  [ "$(e2e_tmux display -p -t fg '#{cursor_flag}')" = 1 ] || fail "cursor hidden while stopped"
  e2e_tmux send-keys -t fg -R \; clear-history
  kill -s CONT "$pid"
  e2e_wait_for "$text"
}

echo "ctrl-z in the main menu"
e2e_start FUGGVENY_GRAPHICS=none
e2e_wait_for "Vége"
suspend_and_continue "Függvényábrázolás"
e2e_keys End Enter
e2e_expect_exit 0
e2e_check_sane

echo "ctrl-z at a question keeps what was typed"
e2e_start FUGGVENY_GRAPHICS=none
e2e_to_questions
e2e_keys 1
e2e_wait_for "Hányadfokú a függvény?: 1"
suspend_and_continue "Hányadfokú a függvény?: 1"
e2e_keys 4 Enter  # the answer goes on: 14, above 3, ends
e2e_expect_exit 0
e2e_screen | grep -qF "Hányadfokú a függvény?: 14" || fail "the answer did not go on"
e2e_check_sane

echo "ctrl-z in the graph (terminal cells)"
e2e_start FUGGVENY_GRAPHICS=terminal
e2e_to_questions
e2e_keys 0 Enter 5 Enter 0 Enter
braille_lines() { e2e_screen | LC_ALL=C grep -c $'\xe2[\xa0-\xa3]' || true; }
wait_for_graph() {
  for _ in $(seq "$E2E_TRIES"); do
    [ "$(braille_lines)" -ge 20 ] && return 0
    sleep 0.05
  done
  fail "no braille graph"
}
wait_for_graph
pid=$(e2e_pid)
e2e_keys C-z
wait_state "$pid" T
stty -a <"$(e2e_tmux display -p -t fg '#{pane_tty}')" | diff "$E2E_DIR/stty.before" - >&2 ||
  fail "terminal left raw while stopped"
e2e_tmux send-keys -t fg -R \; clear-history
[ "$(braille_lines)" -eq 0 ] || fail "the pane was not cleared"
kill -s CONT "$pid"
wait_for_graph
e2e_keys q
e2e_expect_exit 0
e2e_check_sane
e2e_check_restored
echo ok
