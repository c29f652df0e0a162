#!/usr/bin/env python3
"""The window helper's faults never reach the program: a display server that accepts but never
answers, one that stops while the window shows, a window destroyed by another client, a helper
that is cut short, hangs or crashes, and a compositor without a seat. In auto the graph then
shows in the terminal if no window was shown yet; asked for a window it ends with 1 and a
message; always within a few seconds and with the terminal sane."""
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import TIMEOUT, Tmux, Wayland, Xvfb, fail, require  # noqa: E402

MESSAGE = "BGI Error: Graphics not initialized (use InitGraph)"
NO_WAYLAND = ("WAYLAND_DISPLAY",)


def since(start):
    return int((time.monotonic() - start) * 1000)


def expect_terminal_graph(t, env):
    """auto: the graph in the terminal within 4 s of the last Enter, a key ends it with 0."""
    t.start({**env, "FUGGVENY_GRAPHICS": "auto"}, NO_WAYLAND)
    t.answer_typical()
    start = time.monotonic()
    t.wait_for_braille_graph("no graph in the terminal")
    if since(start) >= 4000:
        fail("the fallback took %d ms" % since(start))
    print("  the terminal's graph after %d ms" % since(start))
    t.keys("x")
    t.expect_exit(0)
    t.check_sane()
    t.check_restored()
    t.kill_server()


def expect_no_window(t, env):
    """window: the graphics library's message and 1 within 4 s of the last Enter."""
    t.start({**env, "FUGGVENY_GRAPHICS": "window"}, NO_WAYLAND)
    t.answer_typical()
    start = time.monotonic()
    t.expect_exit(1)
    if since(start) >= 4000:
        fail("the end took %d ms" % since(start))
    t.check_sane()
    t.check_restored()
    if MESSAGE not in t.screen().split("\n"):
        fail("no message")
    t.kill_server()


def window_then(t, x, want, text, happen):
    """A window that shows, then: something happens to it (happen(window)), then the end."""
    # The last run's window goes when the server has seen its helper end (a stopped server only
    # after it goes on): until then a search could find that one.
    deadline = time.monotonic() + TIMEOUT
    while x.find_window() is not None and time.monotonic() < deadline:
        time.sleep(0.05)
    if x.find_window() is not None:
        fail("the last run's window is still there")
    t.start({"DISPLAY": x.display, "FUGGVENY_GRAPHICS": "window"})
    t.answer_typical()
    window, left, top, _, _ = x.wait_window()
    # Shown: the x axis's left end is drawn.
    deadline = time.monotonic() + TIMEOUT
    while x.pixels((left, top), (0, 239)) != ["00AAAA"]:
        if time.monotonic() > deadline:
            fail("the window never showed the graph")
        time.sleep(0.05)
    happen(window)
    start = time.monotonic()
    t.expect_exit(want)
    if since(start) >= 4000:
        fail("the end took %d ms" % since(start))
    t.check_sane()
    t.check_restored()
    if text and text not in t.screen():
        fail("no '%s' on the screen" % text)
    t.kill_server()


