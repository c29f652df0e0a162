#!/usr/bin/env bash
# xterm as a VT340 (sixel) on an Xvfb of its own: the typical session typed through the X server,
# the graph on the screen pixel for pixel the picture in memory, then a key ends it with 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/emulator.sh"

command -v xterm >/dev/null || fail "xterm is not installed"
xvfb_start 1280x1024x24
echo "xterm -ti vt340: sixel"
emu_x11_typical xterm -ti vt340 -geometry 100x45+0+0 -fa '' -fn fixed -xrm 'XTerm*allowWindowOps: true' -e
echo "ok"
