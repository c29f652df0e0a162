#!/usr/bin/env bash
# The graph in a desktop window: the real binary in tmux, its window on an Xvfb of its own. The
# window's pixels are checked, then a key in the window (and, in a second run, a key in the
# terminal) ends the program with 0 and a sane terminal.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/emulator.sh"

readonly CYAN=00AAAA WHITE=FFFFFF BLACK=000000


# The typical run in a window.
typical_run() {
  rm -f "$E2E_DIR/rc" "$E2E_DIR/stty.after"
  e2e_start DISPLAY="$XVFB_DISPLAY" FUGGVENY_GRAPHICS=window
  e2e_answer_typical
  xvfb_wait_window
}

# Waits (up to 5 s) until the window shows the whole curve: 628 points at the scale given.
wait_for_picture() {
  local scale=${1:-1} want
  want=$((628 * scale * scale))
  for _ in $(seq "$E2E_TRIES"); do
    [ "$(xvfb_count "$WHITE" $((640 * scale)) $((480 * scale)))" = "$want" ] && return 0
    sleep 0.05
  done
  fail "the window never showed the $want curve pixels"
}

check() {  # check NAME COLOUR x,y ...
  local name=$1 colour=$2
  shift 2
  local got
  got=$(xvfb_pixels "$@" | sort -u)
  [ "$got" = "$colour" ] || fail "$name: expected $colour at $*, got $(xvfb_pixels "$@" | tr '\n' ' ')"
}

xvfb_start 1024x768x24

echo "the typical sine run in a 640 x 480 window"
typical_run
[ "$WIN_W x $WIN_H" = "640 x 480" ] || fail "window is $WIN_W x $WIN_H, expected 640 x 480 (scale 1)"
# Its class, as its desktop entry and its Wayland app id: a task bar names it fuggveny.
class=$(DISPLAY=$XVFB_DISPLAY xprop -id "$WINDOW" WM_CLASS)
[ "$class" = 'WM_CLASS(STRING) = "fuggveny", "fuggveny"' ] || fail "the window's class: $class"
wait_for_picture
# What a desktop reads off the window: its name in UTF-8, closing as a request, the process
# behind it (the helper, not the program), the icon.
props=$(DISPLAY=$XVFB_DISPLAY xprop -id "$WINDOW" _NET_WM_NAME WM_PROTOCOLS _NET_WM_PID)
helper=$(pgrep -P "$(e2e_pid)" -x fuggveny-window)
grep -qxF '_NET_WM_NAME(UTF8_STRING) = "fuggveny"' <<<"$props" || fail "no UTF-8 name: $props"
grep -qF 'WM_DELETE_WINDOW' <<<"$props" || fail "closing is not asked of the window: $props"
grep -qxF "_NET_WM_PID(CARDINAL) = $helper" <<<"$props" || fail "not the helper's pid $helper: $props"
has_icon() { DISPLAY=$XVFB_DISPLAY xprop -id "$WINDOW" _NET_WM_ICON | grep -qF "Icon (64 x 64)"; }
for _ in $(seq "$E2E_TRIES"); do has_icon && break; sleep 0.05; done
has_icon || fail "no 64 x 64 icon"
check "x axis" $CYAN 0,239 5,239 300,239 630,239 639,239
check "y axis" $CYAN 319,0 319,100 319,238 319,300 319,479
check "arrowheads" $CYAN 634,239 631,236 631,242 316,8 322,8
check "ticks" $CYAN 4,238 4,240 629,238 318,14 320,479
check "curve, rightward" $WHITE 319,239 320,238 349,219 419,256 519,257 628,250
check "curve, leftward" $WHITE 318,240 289,259 219,222 119,221 1,222
check "no curve in column 0 and past 628" $BLACK 0,222 0,250 629,250 635,228 639,257
check "background" $BLACK 0,0 100,100 600,400
# Nothing of X reached the terminal: it still shows the questions and nothing else.
e2e_screen | grep -qF "Válassza ki a hozzárendelt szögfügvényt: 0" || fail "the questions are gone"
! e2e_screen | grep -qiE "error|sdl|x11|dbus|wayland" || fail "something was printed on the terminal"
[ -s "$E2E_DIR/rc" ] && fail "the program ended before a key"

echo "resized to 1000 x 700 by another client: redrawn at scale 1, centred on black"
xvfb_xdotool windowmove --sync "$WINDOW" 0 0 2>/dev/null || xvfb_xdotool windowmove "$WINDOW" 0 0
xvfb_xdotool windowsize --sync "$WINDOW" 1000 700 2>/dev/null || xvfb_xdotool windowsize "$WINDOW" 1000 700
xvfb_wait_window
[ "$WIN_W x $WIN_H" = "1000 x 700" ] || fail "window is $WIN_W x $WIN_H after the resize"
emu_wait_picture emu_xvfb_shot --mode 640x480 --area "$WIN_X,$WIN_Y,1000,700" --centred
xvfb_xdotool windowsize --sync "$WINDOW" 640 480 2>/dev/null || xvfb_xdotool windowsize "$WINDOW" 640 480
xvfb_wait_window
wait_for_picture

echo "a key in the window ends the program with 0"
xvfb_key space
e2e_expect_exit 0
e2e_check_sane
e2e_check_restored
xvfb_window_gone || fail "the window is still there"
! e2e_screen | grep -qF "Válassza" || fail "the text screen did not come back empty"

echo "a key in the terminal closes the window too"
e2e_tmux kill-server
typical_run
wait_for_picture
e2e_keys x
e2e_expect_exit 0
e2e_check_sane
xvfb_window_gone || fail "the window is still there"

echo "the desktop's close button is a key: 0, the window gone"
e2e_tmux kill-server
typical_run
wait_for_picture
DISPLAY=$XVFB_DISPLAY "$(dirname "$E2E_BIN")/close_window" "$WINDOW" || fail "close_window failed"
e2e_expect_exit 0
e2e_check_sane
xvfb_window_gone || fail "the window is still there"

echo "Ctrl-C in the window is the break: ^C and exit 255"
e2e_tmux kill-server
typical_run
wait_for_picture
xvfb_key ctrl+c
e2e_expect_exit 255
e2e_check_sane
e2e_screen | grep -qF "^C" || fail "no ^C on the text screen"

echo "a desktop of 1600 x 1200 shows the screen at scale 2 (no shared memory: in pieces)"
e2e_tmux kill-server
xvfb_stop
# Without shared memory the picture goes as plain images of at most 256 KiB each: every row must
# still arrive.
xvfb_start 1600x1200x24 -extension MIT-SHM
typical_run
[ "$WIN_W x $WIN_H" = "1280 x 960" ] || fail "window is $WIN_W x $WIN_H, expected 1280 x 960"
wait_for_picture 2
check "curve pixel, doubled" $WHITE 698,438 699,438 698,439 699,439 2,444 3,445
check "axis pixel, doubled" $CYAN 0,478 1,479 1278,478 1279,479 638,0 639,959
check "beside them" $BLACK 697,437 700,440 2,440 3,443

echo "the display server going away ends the program with 1, the terminal restored"
xvfb_stop
e2e_expect_exit 1
e2e_check_sane
e2e_check_restored
e2e_screen | grep -qF "Válassza ki a hozzárendelt szögfügvényt: 0" || fail "the questions are gone"
e2e_tmux kill-server
echo "ok"
