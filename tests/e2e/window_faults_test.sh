#!/usr/bin/env bash
# The window helper's faults never reach the program: a display server that accepts but never
# answers, one that stops while the window shows, a window destroyed by another client, a helper
# that is cut short, hangs or crashes, and a compositor without a seat. In auto the graph then
# shows in the terminal if no window was shown yet; asked for a window it ends with 1 and a
# message; always within a few seconds and with the terminal sane.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/wayland.sh"

readonly MESSAGE="BGI Error: Graphics not initialized (use InitGraph)"

# The typical run's answers, then: the seconds from the last Enter to what is expected.
since() { echo $(($(date +%s%N) / 1000000 - $1)); }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# auto: the graph in the terminal within 4 s of the last Enter, a key ends it with 0.
expect_terminal_graph() {
  e2e_start "$@" FUGGVENY_GRAPHICS=auto
  e2e_answer_typical
  local start
  start=$(now_ms)
  e2e_wait_for_braille_graph "no graph in the terminal"
  [ "$(since "$start")" -lt 4000 ] || fail "the fallback took $(since "$start") ms"
  echo "  the terminal's graph after $(since "$start") ms"
  e2e_keys x
  e2e_expect_exit 0
  e2e_check_sane
  e2e_check_restored
  e2e_tmux kill-server
}

# window: the graphics library's message and 1 within 4 s of the last Enter.
expect_no_window() {
  e2e_start "$@" FUGGVENY_GRAPHICS=window
  e2e_answer_typical
  local start
  start=$(now_ms)
  e2e_expect_exit 1
  [ "$(since "$start")" -lt 4000 ] || fail "the end took $(since "$start") ms"
  e2e_check_sane
  e2e_check_restored
  e2e_screen | grep -qxF "$MESSAGE" || fail "no message"
  e2e_tmux kill-server
}

# A window that shows, then: something happens to it (the command given), then the end.
window_then() {  # WANT_EXIT TEXT COMMAND...
  local want=$1 text=$2
  shift 2
  # The last run's window goes when the server has seen its helper end (a stopped server only
  # after it goes on): until then a search could find that one.
  for _ in $(seq "$E2E_TRIES"); do
    xvfb_window_gone && break
    sleep 0.05
  done
  xvfb_window_gone || fail "the last run's window is still there"
  e2e_start DISPLAY="$XVFB_DISPLAY" FUGGVENY_GRAPHICS=window
  e2e_answer_typical
  xvfb_wait_window
  # Shown: the x axis's left end is drawn.
  for _ in $(seq "$E2E_TRIES"); do
    [ "$(xvfb_pixels 0,239)" = 00AAAA ] && break
    sleep 0.05
  done
  [ "$(xvfb_pixels 0,239)" = 00AAAA ] || fail "the window never showed the graph"
  "$@"
  local start
  start=$(now_ms)
  e2e_expect_exit "$want"
  [ "$(since "$start")" -lt 4000 ] || fail "the end took $(since "$start") ms"
  e2e_check_sane
  e2e_check_restored
  [ -z "$text" ] || e2e_screen | grep -qF "$text" || fail "no '$text' on the screen"
  e2e_tmux kill-server
}

# A copy of the program with a helper of the test's making beside it.
with_helper() {  # DIR: prepares DIR/fuggveny; the helper is the caller's to write
  mkdir -p "$1"
  cp "$E2E_BIN" "$1/fuggveny"
}

xvfb_start 1024x768x24
real_bin=$E2E_BIN

echo "a silent X socket (accepts, never answers)"
mkdir -p /tmp/.X11-unix
# The first free display number from a random start, taken as an X server takes it: its lock
# file (which keeps other servers off it), then its socket.
python3 -c '
import os, random, socket, sys, time
s = socket.socket(socket.AF_UNIX)
start = random.randrange(600, 900)
for n in range(start, start + 100):
    try:
        fd = os.open("/tmp/.X%d-lock" % n, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
    except OSError:
        continue
    os.write(fd, b"%10d\n" % os.getpid())
    os.close(fd)
    try:
        s.bind("/tmp/.X11-unix/X%d" % n)
        break
    except OSError:
        os.remove("/tmp/.X%d-lock" % n)
s.listen(8)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(n))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
time.sleep(300)' "$E2E_DIR/silent.ready" &
silent=$!
silent_gone() {
  if e2e_ours "$silent"; then kill "$silent" 2>/dev/null || true; fi
  if [ -s "$E2E_DIR/silent.ready" ]; then
    rm -f "/tmp/.X11-unix/X$(cat "$E2E_DIR/silent.ready")" "/tmp/.X$(cat "$E2E_DIR/silent.ready")-lock"
  fi
}
trap 'silent_gone; wl_stop; xvfb_stop; e2e_cleanup' EXIT
for _ in $(seq "$E2E_TRIES"); do [ -s "$E2E_DIR/silent.ready" ] && break; sleep 0.05; done
n=$(cat "$E2E_DIR/silent.ready")
expect_terminal_graph -u WAYLAND_DISPLAY DISPLAY=":$n"
expect_no_window -u WAYLAND_DISPLAY DISPLAY=":$n"
silent_gone

