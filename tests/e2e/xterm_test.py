#!/usr/bin/env python3
"""xterm as a VT340 (sixel) on an Xvfb of its own: the typical session typed through the X server,
the graph on the screen pixel for pixel the picture in memory, then a key ends it with 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import emulator_typical, require  # noqa: E402

require("xterm")
print("xterm -ti vt340: sixel")
emulator_typical(sys.argv[1], ["xterm", "-ti", "vt340", "-geometry", "100x45+0+0", "-fa", "",
                               "-fn", "fixed", "-xrm", "XTerm*allowWindowOps: true", "-e"])
print("ok")
