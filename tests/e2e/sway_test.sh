#!/usr/bin/env bash
# Wayland without X: a headless sway (as an unprivileged user, since sway refuses root). The
# program's window is tiled to the whole output, so it gets a size of the compositor's choosing:
# the picture must show pixel for pixel at the largest whole scale, centred on black, and keys in
# the window act as on X. Then foot inside sway: sixel graphics on Wayland.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/emulator.sh"
source "$(dirname "$0")/wayland.sh"

command -v wtype >/dev/null || fail "wtype is not installed"
wl_user
wl_stage_program
sway_start 1600x1000
SWAY_SOCKET=$(cd "$WL_RUNTIME" && ls sway-ipc.*.sock | head -n1)

shoot() { wl_screenshot "$1"; }

window_on_output() {
  wl_run swaymsg -s "$WL_RUNTIME/$SWAY_SOCKET" -t get_tree 2>/dev/null | grep -q '"name": "fuggveny"'
}

window_run() {  # [VAR=value...] for the program
  e2e_start -u DISPLAY WAYLAND_DISPLAY="$WL_DISPLAY" FUGGVENY_GRAPHICS=window "$@"
  e2e_answer_typical
  for _ in $(seq "$E2E_TRIES"); do
    window_on_output && return 0
    sleep 0.05
  done
  fail "no window titled fuggveny on sway's output"
}

echo "the window, tiled to 1600 x 1000: scale 2 centred on black, as drawn in memory"
window_run
emu_wait_picture shoot --mode 640x480 --area 0,0,1600,1000 --centred
! e2e_screen | grep -qiE "error|sdl|wayland|egl|mesa" || fail "something was printed on the terminal"
[ -s "$E2E_DIR/rc" ] && fail "the program ended before a key"

echo "the output shrinks to 1000 x 700: the window is redrawn at scale 1, centred"
wl_run swaymsg -s "$WL_RUNTIME/$SWAY_SOCKET" -- output HEADLESS-1 mode --custom 1000x700 >/dev/null ||
  fail "swaymsg could not change the output"
emu_wait_picture shoot --mode 640x480 --area 0,0,1000,700 --centred

# The output becomes HiDPI while the window shows: 800 x 500 units on 1600 x 1000 pixels. The
# window is drawn again in the output's own pixels (hidpi_test.sh shows why that matters).
echo "the output changes to scale 2: the picture redrawn at scale 2 in its pixels, centred"
wl_run swaymsg -s "$WL_RUNTIME/$SWAY_SOCKET" -- output HEADLESS-1 mode --custom 1600x1000 scale 2 \
  >/dev/null || fail "swaymsg could not change the output"
emu_wait_picture shoot --mode 640x480 --area 0,0,1600,1000 --centred
wl_run swaymsg -s "$WL_RUNTIME/$SWAY_SOCKET" -- output HEADLESS-1 mode --custom 1000x700 scale 1 \
  >/dev/null || fail "swaymsg could not change the output"
emu_wait_picture shoot --mode 640x480 --area 0,0,1000,700 --centred

echo "a key in the window ends the program with 0"
wl_type x
e2e_expect_exit 0
e2e_check_sane
e2e_check_restored
for _ in $(seq "$E2E_TRIES"); do window_on_output || break; sleep 0.05; done
window_on_output && fail "the window is still there"

# With DISPLAY naming no server, the helper's X half finds none and hands the window back.
echo "Ctrl-C in the window is the break: ^C and exit 255 (DISPLAY names no server)"
window_run DISPLAY=:9999
emu_wait_picture shoot --mode 640x480 --area 0,0,1000,700 --centred
wl_type -M ctrl c -m ctrl
e2e_expect_exit 255
e2e_check_sane
e2e_screen | grep -qF "^C" || fail "no ^C on the text screen"
e2e_tmux kill-server

echo "the compositor closes the window: that counts as a key"
window_run
emu_wait_picture shoot --mode 640x480 --area 0,0,1000,700 --centred
wl_run swaymsg -s "$WL_RUNTIME/$SWAY_SOCKET" '[title="^fuggveny$"]' kill >/dev/null ||
  fail "swaymsg could not close the window"
e2e_expect_exit 0
e2e_check_sane
e2e_tmux kill-server

echo "foot on sway: the graph in sixel, as drawn in memory"
command -v foot >/dev/null || fail "foot is not installed"
emu_script "$WL_HOME/foot" FUGGVENY_GRAPHICS=terminal
chown -R "$WL_UID:$WL_GID" "$WL_HOME/foot"
wl_background "$E2E_DIR/foot.log" foot --override=pad=0x0 sh "$WL_HOME/foot/run.sh"
foot_pid=${WL_PIDS[-1]}
emu_wait_raw "$WL_HOME/foot"
wl_type -k Return 1 -k Return 1 -k Return 1 -k Return 0 -k Return 0 -k Return
emu_wait_picture shoot
wl_type x
emu_expect_exit "$WL_HOME/foot" 0
# Its window would share the output with the next one.
if e2e_ours "$foot_pid"; then kill "$foot_pid" || true; fi

echo "the compositor goes away while the window shows: 1, a message and a sane terminal"
window_run
emu_wait_picture shoot --mode 640x480 --area 0,0,1000,700 --centred
wl_stop
e2e_expect_exit 1
e2e_check_sane
e2e_check_restored
e2e_screen | grep -qF "Graphics window lost: fuggveny-window ended with status 1" ||
  fail "no word of the lost window"
echo "ok"
