#!/usr/bin/env bash
# A HiDPI Wayland desktop: weston (headless, its own CPU renderer) on an output of 1600 x 1200
# pixels at scale 2, so 800 x 600 units. A window sized in pixels would not fit there, and one
# drawn at scale 1 would be enlarged by the compositor, which smooths it: the window must be
# 640 x 480 units, drawn in the output's own pixels at scale 2, every pixel as in memory.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/emulator.sh"
source "$(dirname "$0")/wayland.sh"

command -v weston >/dev/null || fail "weston is not installed"
command -v weston-screenshooter >/dev/null || fail "weston-screenshooter is not installed"
wl_user
wl_stage_program
# No panel (its clock and icons change) on a black desktop: only the window draws anything.
cat >"$E2E_DIR/weston.ini" <<INI
[shell]
panel-position=none
background-color=0xff000000
INI
chmod 644 "$E2E_DIR/weston.ini"
# --debug lets weston-screenshooter take the output's picture.
wl_background "$E2E_DIR/weston.log" weston --config="$E2E_DIR/weston.ini" \
  --backend=headless-backend.so --socket=wayland-fg --idle-time=0 --use-pixman --width=800 \
  --height=600 --scale=2 --debug
trap 'wl_stop; e2e_cleanup' EXIT
wl_wait_socket "$E2E_DIR/weston.log"

# The screenshooter writes a PNG of the output, named by the time, in its working folder.
mkdir -p "$E2E_DIR/shots"
chown "$WL_UID:$WL_GID" "$E2E_DIR/shots"
shoot() {
  rm -f "$E2E_DIR"/shots/*.png
  wl_run env -C "$E2E_DIR/shots" weston-screenshooter >/dev/null 2>&1 || true
  cp "$E2E_DIR"/shots/*.png "$1" 2>/dev/null || : >"$1"
}

echo "the window at output scale 2: 640 x 480 units, the picture at scale 2 in the output's pixels"
e2e_start -u DISPLAY WAYLAND_DISPLAY="$WL_DISPLAY" FUGGVENY_GRAPHICS=window
e2e_answer_typical
# Placed where the shell chooses: the picture is found by its axes.
emu_wait_picture shoot --mode 640x480
[ ! -s "$E2E_DIR/rc" ] || fail "the program ended before a key: $(cat "$E2E_DIR/rc")"
# This weston has no seat, so the window has no keys: the key comes from the terminal.
e2e_keys x
e2e_expect_exit 0
e2e_check_sane
echo "ok"