echo "a stopped X server"
kill -STOP "$XVFB_PID"
expect_terminal_graph -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY"
expect_no_window -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY"
kill -CONT "$XVFB_PID"

echo "the X server stops while the window shows: a key in the terminal still ends it"
stop_and_key() {
  kill -STOP "$XVFB_PID"
  e2e_keys x
}
window_then 0 "" stop_and_key
kill -CONT "$XVFB_PID"

echo "another client destroys the window: that is the window closed, a key"
close_window() { xvfb_xdotool windowclose "$WINDOW"; }  # this run's window, known only then
window_then 0 "" close_window

echo "the helper crashes while the window shows: 1 and a message"
crash_helper() { pkill -SEGV -P "$(e2e_pid)" -x fuggveny-window; }
window_then 1 "Graphics window lost: fuggveny-window was ended by signal 11" crash_helper

echo "a helper cut short"
with_helper "$E2E_DIR/cut"
head -c 4096 "$(dirname "$real_bin")/fuggveny-window" >"$E2E_DIR/cut/fuggveny-window"
chmod 755 "$E2E_DIR/cut/fuggveny-window"
E2E_BIN="$E2E_DIR/cut/fuggveny"
expect_terminal_graph -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY"
expect_no_window -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY"

echo "the helper's X half cut short"
with_helper "$E2E_DIR/cut-x11"
cp "$(dirname "$real_bin")/fuggveny-window" "$E2E_DIR/cut-x11/"
head -c 4096 "$(dirname "$real_bin")/fuggveny-window-x11" >"$E2E_DIR/cut-x11/fuggveny-window-x11"
chmod 755 "$E2E_DIR/cut-x11/fuggveny-window-x11"
E2E_BIN="$E2E_DIR/cut-x11/fuggveny"
expect_terminal_graph -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY"

echo "a helper that never answers"
with_helper "$E2E_DIR/hang"
printf '#!/bin/sh\nexec sleep 600\n' >"$E2E_DIR/hang/fuggveny-window"
chmod 755 "$E2E_DIR/hang/fuggveny-window"
E2E_BIN="$E2E_DIR/hang/fuggveny"
expect_terminal_graph -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY"
pgrep -f "$E2E_DIR/hang/fuggveny-window" >/dev/null && fail "the hanging helper was left running"

echo "no helper at all"
with_helper "$E2E_DIR/none"
E2E_BIN="$E2E_DIR/none/fuggveny"
expect_terminal_graph -u WAYLAND_DISPLAY DISPLAY="$XVFB_DISPLAY"
E2E_BIN=$real_bin

echo "a compositor without a seat (weston, headless): the window, keys from the terminal"
command -v weston >/dev/null || fail "weston is not installed"
wl_user
wl_stage_program
wl_background "$E2E_DIR/weston.log" weston --backend=headless-backend.so --socket=wayland-fg \
  --idle-time=0
wl_wait_socket "$E2E_DIR/weston.log"
e2e_start -u DISPLAY WAYLAND_DISPLAY="$WL_DISPLAY" FUGGVENY_GRAPHICS=auto
e2e_answer_typical
# The window is invisible to the test: its helper runs, and the terminal's graph never comes.
helper_runs() { pgrep -P "$(e2e_pid)" -x fuggveny-window >/dev/null; }
for _ in $(seq "$E2E_TRIES"); do
  helper_runs && break
  sleep 0.05
done
helper_runs || fail "no window helper runs"
sleep 0.5
[ "$(e2e_braille_lines)" -eq 0 ] || fail "the graph went to the terminal"
[ ! -s "$E2E_DIR/rc" ] || fail "the program ended: $(cat "$E2E_DIR/rc")"
helper_runs || fail "the window helper ended"
e2e_keys x
e2e_expect_exit 0
e2e_check_sane
e2e_check_restored
echo "ok"
