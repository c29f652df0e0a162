# Helpers for the end-to-end runs with a display server: an Xvfb of their own on a free display
# number, whose screen is a file (XWD) that the pixels are read from. Source after lib.sh.
#   xvfb_start [WxHxD]; xvfb_wait_window; xvfb_pixels "x,y ..."; xvfb_key KEY

XVFB_PID=
XVFB_HARNESS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/harness.py"

xvfb_stop() {
  if [ -n "$XVFB_PID" ]; then
    if e2e_ours "$XVFB_PID"; then kill "$XVFB_PID" 2>/dev/null || true; fi
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

xvfb_start() {  # [WxHxD [more Xvfb arguments]]
  local screen=${1:-1024x768x24}
  [ $# -gt 0 ] && shift
  command -v Xvfb >/dev/null || fail "Xvfb is not installed"
  command -v xdotool >/dev/null || fail "xdotool is not installed"
  mkdir -p "$E2E_DIR/fb"
  # The number a server before this one wrote must not be read as this one's: the redirection
  # below truncates the file only once the background job runs.
  rm -f "$E2E_DIR/display"
  # -displayfd: Xvfb itself takes a free number and writes it once it accepts clients.
  # -noreset: by default the server resets when its last client leaves, and a client connecting
  # during the reset (the program's window after an xdotool poll) is dropped.
  Xvfb -displayfd 9 -noreset -screen 0 "$screen" -fbdir "$E2E_DIR/fb" -nolisten tcp "$@" \
    9>"$E2E_DIR/display" 2>"$E2E_DIR/xvfb.log" &
  XVFB_PID=$!
  trap 'xvfb_stop; e2e_cleanup' EXIT
  for _ in $(seq "$E2E_TRIES"); do
    [ -s "$E2E_DIR/display" ] && break
    sleep 0.05
  done
  [ -s "$E2E_DIR/display" ] || fail "Xvfb did not start: $(cat "$E2E_DIR/xvfb.log")"
  XVFB_DISPLAY=":$(head -n1 "$E2E_DIR/display")"
  export XVFB_SCREEN="$E2E_DIR/fb/Xvfb_screen0"
}

xvfb_xdotool() { DISPLAY=$XVFB_DISPLAY xdotool "$@"; }

# Waits (up to 5 s) for the program's window; sets WINDOW, and WIN_X, WIN_Y, WIN_W, WIN_H.
xvfb_wait_window() {
  WINDOW=
  for _ in $(seq "$E2E_TRIES"); do
    WINDOW=$(xvfb_xdotool search --name '^fuggveny$' 2>/dev/null | head -n1) || true
    [ -n "$WINDOW" ] && break
    sleep 0.05
  done
  [ -n "$WINDOW" ] || fail "no window titled fuggveny"
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xvfb_xdotool getwindowgeometry --shell "$WINDOW" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  WIN_X=$X WIN_Y=$Y WIN_W=$WIDTH WIN_H=$HEIGHT
}

xvfb_window_gone() { ! xvfb_xdotool search --name '^fuggveny$' >/dev/null 2>&1; }

# Prints the colour (RRGGBB) of each window-relative point "x,y" given.
xvfb_pixels() { python3 "$XVFB_HARNESS" pixels "$XVFB_SCREEN" "$WIN_X" "$WIN_Y" "$@"; }

# Counts the window's pixels of one colour (RRGGBB) over a w x h area at the window's origin.
xvfb_count() { python3 "$XVFB_HARNESS" count "$XVFB_SCREEN" "$WIN_X" "$WIN_Y" "$1" "$2" "$3"; }

# A key typed into the program's window (focused first, as a user's click would).
xvfb_key() {
  xvfb_xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xvfb_xdotool windowfocus "$WINDOW"
  xvfb_xdotool key "$1"
}
