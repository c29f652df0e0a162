#!/usr/bin/env bash
# No graphics: the questions are asked as usual, then the graphics library's message stands under
# the last answer and the program ends with 1, the terminal sane and the message still readable.
source "$(dirname "$0")/lib.sh"

readonly MESSAGE="BGI Error: Graphics not initialized (use InitGraph)"


# Answers the typical run's questions and expects the message and exit code 1.
expect_message() {
  rm -f "$E2E_DIR/rc" "$E2E_DIR/stty.after"
  e2e_start "$@"
  e2e_answer_typical
  e2e_expect_exit 1
  e2e_check_sane
  e2e_check_restored
  local screen answer
  screen=$(e2e_screen)
  # The last answer, the empty line the questions end with, then the message on its own line.
  answer=$(grep -nF "Válassza ki a hozzárendelt szögfügvényt: 0" <<<"$screen" | tail -n1 | cut -d: -f1)
  [ -n "$answer" ] || fail "the last answer is not on the screen"
  [ "$(sed -n "$((answer + 1))p" <<<"$screen")" = "" ] || fail "no empty line under the answer"
  [ "$(sed -n "$((answer + 2))p" <<<"$screen")" = "$MESSAGE" ] || fail "the message is not under the answer"
  [ "$(grep -cF "BGI Error" <<<"$screen")" = 1 ] || fail "the message is there more than once"
  e2e_tmux kill-server
}

echo "FUGGVENY_GRAPHICS=none"
expect_message FUGGVENY_GRAPHICS=none

echo "the window asked for without a display server"
expect_message -u DISPLAY -u WAYLAND_DISPLAY FUGGVENY_GRAPHICS=window

echo "the window asked for on a display server that does not answer"
expect_message -u WAYLAND_DISPLAY DISPLAY=:64999 FUGGVENY_GRAPHICS=window
echo "ok"
