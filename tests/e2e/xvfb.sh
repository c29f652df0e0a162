# Helpers for the end-to-end runs with a display server: an Xvfb of their own on a free display
# number, whose screen is a file (XWD) that the pixels are read from. Source after lib.sh.
#   xvfb_start [WxHxD]; xvfb_wait_window; xvfb_pixels "x,y ..."; xvfb_key KEY

XVFB_PID=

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
xvfb_pixels() {
  python3 - "$XVFB_SCREEN" "$WIN_X" "$WIN_Y" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
offset, bytes_per_line, bits = h[0] + h[19] * 12, h[12], h[11]
assert bits == 32 and h[6] == 0, "expects a 32-bit little-endian screen"
ox, oy = int(sys.argv[2]), int(sys.argv[3])
for point in sys.argv[4:]:
    x, y = (int(v) for v in point.split(","))
    i = offset + (oy + y) * bytes_per_line + (ox + x) * 4
    print("%02X%02X%02X" % (data[i + 2], data[i + 1], data[i]))
PY
}

# Counts the window's pixels of one colour (RRGGBB) over a w x h area at the window's origin.
xvfb_count() {
  python3 - "$XVFB_SCREEN" "$WIN_X" "$WIN_Y" "$1" "$2" "$3" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
offset, bytes_per_line = h[0] + h[19] * 12, h[12]
ox, oy, colour, w, hh = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
want = bytes.fromhex(colour)[::-1]
count = 0
for y in range(oy, oy + hh):
    row = data[offset + y * bytes_per_line + ox * 4: offset + y * bytes_per_line + (ox + w) * 4]
    count += sum(1 for x in range(w) if row[x * 4: x * 4 + 3] == want)
print(count)
PY
}

# A key typed into the program's window (focused first, as a user's click would).
xvfb_key() {
  xvfb_xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xvfb_xdotool windowfocus "$WINDOW"
  xvfb_xdotool key "$1"
}
