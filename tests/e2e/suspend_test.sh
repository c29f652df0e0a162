#!/usr/bin/env bash
# Ctrl-Z suspends at every stage, as in any terminal program started from a shell with job
# control: the terminal is given back sane, the shell reports the stop, and `fg` brings the
# stage back where it was. Without a shell that could continue it, Ctrl-Z changes nothing.
source "$(dirname "$0")/lib.sh"
export E2E_JOB_SHELL=1

wait_state() {
  local pid=$1 want=$2
  for _ in $(seq "$E2E_TRIES"); do
    [ "$(ps -o stat= -p "$pid" | cut -c1)" = "$want" ] && return 0
    sleep 0.05
  done
  fail "state of $pid is not $want"
}

# Stops the job with KEYS (Ctrl-Z, or a signal sent by the caller), checks what the shell and
# the user get meanwhile, then continues with fg until TEXT is back.
stopped_then_fg() {
  local text=$1 pid=$2
  wait_state "$pid" T
  e2e_wait_for "Stopped"
  [ "$(e2e_tmux display -p -t fg '#{cursor_flag}')" = 1 ] || fail "cursor hidden while stopped"
  # The shell reads a line normally: its echo shows the terminal is not left raw.
  e2e_keys "echo sa""ne" Enter
  e2e_wait_for "sane"
  e2e_tmux send-keys -t fg -R \; clear-history
  e2e_keys fg Enter
  wait_state "$pid" S
  e2e_wait_for "$text"
}

echo "ctrl-z in the main menu"
e2e_start FUGGVENY_GRAPHICS=none
e2e_wait_for "Vége"
pid=$(e2e_pid)
e2e_keys C-z
stopped_then_fg "Függvényábrázolás" "$pid"
# The menu hides the cursor; the stop showed it, the continue hides it again.
for _ in $(seq "$E2E_TRIES"); do
  [ "$(e2e_tmux display -p -t fg '#{cursor_flag}')" = 0 ] && break
  sleep 0.05
done
[ "$(e2e_tmux display -p -t fg '#{cursor_flag}')" = 0 ] || fail "cursor left visible after fg"
e2e_keys End Enter
e2e_expect_exit 0
e2e_check_sane

echo "SIGTSTP from outside stops the job the same way"
e2e_start FUGGVENY_GRAPHICS=none
e2e_wait_for "Vége"
pid=$(e2e_pid)
kill -s TSTP "$pid"
stopped_then_fg "Függvényábrázolás" "$pid"
e2e_keys End Enter
e2e_expect_exit 0
e2e_check_sane

echo "ctrl-z at a question keeps what was typed"
e2e_start FUGGVENY_GRAPHICS=none
e2e_to_questions
e2e_keys 1
e2e_wait_for "Hányadfokú a függvény?: 1"
pid=$(e2e_pid)
e2e_keys C-z
stopped_then_fg "Hányadfokú a függvény?: 1" "$pid"
e2e_keys 4 Enter  # the answer goes on: 14, above 3, ends
e2e_expect_exit 0
e2e_screen | grep -qF "Hányadfokú a függvény?: 14" || fail "the answer did not go on"
e2e_check_sane

echo "ctrl-z in the graph (terminal cells)"
e2e_start FUGGVENY_GRAPHICS=terminal
e2e_to_questions
e2e_keys 0 Enter 5 Enter 0 Enter
e2e_wait_for_braille_graph
pid=$(e2e_pid)
e2e_keys C-z
wait_state "$pid" T
e2e_wait_for "Stopped"
e2e_tmux send-keys -t fg -R \; clear-history
e2e_keys fg Enter
e2e_wait_for_braille_graph
e2e_keys q
e2e_expect_exit 0
e2e_check_sane
e2e_check_restored

echo "without job control ctrl-z is dropped and the program goes on"
unset E2E_JOB_SHELL
e2e_start FUGGVENY_GRAPHICS=none
e2e_wait_for "Vége"
pid=$(e2e_pid)
e2e_keys C-z
sleep 0.3
[ "$(ps -o stat= -p "$pid" | cut -c1)" != T ] || fail "stopped with no shell to continue it"
e2e_wait_for "Függvényábrázolás"
e2e_keys End Enter
e2e_expect_exit 0
e2e_check_sane
echo ok
