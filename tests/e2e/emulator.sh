# Helpers for the program inside a real terminal emulator whose screen only a screenshot shows
# (foot on sway; the X emulators' tests are on harness.py), and for screenshots compared with the
# picture in memory. Source after lib.sh.
#   emu_script DIR [VAR=value...]; emu_wait_raw DIR; emu_expect_exit DIR CODE; emu_compare ...

# Writes DIR/run.sh, which an emulator runs: the program with the settings given, the terminal
# modes before and after, the exit code, then it stays (so the emulator's window does too).
emu_script() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cat >"$dir/run.sh" <<RUN
echo \$\$ > "$dir/shell.pid"
stty -a > "$dir/stty.before"
env $* "$E2E_BIN"
echo \$? > "$dir/rc"
stty -a > "$dir/stty.after"
sleep 600
RUN
}

E2E_PICTURE="$(dirname "$E2E_BIN")/typical_picture"
EMU_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The program's pid, once it runs from DIR's script.
emu_pid() { [ -s "$1/shell.pid" ] && pgrep -P "$(cat "$1/shell.pid")" | head -n1; }

# Waits until the program has its terminal in raw mode: from then on typed keys wait for it in the
# terminal, so the whole session can be typed ahead, in order.
emu_wait_raw() {
  local pid
  for _ in $(seq "$E2E_TRIES"); do
    pid=$(emu_pid "$1") || true
    if [ -n "$pid" ] && stty -a -F "/proc/$pid/fd/0" 2>/dev/null | grep -qw -- -icanon; then
      EMU_PID=$pid
      return 0
    fi
    sleep 0.05
  done
  fail "the program never put its terminal in raw mode"
}

emu_expect_exit() {
  local dir=$1 want=$2
  for _ in $(seq "$E2E_TRIES"); do
    [ -s "$dir/rc" ] && [ -s "$dir/stty.after" ] && break
    sleep 0.05
  done
  [ -s "$dir/rc" ] || fail "the program did not end"
  [ "$(cat "$dir/rc")" = "$want" ] || fail "exit code $(cat "$dir/rc"), expected $want"
  # The first line holds the size, which a window manager may change meanwhile.
  diff <(tail -n +2 "$dir/stty.before") <(tail -n +2 "$dir/stty.after") >&2 ||
    fail "terminal settings changed"
}

# Takes screenshots with SHOT (a command writing the file given) until the graph on them is the
# picture in memory (compare_picture.py's options follow), or fails after about 10 s.
emu_wait_picture() {
  local shot=$1
  shift
  local out
  for _ in $(seq 20); do
    "$shot" "$E2E_DIR/shot"
    if out=$(python3 "$EMU_HERE/compare_picture.py" "$E2E_DIR/shot" \
               "$E2E_PICTURE" "$@"); then
      echo "  $out"
      return 0
    fi
    sleep 0.5
  done
  cp "$E2E_DIR/shot" "/tmp/fuggveny-e2e-failed-$(basename "$0" .sh).shot" 2>/dev/null || true
  fail "the screen never showed the picture: $out"
}

# The Xvfb screen file as it is now (xvfb.sh), for emu_wait_picture.
emu_xvfb_shot() { cp "$XVFB_SCREEN" "$1"; }
