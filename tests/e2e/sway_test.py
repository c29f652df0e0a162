#!/usr/bin/env python3
"""Wayland without X: a headless sway (as an unprivileged user, since sway refuses root). The
program's window is tiled to the whole output, so it gets a size of the compositor's choosing:
the picture must show pixel for pixel at the largest whole scale, centred on black, and keys in
the window act as on X. Then foot inside sway: sixel graphics on Wayland."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (TIMEOUT, TYPICAL_TYPED, Emulator, Tmux, Wayland, fail,  # noqa: E402
                     require, wait_picture)

require("sway", "wtype", "foot")

with Tmux(sys.argv[1]) as t:
    picture = os.path.join(os.path.dirname(t.binary), "typical_picture")
    wl = Wayland(t)
    try:
        wl.stage_program()
        # One output of the given size, no bar, no borders: a tiled window gets all of it.
        with open(t.path("sway.config"), "w") as config:
            config.write("output HEADLESS-1 mode --custom 1600x1000\ndefault_border none\n"
                         "default_floating_border none\nfocus_follows_mouse no\n")
        os.chmod(t.path("sway.config"), 0o644)
        log = t.path("sway.log")
        wl.background(log, "sway", "-c", t.path("sway.config"),
                      env={"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                           "WLR_RENDERER": "pixman"})
        wl.wait_socket(log)
        # A seat with no devices has no keyboard until wtype makes one, and a client hears of it
        # too late for the first key: a virtual keyboard that only waits keeps the seat's there.
        wl.background(t.path("keyboard.log"), "wtype", "-s", "3600000", "-k", "Shift_L")
        ipc = next(n for n in os.listdir(wl.runtime) if re.match(r"sway-ipc\..*\.sock$", n))

        def swaymsg(*args):
            return wl.run("swaymsg", "-s", os.path.join(wl.runtime, ipc), *args,
                          capture_output=True, text=True)

        def shoot(path):
            with open(path, "wb") as shot:
                if wl.run("grim", "-t", "ppm", "-", stdout=shot,
                          stderr=subprocess.PIPE).returncode != 0:
                    fail("grim could not take the output")

        def wtype(*args):
            run = wl.run("wtype", *args, capture_output=True, text=True)
            if run.returncode != 0:
                fail("wtype %s: %s" % (" ".join(args), run.stderr))

        def window_on_output():
            return '"name": "fuggveny"' in swaymsg("-t", "get_tree").stdout

        def window_run(env=None):
            t.start({"WAYLAND_DISPLAY": wl.display, "FUGGVENY_GRAPHICS": "window", **(env or {})},
                    () if env and "DISPLAY" in env else ("DISPLAY",), wrap=wl.wrap)
            t.answer_typical()
            deadline = time.monotonic() + TIMEOUT
            while not window_on_output():
                if time.monotonic() > deadline:
                    fail("no window titled fuggveny on sway's output")
                time.sleep(0.05)

        def output(*mode):
            if swaymsg("--", "output", "HEADLESS-1", "mode", "--custom", *mode).returncode != 0:
                fail("swaymsg could not change the output")

        def ended():
            return os.path.exists(t.path("rc")) and os.path.getsize(t.path("rc")) > 0

        centred = ["--mode", "640x480", "--centred"]
        small = centred + ["--area", "0,0,1000,700"]

        print("the window, tiled to 1600 x 1000: scale 2 centred on black, as drawn in memory")
        window_run()
        wait_picture(shoot, picture, *centred, "--area", "0,0,1600,1000", work=t.dir)
        if re.search(r"error|xkb|wayland|egl|mesa", t.screen(), re.I):
            fail("something was printed on the terminal")
        if ended():
            fail("the program ended before a key")

        print("the output shrinks to 1000 x 700: the window is redrawn at scale 1, centred")
        output("1000x700")
        wait_picture(shoot, picture, *small, work=t.dir)

        # The output becomes HiDPI while the window shows: 800 x 500 units on 1600 x 1000 pixels.
        # The window is drawn again in the output's own pixels (hidpi_test.py shows why).
        print("the output changes to scale 2: the picture redrawn at scale 2 in its pixels, "
              "centred")
        output("1600x1000", "scale", "2")
        wait_picture(shoot, picture, *centred, "--area", "0,0,1600,1000", work=t.dir)
        output("1000x700", "scale", "1")
        wait_picture(shoot, picture, *small, work=t.dir)

        print("a key in the window ends the program with 0")
        wtype("x")
        t.expect_exit(0)
        t.check_sane()
        t.check_restored()
        deadline = time.monotonic() + TIMEOUT
        while window_on_output() and time.monotonic() < deadline:
            time.sleep(0.05)
        if window_on_output():
            fail("the window is still there")

        # With DISPLAY naming no server, the helper's X half finds none and hands the window back.
        print("Ctrl-C in the window is the break: ^C and exit 255 (DISPLAY names no server)")
        window_run({"DISPLAY": ":9999"})
        wait_picture(shoot, picture, *small, work=t.dir)
        wtype("-M", "ctrl", "c", "-m", "ctrl")
        t.expect_exit(255)
        t.check_sane()
        if "^C" not in t.screen():
            fail("no ^C on the text screen")
        t.kill_server()

        print("the compositor closes the window: that counts as a key")
        window_run()
        wait_picture(shoot, picture, *small, work=t.dir)
        if swaymsg('[title="^fuggveny$"]', "kill").returncode != 0:
            fail("swaymsg could not close the window")
        t.expect_exit(0)
        t.check_sane()
        t.kill_server()

        print("foot on sway: the graph in sixel, as drawn in memory")
        foot_dir = os.path.join(wl.home, "foot")
        emulator = Emulator(t.binary, foot_dir, {"FUGGVENY_GRAPHICS": "terminal"})
        for root, folders, files in os.walk(foot_dir):
            for name in [root] + [os.path.join(root, n) for n in folders + files]:
                os.chown(name, wl.uid, wl.gid)
        foot = wl.background(t.path("foot.log"), "foot", "--override=pad=0x0", "sh",
                             emulator.path("run.sh"))
        emulator.wait_raw()
        typed = []
        for c in TYPICAL_TYPED:
            typed += ["-k", "Return"] if c == "\r" else [c]
        wtype(*typed)
        wait_picture(shoot, picture, work=t.dir)
        wtype("x")
        emulator.expect_exit(0)
        # Its window would share the output with the next one.
        foot.terminate()
        foot.wait()

        print("the compositor goes away while the window shows: 1, a message and a sane "
              "terminal")
        window_run()
        wait_picture(shoot, picture, *small, work=t.dir)
        wl.stop()
        t.expect_exit(1)
        t.check_sane()
        t.check_restored()
        if "Graphics window lost: fuggveny-window ended with status 1" not in t.screen():
            fail("no word of the lost window")
    finally:
        wl.stop()
print("ok")
