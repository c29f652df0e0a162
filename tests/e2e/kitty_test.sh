#!/usr/bin/env bash
# kitty (kitty graphics) on an Xvfb of its own: the typical session typed through the X server, the
# graph on the screen pixel for pixel the picture in memory, then a key ends it with 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/emulator.sh"

command -v kitty >/dev/null || fail "kitty is not installed"
xvfb_start 1280x1024x24
echo "kitty: kitty graphics"
# Its own settings only, and no GPU: Mesa's software renderer under Xvfb.
LIBGL_ALWAYS_SOFTWARE=1 emu_x11_typical kitty --config NONE -o initial_window_width=100c \
  -o initial_window_height=40c -o remember_window_size=no -o window_padding_width=0
echo "ok"
