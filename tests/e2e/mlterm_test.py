#!/usr/bin/env python3
"""mlterm (sixel) on an Xvfb of its own: the typical session typed through the X server, the graph
on the screen pixel for pixel the picture in memory, then a key ends it with 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import emulator_typical, require  # noqa: E402

require("mlterm")
print("mlterm: sixel")
emulator_typical(sys.argv[1], ["mlterm", "--geometry=100x40+0+0", "-e"])
print("ok")
