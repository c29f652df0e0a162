#!/usr/bin/env python3
"""A HiDPI Wayland desktop: weston (headless, its own CPU renderer) on an output of 1600 x 1200
pixels at scale 2, so 800 x 600 units. A window sized in pixels would not fit there, and one
drawn at scale 1 would be enlarged by the compositor, which smooths it: the window must be
640 x 480 units, drawn in the output's own pixels at scale 2, every pixel as in memory."""
import glob
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Tmux, Wayland, fail, require, wait_picture  # noqa: E402

require("weston", "weston-screenshooter")
with Tmux(sys.argv[1]) as t:
    picture = os.path.join(os.path.dirname(t.binary), "typical_picture")
    wl = Wayland(t)
    try:
        wl.stage_program()
        # No panel (its clock and icons change) on a black desktop: only the window draws anything.
        with open(t.path("weston.ini"), "w") as ini:
            ini.write("[shell]\npanel-position=none\nbackground-color=0xff000000\n")
        os.chmod(t.path("weston.ini"), 0o644)
        # --debug lets weston-screenshooter take the output's picture.
        log = t.path("weston.log")
        wl.background(log, "weston", "--config=" + t.path("weston.ini"),
                      "--backend=headless-backend.so", "--socket=wayland-fg", "--idle-time=0",
                      "--use-pixman", "--width=800", "--height=600", "--scale=2", "--debug")
        wl.wait_socket(log)

        # The screenshooter writes a PNG of the output, named by the time, in its working folder.
        shots = t.path("shots")
        os.makedirs(shots)
        os.chown(shots, wl.uid, wl.gid)

        def shoot(path):
            for old in glob.glob(os.path.join(shots, "*.png")):
                os.remove(old)
            wl.run("env", "-C", shots, "weston-screenshooter", capture_output=True)
            taken = glob.glob(os.path.join(shots, "*.png"))
            if taken:
                shutil.copyfile(taken[0], path)
            else:
                open(path, "w").close()

        print("the window at output scale 2: 640 x 480 units, the picture at scale 2 in the "
              "output's pixels")
        t.start({"WAYLAND_DISPLAY": wl.display, "FUGGVENY_GRAPHICS": "window"}, ("DISPLAY",),
                wrap=wl.wrap)
        t.answer_typical()
        # Placed where the shell chooses: the picture is found by its axes.
        wait_picture(shoot, picture, "--mode", "640x480", work=t.dir)
        if os.path.exists(t.path("rc")) and os.path.getsize(t.path("rc")) > 0:
            fail("the program ended before a key: " + open(t.path("rc")).read())
        # This weston has no seat, so the window has no keys: the key comes from the terminal.
        t.keys("x")
        t.expect_exit(0)
        t.check_sane()
    finally:
        wl.stop()
print("ok")