def silent_x_socket():
    """The first free display number from a random start, taken as an X server takes it: its
    lock file (which keeps other servers off it), then its socket; it accepts, never answers."""
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    listener = socket.socket(socket.AF_UNIX)
    start = random.randrange(600, 900)
    for n in range(start, start + 100):
        try:
            fd = os.open("/tmp/.X%d-lock" % n, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except OSError:
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        try:
            listener.bind("/tmp/.X11-unix/X%d" % n)
            break
        except OSError:
            os.remove("/tmp/.X%d-lock" % n)
    else:
        fail("no free display number for the silent socket")
    listener.listen(8)

    def gone():
        listener.close()
        for path in ("/tmp/.X11-unix/X%d" % n, "/tmp/.X%d-lock" % n):
            if os.path.exists(path):
                os.remove(path)
    return n, gone


with Tmux(sys.argv[1]) as t, Xvfb("1024x768x24") as x:
    real = t.binary
    helpers = os.path.dirname(real)

    def with_helper(folder):
        """A copy of the program with a helper of the test's making beside it."""
        os.makedirs(folder)
        shutil.copy(real, os.path.join(folder, "fuggveny"))
        t.binary = os.path.join(folder, "fuggveny")

    def cut(source, target):
        with open(source, "rb") as whole, open(target, "wb") as part:
            part.write(whole.read(4096))
        os.chmod(target, 0o755)

    print("a silent X socket (accepts, never answers)")
    number, silent_gone = silent_x_socket()
    try:
        expect_terminal_graph(t, {"DISPLAY": ":%d" % number})
        expect_no_window(t, {"DISPLAY": ":%d" % number})
    finally:
        silent_gone()

    print("a stopped X server")
    x.process.send_signal(signal.SIGSTOP)
    try:
        expect_terminal_graph(t, {"DISPLAY": x.display})
        expect_no_window(t, {"DISPLAY": x.display})
    finally:
        x.process.send_signal(signal.SIGCONT)

    print("the X server stops while the window shows: a key in the terminal still ends it")

    def stop_and_key(_):
        x.process.send_signal(signal.SIGSTOP)
        t.keys("x")
    try:
        window_then(t, x, 0, "", stop_and_key)
    finally:
        x.process.send_signal(signal.SIGCONT)

    print("another client destroys the window: that is the window closed, a key")
    window_then(t, x, 0, "", lambda window: x.xdotool("windowclose", window))

    print("the helper crashes while the window shows: 1 and a message")
    window_then(t, x, 1, "Graphics window lost: fuggveny-window was ended by signal 11",
                lambda _: subprocess.run(["pkill", "-SEGV", "-P", str(t.pid()), "-x",
                                          "fuggveny-window"]))

    print("a helper cut short")
    with_helper(t.path("cut"))
    cut(os.path.join(helpers, "fuggveny-window"), t.path("cut/fuggveny-window"))
    expect_terminal_graph(t, {"DISPLAY": x.display})
    expect_no_window(t, {"DISPLAY": x.display})

    print("the helper's X half cut short")
    with_helper(t.path("cut-x11"))
    shutil.copy(os.path.join(helpers, "fuggveny-window"), t.path("cut-x11"))
    cut(os.path.join(helpers, "fuggveny-window-x11"), t.path("cut-x11/fuggveny-window-x11"))
    expect_terminal_graph(t, {"DISPLAY": x.display})

    print("a helper that never answers")
    with_helper(t.path("hang"))
    with open(t.path("hang/fuggveny-window"), "w") as hang:
        hang.write("#!/bin/sh\nexec sleep 600\n")
    os.chmod(t.path("hang/fuggveny-window"), 0o755)
    expect_terminal_graph(t, {"DISPLAY": x.display})
    if subprocess.run(["pgrep", "-f", t.path("hang/fuggveny-window")],
                      capture_output=True).returncode == 0:
        fail("the hanging helper was left running")

    print("no helper at all")
    with_helper(t.path("none"))
    expect_terminal_graph(t, {"DISPLAY": x.display})
    t.binary = real

    print("a compositor without a seat (weston, headless): the window, keys from the terminal")
    require("weston")
    wl = Wayland(t)
    try:
        wl.stage_program()
        log = t.path("weston.log")
        wl.background(log, "weston", "--backend=headless-backend.so", "--socket=wayland-fg",
                      "--idle-time=0")
        wl.wait_socket(log)
        t.start({"WAYLAND_DISPLAY": wl.display, "FUGGVENY_GRAPHICS": "auto"}, ("DISPLAY",),
                wrap=wl.wrap)
        t.answer_typical()
        # The window is invisible to the test: its helper runs, and the terminal's graph never
        # comes.

        def helper_runs():
            return subprocess.run(["pgrep", "-P", str(t.pid()), "-x", "fuggveny-window"],
                                  capture_output=True).returncode == 0
        deadline = time.monotonic() + TIMEOUT
        while not helper_runs() and time.monotonic() < deadline:
            time.sleep(0.05)
        if not helper_runs():
            fail("no window helper runs")
        time.sleep(0.5)
        if t.braille_lines() != 0:
            fail("the graph went to the terminal")
        if os.path.exists(t.path("rc")) and os.path.getsize(t.path("rc")) > 0:
            fail("the program ended: " + open(t.path("rc")).read())
        if not helper_runs():
            fail("the window helper ended")
        t.keys("x")
        t.expect_exit(0)
        t.check_sane()
        t.check_restored()
    finally:
        wl.stop()
print("ok")
