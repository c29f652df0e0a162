#!/usr/bin/env python3
"""The graph in a desktop window: the real binary in tmux, its window on an Xvfb of its own. The
window's pixels are checked, then a key in the window (and, in a second run, a key in the
terminal) ends the program with 0 and a sane terminal."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import TIMEOUT, Tmux, Xvfb, fail, wait_picture  # noqa: E402

CYAN, WHITE, BLACK = "00AAAA", "FFFFFF", "000000"
LAST_ANSWER = "Válassza ki a hozzárendelt szögfügvényt: 0"


def typical_run(t, x):
    """The typical run in a window; the window, its x, y, width and height."""
    t.start({"DISPLAY": x.display, "FUGGVENY_GRAPHICS": "window"})
    t.answer_typical()
    return x.wait_window()


def wait_for_picture(x, origin, scale=1):
    """Until the window shows the whole curve: 628 points at the scale given."""
    want = 628 * scale * scale
    deadline = time.monotonic() + TIMEOUT
    while x.count(origin, WHITE, 640 * scale, 480 * scale) != want:
        if time.monotonic() > deadline:
            fail("the window never showed the %d curve pixels" % want)
        time.sleep(0.05)


def check(x, origin, name, colour, *points):
    got = x.pixels(origin, *points)
    if set(got) != {colour}:
        fail("%s: expected %s at %s, got %s" % (name, colour, points, " ".join(got)))


def xprop(x, window, *names):
    return subprocess.run(["xprop", "-id", window, *names], env=x.env(), capture_output=True,
                          text=True).stdout


def expect_window_gone(x):
    if x.find_window() is not None:
        fail("the window is still there")


with Tmux(sys.argv[1]) as t:
    picture = os.path.join(os.path.dirname(t.binary), "typical_picture")
    with Xvfb("1024x768x24") as x:
        print("the typical sine run in a 640 x 480 window")
        window, left, top, width, height = typical_run(t, x)
        origin = (left, top)
        if (width, height) != (640, 480):
            fail("window is %d x %d, expected 640 x 480 (scale 1)" % (width, height))
        # Its class, as its desktop entry and its Wayland app id: a task bar names it fuggveny.
        wm_class = xprop(x, window, "WM_CLASS").strip()
        if wm_class != 'WM_CLASS(STRING) = "fuggveny", "fuggveny"':
            fail("the window's class: " + wm_class)
        wait_for_picture(x, origin)
        # What a desktop reads off the window: its name in UTF-8, closing as a request, the
        # process behind it (the helper, not the program), the icon.
        props = xprop(x, window, "_NET_WM_NAME", "WM_PROTOCOLS", "_NET_WM_PID")
        helper = subprocess.run(["pgrep", "-P", str(t.pid()), "-x", "fuggveny-window"],
                                capture_output=True, text=True).stdout.strip()
        lines = props.split("\n")
        if '_NET_WM_NAME(UTF8_STRING) = "fuggveny"' not in lines:
            fail("no UTF-8 name: " + props)
        if "WM_DELETE_WINDOW" not in props:
            fail("closing is not asked of the window: " + props)
        if "_NET_WM_PID(CARDINAL) = %s" % helper not in lines:
            fail("not the helper's pid %s: %s" % (helper, props))
        deadline = time.monotonic() + TIMEOUT
        while "Icon (64 x 64)" not in xprop(x, window, "_NET_WM_ICON"):
            if time.monotonic() > deadline:
                fail("no 64 x 64 icon")
            time.sleep(0.05)
        check(x, origin, "x axis", CYAN, (0, 239), (5, 239), (300, 239), (630, 239), (639, 239))
        check(x, origin, "y axis", CYAN, (319, 0), (319, 100), (319, 238), (319, 300), (319, 479))
        check(x, origin, "arrowheads", CYAN, (634, 239), (631, 236), (631, 242), (316, 8),
              (322, 8))
        check(x, origin, "ticks", CYAN, (4, 238), (4, 240), (629, 238), (318, 14), (320, 479))
        check(x, origin, "curve, rightward", WHITE, (319, 239), (320, 238), (349, 219),
              (419, 256), (519, 257), (628, 250))
        check(x, origin, "curve, leftward", WHITE, (318, 240), (289, 259), (219, 222),
              (119, 221), (1, 222))
        check(x, origin, "no curve in column 0 and past 628", BLACK, (0, 222), (0, 250),
              (629, 250), (635, 228), (639, 257))
        check(x, origin, "background", BLACK, (0, 0), (100, 100), (600, 400))
        # Nothing of X reached the terminal: it still shows the questions and nothing else.
        if LAST_ANSWER not in t.screen():
            fail("the questions are gone")
        if re.search(r"error|xcb|x11|xkb|dbus|wayland", t.screen(), re.I):
            fail("something was printed on the terminal")
        if os.path.exists(t.path("rc")) and os.path.getsize(t.path("rc")) > 0:
            fail("the program ended before a key")

        print("resized to 1000 x 700 by another client: redrawn at scale 1, centred on black")
        for args in (("windowmove", window, "0", "0"), ("windowsize", window, "1000", "700")):
            if subprocess.run(["xdotool", args[0], "--sync", *args[1:]], env=x.env(),
                              capture_output=True).returncode != 0:
                x.xdotool(*args)
        window, left, top, width, height = x.wait_window()
        origin = (left, top)
        if (width, height) != (1000, 700):
            fail("window is %d x %d after the resize" % (width, height))
        wait_picture(x.shot, picture, "--mode", "640x480", "--area",
                     "%d,%d,1000,700" % origin, "--centred", work=t.dir)
        if subprocess.run(["xdotool", "windowsize", "--sync", window, "640", "480"], env=x.env(),
                          capture_output=True).returncode != 0:
            x.xdotool("windowsize", window, "640", "480")
        window, left, top, width, height = x.wait_window()
        wait_for_picture(x, (left, top))

        print("a key in the window ends the program with 0")
        x.key(window, "space")
        t.expect_exit(0)
        t.check_sane()
        t.check_restored()
        expect_window_gone(x)
        if "Válassza" in t.screen():
            fail("the text screen did not come back empty")

        print("a key in the terminal closes the window too")
        window, left, top, _, _ = typical_run(t, x)
        wait_for_picture(x, (left, top))
        t.keys("x")
        t.expect_exit(0)
        t.check_sane()
        expect_window_gone(x)

        print("the desktop's close button is a key: 0, the window gone")
        window, left, top, _, _ = typical_run(t, x)
        wait_for_picture(x, (left, top))
        close = os.path.join(os.path.dirname(t.binary), "close_window")
        if subprocess.run([close, window], env=x.env()).returncode != 0:
            fail("close_window failed")
        t.expect_exit(0)
        t.check_sane()
        expect_window_gone(x)

        print("Ctrl-C in the window is the break: ^C and exit 255")
        window, left, top, _, _ = typical_run(t, x)
        wait_for_picture(x, (left, top))
        x.key(window, "ctrl+c")
        t.expect_exit(255)
        t.check_sane()
        if "^C" not in t.screen():
            fail("no ^C on the text screen")
        t.kill_server()

    print("a desktop of 1600 x 1200 shows the screen at scale 2 (no shared memory: in pieces)")
    # Without shared memory the picture goes as plain images of at most 256 KiB each: every row
    # must still arrive.
    with Xvfb("1600x1200x24", "-extension", "MIT-SHM") as x:
        window, left, top, width, height = typical_run(t, x)
        origin = (left, top)
        if (width, height) != (1280, 960):
            fail("window is %d x %d, expected 1280 x 960" % (width, height))
        wait_for_picture(x, origin, 2)
        check(x, origin, "curve pixel, doubled", WHITE, (698, 438), (699, 438), (698, 439),
              (699, 439), (2, 444), (3, 445))
        check(x, origin, "axis pixel, doubled", CYAN, (0, 478), (1, 479), (1278, 478),
              (1279, 479), (638, 0), (639, 959))
        check(x, origin, "beside them", BLACK, (697, 437), (700, 440), (2, 440), (3, 443))

        print("the display server going away ends the program with 1, the terminal restored")
    t.expect_exit(1)
    t.check_sane()
    t.check_restored()
    if LAST_ANSWER not in t.screen():
        fail("the questions are gone")
print("ok")
