#!/usr/bin/env python3
"""kitty (kitty graphics) on an Xvfb of its own: the typical session typed through the X server,
the graph on the screen pixel for pixel the picture in memory, then a key ends it with 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import emulator_typical, require  # noqa: E402

require("kitty")
print("kitty: kitty graphics")
# Its own settings only, and no GPU: Mesa's software renderer under Xvfb.
emulator_typical(sys.argv[1], ["kitty", "--config", "NONE", "-o", "initial_window_width=100c",
                               "-o", "initial_window_height=40c", "-o", "remember_window_size=no",
                               "-o", "window_padding_width=0"], {"LIBGL_ALWAYS_SOFTWARE": "1"})
print("ok")
