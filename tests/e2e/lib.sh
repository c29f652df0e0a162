# Shared helpers for the bash end-to-end tests (the Python ones have harness.py): the real binary
# in a tmux pane of its own server.
# Source it, then: e2e_start [env...]; e2e_keys ...; e2e_wait_for TEXT; e2e_wait_exit; e2e_check_sane.
set -euo pipefail

E2E_BIN=${1:?usage: $0 path/to/fuggveny}
E2E_BIN=$(readlink -f "$E2E_BIN")
E2E_DIR=$(mktemp -d)
E2E_SOCKET="fg-e2e-$$-$RANDOM"
E2E_COLUMNS=${E2E_COLUMNS:-80}
E2E_ROWS=${E2E_ROWS:-25}

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

# Logs of the programs a test started besides ours (a compositor, a terminal emulator): a
# failure shows their end, since what went wrong is often theirs.
E2E_LOGS=()
e2e_log() { E2E_LOGS+=("$1"); }

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  e2e_tmux capture-pane -p -t fg >&2 || true
  local log
  for log in "${E2E_LOGS[@]}"; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log"):" >&2
    tail -n 30 "$log" >&2
  done
  exit 1
}

# Starts the program in a fresh pane; extra arguments are VAR=value settings for it. The pane
# records the terminal settings before and after, and the exit code. E2E_WRAP is a command the
# program runs under (another user's rights, say).
e2e_start() {
  local envs="$*"
  # Each run on a server of its own: a server just killed may still be going away, and a new
  # session on its socket would go down with it.
  e2e_tmux kill-server 2>/dev/null || true
  E2E_RUN=$((${E2E_RUN:-0} + 1))
  E2E_SOCKET="fg-e2e-$$-$E2E_RUN"
  rm -f "$E2E_DIR/rc" "$E2E_DIR/stty.after"
  cat > "$E2E_DIR/run.sh" <<RUN
stty -a > "$E2E_DIR/stty.before"
${E2E_WRAP:-} env $envs "$E2E_BIN"
echo \$? > "$E2E_DIR/rc"
stty -a > "$E2E_DIR/stty.after"
echo AFTER-RUN
sleep 600
RUN
  e2e_tmux new-session -d -s fg -x "$E2E_COLUMNS" -y "$E2E_ROWS" "bash $E2E_DIR/run.sh"
}

# Whether a pid started in the background is still our child. Bash reaps an ended one by itself,
# and its number may since belong to another test's process, which must not be signalled.
e2e_ours() { [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" = "$$" ]; }

e2e_keys() { e2e_tmux send-keys -t fg "$@"; }
e2e_screen() { e2e_tmux capture-pane -p -t fg; }
e2e_screen_colours() { e2e_tmux capture-pane -p -e -t fg; }

# How many 50 ms tries a wait makes: generous, since CI may run many of these on two cores.
E2E_TRIES=${E2E_TRIES:-300}

# Waits until the pane shows TEXT.
e2e_wait_for() {
  local text=$1
  for _ in $(seq "$E2E_TRIES"); do
    e2e_screen | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  fail "never saw: $text"
}

# Waits for the program to end and prints its exit code.
e2e_wait_exit() {
  for _ in $(seq "$E2E_TRIES"); do
    if [ -s "$E2E_DIR/rc" ] && [ -s "$E2E_DIR/stty.after" ]; then
      cat "$E2E_DIR/rc"
      return 0
    fi
    sleep 0.05
  done
  fail "the program did not end"
}

e2e_expect_exit() {
  local want=$1 got
  got=$(e2e_wait_exit)
  [ "$got" = "$want" ] || fail "exit code $got, expected $want"
}

# The terminal modes are as they were before the run.
e2e_check_sane() {
  diff "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" >&2 || fail "terminal settings changed"
}

# After the end: the cursor is visible and the shell's next line has no colours left over.
e2e_check_restored() {
  for _ in $(seq 40); do
    e2e_screen | grep -q AFTER-RUN && break
    sleep 0.05
  done
  [ "$(e2e_tmux display -p -t fg '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
  # capture-pane itself puts default-colour resets at a line's start; anything else is ours.
  e2e_screen_colours | grep AFTER-RUN | sed -E 's/\x1b\[(0|39|49)?m//g' | grep -q $'\e\[' &&
    fail "colours left on"
  return 0
}

# From the start to the degree question, through the main menu's first item.
e2e_to_questions() {
  for _ in $(seq "$E2E_TRIES"); do
    local s
    s=$(e2e_screen)
    if grep -qF "Főmenü" <<<"$s"; then e2e_keys Enter; fi
    grep -qF "Hányadfokú a függvény?:" <<<"$s" && return 0
    sleep 0.05
  done
  fail "the degree question never came"
}

# The typical run's answers: x to the 1st with coefficient 1 as a sine, the constant 0 plain.
e2e_answer_typical() {
  e2e_to_questions
  e2e_keys 1 Enter
  e2e_wait_for "Mennyi az X a(z) 1-n együtthatója:"
  e2e_keys 1 Enter 1 Enter
  e2e_wait_for "Mennyi az X a(z) 0-n együtthatója:"
  e2e_keys 0 Enter 0 Enter
}

# The pid of the program itself (in the pane's session, under its shell or shells).
e2e_pid() {
  local pane_pid pid
  pane_pid=$(e2e_tmux display -p -t fg '#{pane_pid}')
  for _ in $(seq "$E2E_TRIES"); do
    pid=$(pgrep -s "$(ps -o sid= -p "$pane_pid" | tr -d ' ')" -f "^$E2E_BIN" | head -n1)
    [ -n "$pid" ] && break
    sleep 0.05
  done
  echo "$pid"
}

# How many rows of the pane hold braille cells (U+2800-U+28FF: bytes E2 A0-A3 xx).
e2e_braille_lines() { e2e_screen | LC_ALL=C grep -c $'\xe2[\xa0-\xa3]' || true; }

# Waits until the braille graph fills the pane.
e2e_wait_for_braille_graph() {
  for _ in $(seq "$E2E_TRIES"); do
    [ "$(e2e_braille_lines)" -ge 20 ] && return 0
    sleep 0.05
  done
  fail "${1:-no braille graph}"
}
