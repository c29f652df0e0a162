#!/usr/bin/env bash
# Every way the program ends, on a real terminal: the exit code, the terminal modes as before,
# the cursor visible, no colours left over, and the last screen still readable above the prompt.
source "$(dirname "$0")/lib.sh"

restart() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "$E2E_DIR/rc" "$E2E_DIR/stty.after"
  e2e_start "$@"
}

expect_end() {
  local code=$1 text=$2
  e2e_expect_exit "$code"
  e2e_check_sane
  e2e_check_restored
  e2e_screen | grep -qF -- "$text" || fail "last screen lost: $text"
}

echo "Vége ends with 0 on the cleared screen"
restart FUGGVENY_GRAPHICS=none
e2e_wait_for "Vége"
e2e_keys End Enter
expect_end 0 "AFTER-RUN"

echo "a degree above 3 ends with 0"
restart FUGGVENY_GRAPHICS=none
e2e_to_questions
e2e_keys 4 Enter
expect_end 0 "Hányadfokú a függvény?: 4"

echo "a malformed number ends with 106"
restart FUGGVENY_GRAPHICS=none
e2e_to_questions
e2e_keys 1 Enter 7x Enter
expect_end 106 "Runtime error 106 at "
e2e_screen | grep -qE "^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.$" || fail "error line malformed"

echo "no graphics screen ends with 1 and the message under the last answer"
restart FUGGVENY_GRAPHICS=none
e2e_to_questions
e2e_keys 0 Enter 5 Enter 0 Enter
expect_end 1 "BGI Error: Graphics not initialized (use InitGraph)"
e2e_screen | grep -B2 -F "BGI Error" | grep -qF "szögfügvényt: 0" || fail "message not under the answer"

echo "the end after the graph (in the terminal) is 0"
restart FUGGVENY_GRAPHICS=terminal
e2e_to_questions
e2e_keys 0 Enter 5 Enter 0 Enter
sleep 0.5
e2e_keys q
expect_end 0 "AFTER-RUN"

echo "ctrl-c ends with 255"
restart FUGGVENY_GRAPHICS=none
e2e_to_questions
e2e_keys 3 C-c
expect_end 255 "Hányadfokú a függvény?: 3^C"

# Signals from outside: those the program handles end it with 128+N; those whose default action
# ends a process (a crash among them) give the terminal back first and still end by that action,
# so the status says which signal it was. No core files from these.
ulimit -S -c 0
for signal in TERM:143 HUP:129 INT:130 SEGV:139 BUS:135 FPE:136 ILL:132 ABRT:134 USR1:138 \
              USR2:140 ALRM:142 PIPE:141; do
  echo "SIG${signal%%:*} from outside ends with ${signal##*:}"
  restart FUGGVENY_GRAPHICS=none
  e2e_to_questions
  e2e_keys 12
  e2e_wait_for "Hányadfokú a függvény?: 12"
  kill -s "${signal%%:*}" "$(e2e_pid)"
  expect_end "${signal##*:}" "Hányadfokú a függvény?: 12"
done

for term in xterm-256color screen-256color tmux-256color linux; do
  echo "TERM=$term works"
  restart FUGGVENY_GRAPHICS=none TERM=$term
  e2e_to_questions
  e2e_keys 5 Enter
  expect_end 0 "Hányadfokú a függvény?: 5"
done

for term in dumb:TERM=dumb unset:"TERM is not set" empty:"TERM is empty"; do
  echo "TERM ${term%%:*} ends with 2 and one line saying so"
  case ${term%%:*} in
    unset) restart -u TERM ;;
    empty) restart TERM= ;;
    *) restart TERM="${term%%:*}" ;;
  esac
  e2e_expect_exit 2
  e2e_check_sane
  [ "$(e2e_screen | grep -c .)" = 2 ] || fail "more than the one line (and AFTER-RUN)"
  e2e_screen | grep -qF "cannot place the cursor (${term#*:})" || fail "no message"
done

echo "standard input not a terminal ends with 2 and one line on stderr"
set +e
err=$(echo 1 | "$E2E_BIN" 2>&1 >/dev/null)
code=$?
set -e
[ "$code" = 2 ] || fail "exit code $code"
[ "$(wc -l <<<"$err")" = 1 ] || fail "stderr: $err"
echo ok
