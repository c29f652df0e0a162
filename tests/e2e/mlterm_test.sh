#!/usr/bin/env bash
# mlterm (sixel) on an Xvfb of its own: the typical session typed through the X server, the graph
# on the screen pixel for pixel the picture in memory, then a key ends it with 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/emulator.sh"

command -v mlterm >/dev/null || fail "mlterm is not installed"
xvfb_start 1280x1024x24
echo "mlterm: sixel"
emu_x11_typical mlterm --geometry=100x40+0+0 -e
echo "ok"
