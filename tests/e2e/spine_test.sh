#!/usr/bin/env bash
# The questions on a real terminal: each way the run can end, with the terminal left sane.
source "$(dirname "$0")/lib.sh"


restart() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "$E2E_DIR/rc" "$E2E_DIR/stty.after"
  e2e_start FUGGVENY_GRAPHICS=none "$@"
  e2e_to_questions
}

echo "degree above 3 ends with 0"
restart
e2e_keys 4 Enter
e2e_expect_exit 0
e2e_check_sane
e2e_screen | grep -qF "Hányadfokú a függvény?: 4" || fail "the answer is gone"

echo "a malformed number ends with run-time error 106, readable after the end"
restart
e2e_keys 7x Enter
e2e_expect_exit 106
e2e_check_sane
e2e_screen | grep -qE "^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.$" || fail "no error line"

echo "ctrl-c ends with 255"
restart
e2e_keys 12 C-c
e2e_expect_exit 255
e2e_check_sane
e2e_screen | grep -qF "Hányadfokú a függvény?: 12^C" || fail "no ^C"

echo "every question in order, accented texts shown as UTF-8"
restart
e2e_keys 0 Enter
e2e_wait_for "Mennyi az X a(z) 0-n együtthatója:"
e2e_keys 5 Enter
e2e_wait_for "Válassza ki a hozzárendelt szögfügvényt:"
e2e_screen | grep -qF "0. Nincs szögfüggvény" || fail "kind list missing"
e2e_tmux kill-server
echo "ok"
