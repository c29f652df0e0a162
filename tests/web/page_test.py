#!/usr/bin/env python3
"""The page in a headless browser, checked against the same keys run natively on the in-memory
console and display: every cell and colour of the text screen read back from the terminal
widget, the canvas pixel for pixel, exit codes. Chromium is driven over WebDriver (plain HTTP to
chromedriver), Firefox over its own remote protocol, Marionette (the same commands; Debian has
no geckodriver).

usage: page_test.py PAGE_DIR REFERENCE_RUN [--browser chromium|firefox] [--screenshots DIR]
                    [--only TEXT]
"""

import argparse
import base64
import contextlib
import functools
import gzip
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import load_png  # noqa: E402

ENTER, ESC, BACKSPACE = "\ue007", "\ue00c", "\ue003"
UP, DOWN, HOME, END, CONTROL = "\ue013", "\ue015", "\ue011", "\ue010", "\ue009"
# What the widget hands the program for each WebDriver key (one input event each).
WIRE = {ENTER: "\r", ESC: "\x1b", BACKSPACE: "\x7f", UP: "\x1b[A", DOWN: "\x1b[B",
        HOME: "\x1b[H", END: "\x1b[F"}
CTRL_C = ("ctrl", "c")

WAIT_S = 30  # generous: CI may run this beside the other tests on two cores

# Widget colour numbers (ANSI) back to PC colour numbers.
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
AXE = os.path.join(ROOT, "node_modules", "axe-core", "axe.min.js")

READ_SCREEN = """
if (typeof fuggvenyPage === "undefined") return null;  // the page's script is still starting
const pcOfAnsi = %s;
const buffer = fuggvenyPage.term.buffer.active;
const cell = buffer.getNullCell();
const rows = [], attributes = [];
for (let y = 0; y < 25; y++) {
  const line = buffer.getLine(buffer.viewportY + y);
  let text = "", attribute = "";
  for (let x = 0; x < 80; x++) {
    line.getCell(x, cell);
    text += cell.getChars() || " ";
    const fg = cell.isFgDefault() ? 7 : pcOfAnsi[cell.getFgColor() & 15];
    const bg = cell.isBgDefault() ? 0 : pcOfAnsi[cell.getBgColor() & 15];
    const value = (cell.isBlink() ? 0x80 : 0) | (bg << 4) | fg;
    attribute += value.toString(16).padStart(2, "0");
  }
  rows.push(text);
  attributes.push(attribute);
}
return {rows, attributes, exit: fuggvenyPage.exitCode, runs: fuggvenyPage.runs,
        focused: document.activeElement === fuggvenyPage.term.textarea,
        statusShown: !document.getElementById("status").hidden,
        notice: document.getElementById("notice")?.textContent ?? "",
        errors: window.fgErrors ?? null};
""" % json.dumps(PC_OF_ANSI)

# The canvas as colour numbers, in the palette the native run names (read_canvas()).
READ_CANVAS = """
if (typeof fuggvenyPage === "undefined") return null;
const canvas = fuggvenyPage.canvas;
if (canvas.parentElement.hidden || fuggvenyPage.presents === 0) return null;
const palette = new Map(%s.map((rgb, index) => [rgb, index.toString(16)]));
const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
const out = new Array(data.length / 4);
for (let i = 0; i < out.length; i++) {
  const rgb = (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2];
  out[i] = palette.get(rgb) ?? "x";
}
const box = canvas.getBoundingClientRect();
return {width: canvas.width, height: canvas.height, scale: Number(canvas.dataset.scale),
        pixelated: getComputedStyle(canvas).imageRendering, pixels: out.join(""),
        label: canvas.getAttribute("aria-label"),
        box: [box.left, box.top, box.right, box.bottom], viewport: [innerWidth, innerHeight]};
"""


class Failure(Exception):
    pass


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Commands:
    """The WebDriver commands the cases use, over whichever transport run() is."""

    def execute(self, script, *args):
        return self.command("ExecuteScript", "POST", "/execute/sync",
                            {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("ExecuteAsyncScript", "POST", "/execute/async",
                            {"script": script, "args": list(args)})

    def navigate(self, url):
        self.command("Navigate", "POST", "/url", {"url": url})

    def keys(self, *keys):
        """Types into whatever has the focus, as a person would: no element is chosen first."""
        actions = []
        for key in keys:
            if key == CTRL_C:
                actions += [{"type": "keyDown", "value": CONTROL}, {"type": "keyDown", "value": "c"},
                            {"type": "keyUp", "value": "c"}, {"type": "keyUp", "value": CONTROL}]
                continue
            for char in key if key not in WIRE else [key]:
                actions += [{"type": "keyDown", "value": char}, {"type": "keyUp", "value": char}]
        self.command("PerformActions", "POST", "/actions",
                     {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.command("ReleaseActions", "DELETE", "/actions")

    def screenshot(self, path):
        import base64
        with open(path, "wb") as out:
            out.write(base64.b64decode(self.command("TakeScreenshot", "GET", "/screenshot")))


class WebDriver(Commands):
    def __init__(self, port: int):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as reply:
                return json.load(reply)["value"]
        except urllib.error.HTTPError as error:
            detail = error.read().decode(errors="replace")
            raise Failure(f"WebDriver {method} {path}: {error.code} {detail[:500]}") from None

    def command(self, _name, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def cdp(self, command, params=None):
        """A DevTools protocol command, through chromedriver."""
        return self.command("cdp", "POST", "/goog/cdp/execute",
                            {"cmd": command, "params": params or {}})


class Marionette(Commands):
    """Firefox's remote protocol: length-prefixed JSON over TCP, WebDriver's commands by name."""

    def __init__(self, port: int):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=120)
        self.buffer = b""
        self.next_id = 0
        self.receive()  # the greeting: application type and protocol level

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.recv()
        length, self.buffer = self.buffer.split(b":", 1)
        while len(self.buffer) < int(length):
            self.buffer += self.recv()
        message, self.buffer = self.buffer[:int(length)], self.buffer[int(length):]
        return json.loads(message)

    def recv(self):
        data = self.socket.recv(1 << 16)
        if not data:
            raise Failure("Firefox closed its remote connection")
        return data

    def command(self, name, _method=None, _path=None, body=None):
        self.next_id += 1
        data = json.dumps([0, self.next_id, f"WebDriver:{name}", body or {}]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            kind, number, error, result = self.receive()
            if kind == 1 and number == self.next_id:
                break
        if error:
            raise Failure(f"Marionette {name}: {error.get('error')}: "
                          f"{str(error.get('message'))[:500]}")
        # Commands that answer with one value wrap it, as WebDriver's "value" does.
        return result.get("value") if isinstance(result, dict) and "value" in result else result


def wire_events(keys):
    """The input events the widget makes of keys, as the native reference run takes them."""
    events = []
    for key in keys:
        if key == CTRL_C:
            events.append("\x03")
        elif key in WIRE:
            events.append(WIRE[key])
        else:
            events.extend(key)
    return events


@contextlib.contextmanager
def served(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    # Nothing from the browser's HTTP cache: a page seen with no network came from the worker.
    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


@contextlib.contextmanager
def firefox(downloads):
    binary = shutil.which("firefox-esr") or shutil.which("firefox")
    if not binary:
        raise Failure("firefox must be on PATH (Debian firefox-esr)")
    profile = tempfile.mkdtemp(prefix="fuggveny-firefox-")
    # Port 0: Firefox takes a free one and writes it into the profile.
    with open(os.path.join(profile, "user.js"), "w") as prefs:
        prefs.write('user_pref("marionette.port", 0);\n'
                    'user_pref("browser.shell.checkDefaultBrowser", false);\n'
                    'user_pref("datareporting.policy.dataSubmissionEnabled", false);\n'
                    # A saved picture goes to the test's folder, with no question.
                    'user_pref("browser.download.folderList", 2);\n'
                    f'user_pref("browser.download.dir", {json.dumps(downloads)});\n'
                    'user_pref("browser.download.useDownloadDir", true);\n'
                    'user_pref("browser.download.always_ask_before_handling_new_types", false);\n'
                    'user_pref("browser.download.alwaysOpenPanel", false);\n')
    process = subprocess.Popen([binary, "--headless", "--marionette", "--no-remote",
                                "--profile", profile], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        port_file = os.path.join(profile, "MarionetteActivePort")
        deadline, port = time.monotonic() + WAIT_S, None
        while port is None:
            with contextlib.suppress(OSError, ValueError):
                port = int(open(port_file).read().strip())
            if port is None and (time.monotonic() > deadline or process.poll() is not None):
                raise Failure("Firefox did not open its remote port")
            time.sleep(0.1)
        driver = Marionette(port)
        driver.command("NewSession", body={"capabilities": {"alwaysMatch": {}}})
        driver.command("SetWindowRect", body={"width": 1400, "height": 1200})  # as Chromium's
        try:
            yield driver
        finally:
            with contextlib.suppress(Failure, OSError):
                driver.command("DeleteSession")
    finally:
        end(process, profile)


def end(process, profile):
    """Ends a browser or its driver (asked, then made to) and takes its profile away."""
    if process is not None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    shutil.rmtree(profile, ignore_errors=True)


@contextlib.contextmanager
def chromium():
    driver_path = shutil.which("chromedriver")
    chromium = shutil.which("chromium")
    if not driver_path or not chromium:
        raise Failure("chromedriver and chromium must be on PATH (Debian chromium-driver)")
    profile = tempfile.mkdtemp(prefix="fuggveny-chromium-")
    process = None
    try:
        for _ in range(5):  # another test may take the free port first
            port = free_port()
            process = subprocess.Popen([driver_path, f"--port={port}"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            driver = WebDriver(port)
            deadline = time.monotonic() + WAIT_S
            while time.monotonic() < deadline and process.poll() is None:
                with contextlib.suppress(OSError, Failure, ValueError):
                    if driver.call("GET", "/status").get("ready"):
                        break
                time.sleep(0.1)
            else:
                process.kill()
                process.wait()
                process = None
                continue
            break
        if process is None:
            raise Failure("chromedriver did not start")
        args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                "--window-size=1400,1200"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        capabilities = {"browserName": "chrome",
                        "goog:chromeOptions": {"binary": chromium, "args": args}}
        driver.session = driver.call("POST", "/session",
                                     {"capabilities": {"alwaysMatch": capabilities}})["sessionId"]
        try:
            yield driver
        finally:
            with contextlib.suppress(Failure, OSError):
                driver.call("DELETE", f"/session/{driver.session}")
    finally:
        end(process, profile)


class Reference:
    def __init__(self, program):
        self.program = program

    def run(self, keys):
        return self.run_events(wire_events(keys))

    def run_events(self, events):
        """The native run of these input events, each as the page delivers one."""
        output = subprocess.run([self.program, *events], check=True,
                                capture_output=True, text=True, timeout=60).stdout
        return json.loads(output)

    @functools.cached_property
    def mode(self):
        """The graphics mode's size and palette, as the program defines them."""
        start = self.run([])
        return tuple(start["mode"]), start["palette"]


def read_canvas(driver):
    return driver.execute(READ_CANVAS % json.dumps(REFERENCE.mode[1]))


def screen_differences(want, got):
    """Cells that differ; a blank's foreground is not seen, so only its background counts."""
    differences = []
    for y in range(25):
        for x in range(80):
            w_char, g_char = want["rows"][y][x], got["rows"][y][x]
            w_attr = int(want["attributes"][y][2 * x:2 * x + 2], 16)
            g_attr = int(got["attributes"][y][2 * x:2 * x + 2], 16)
            mask = 0xF0 if w_char == " " and g_char == " " else 0xFF
            if w_char != g_char or (w_attr & mask) != (g_attr & mask):
                differences.append(f"  col {x + 1} row {y + 1}: want {w_char!r} {w_attr:02x}, "
                                   f"got {g_char!r} {g_attr:02x}")
    return differences


def wait_for(what, probe, timeout=WAIT_S):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = probe()
        if last[0]:
            return last[1]
        time.sleep(0.05)
    raise Failure(f"{what}: {last[2] if last else 'nothing'}")


def expect_screen(driver, want):
    def probe():
        got = driver.execute(READ_SCREEN)
        if got is None:
            return (False, None, "the page's script never started")
        if got["errors"]:
            raise Failure(f"the page reported errors: {got['errors']}")
        differences = screen_differences(want, got)
        text = "\n".join(r.rstrip() for r in got["rows"]).rstrip()
        return (not differences and got["exit"] == want["exit"], got,
                f"exit {got['exit']} (want {want['exit']}); cells differ:\n"
                + "\n".join(differences[:20]) + f"\nscreen:\n{text}")
    return wait_for("the widget never showed the native screen", probe)


def expect_canvas(driver, want):
    def probe():
        got = read_canvas(driver)
        return (got is not None, got, "the canvas never showed a picture")
    got = wait_for("no graph", probe)
    width, height = REFERENCE.mode[0]
    if (got["width"], got["height"]) != (width, height):
        raise Failure(f"canvas is {got['width']} x {got['height']}")
    # Square pixels at a whole scale; smoothed below one, where a one-pixel line would drop out.
    rendering = "pixelated" if got["scale"] >= 1 else "auto"
    if got["pixelated"] != rendering:
        raise Failure(f"canvas image-rendering is {got['pixelated']} at scale {got['scale']}")
    if got["label"] != want["label"]:
        raise Failure(f"the canvas's label is {got['label']!r}, not {want['label']!r}")
    wrong = [i for i, (a, b) in enumerate(zip(want["frame"], got["pixels"])) if a != b]
    if wrong:
        first = wrong[0]
        raise Failure(f"{len(wrong)} pixels differ from the framebuffer, first at "
                      f"({first % width}, {first // width}): want {want['frame'][first]}, "
                      f"got {got['pixels'][first]}")
    return got


WATCH_ERRORS = """
if (typeof fuggvenyPage === "undefined") return false;
if (!window.fgErrors) {
  window.fgErrors = [];
  addEventListener("error", (e) => fgErrors.push(String(e.message)));
  addEventListener("unhandledrejection", (e) => fgErrors.push(String(e.reason?.message ?? e.reason)));
}
return true;
"""


def start_page(driver, url, want=None):
    """Loads the page and waits for its first screen; every uncaught error after that fails."""
    driver.navigate(url)
    wait_for("the page's script never started", lambda: (driver.execute(WATCH_ERRORS), None, ""))
    return expect_screen(driver, want or REFERENCE.run([]))


# Keys from the start to the questions: the menu's first item.
TO_QUESTIONS = [ENTER]
SINE = TO_QUESTIONS + ["1", ENTER, "1", ENTER, "1", ENTER, "0", ENTER, "0", ENTER]
# Degree 3 with every kind in it, tangent and cotangent both on a higher power and alone.
MIXED = [TO_QUESTIONS + ["3", ENTER, "1", ENTER, "4", ENTER, "-2", ENTER, "3", ENTER,
                         "3", ENTER, "2", ENTER, "5", ENTER, "0", ENTER],
         TO_QUESTIONS + ["3", ENTER, "-1", ENTER, "0", ENTER, "2", ENTER, "1", ENTER,
                         "-3", ENTER, "4", ENTER, "7", ENTER, "3", ENTER]]


def case_menu(driver, url):
    got = start_page(driver, url)
    if not got["focused"]:
        raise Failure("the widget does not have the keyboard focus at the start")
    if not any("Főmenü" in row for row in got["rows"]):
        raise Failure("no Főmenü on the first screen")
    if not driver.execute("""return [...document.fonts].some(
        f => f.family.includes("Fuggveny Mono") && f.status === "loaded");"""):
        raise Failure("the page's own font did not load")
    # The menu's keys, each screen as the native run has it.
    typed = []
    for key in [DOWN, DOWN, DOWN, UP, HOME, END, HOME]:
        typed.append(key)
        driver.keys(key)
        expect_screen(driver, REFERENCE.run(typed))


def case_questions(driver, url):
    """The usage and goodbye screens and back, on to every question with the editing keys."""
    start_page(driver, url)
    steps = [[DOWN, ENTER], [ENTER], [ESC], [ENTER], [HOME, ENTER], ["2", "7", BACKSPACE, ENTER],
             ["1", "2", ESC, "-", "3", ENTER], ["2", ENTER], ["$", "1", "0", ENTER],
             ["3", ENTER], ["0", ENTER]]
    typed = []
    for step in steps:
        typed += step
        driver.keys(*step)
        try:
            expect_screen(driver, REFERENCE.run(typed))
        except Failure as failure:
            raise Failure(f"after {wire_events(typed)!r}: {failure}") from None


def case_error_106(driver, url):
    """An accented letter typed into a number: echoed as typed, then the run-time error."""
    start_page(driver, url)
    keys = TO_QUESTIONS + ["7", "ő", ENTER]
    driver.keys(*keys)
    want = REFERENCE.run(keys)
    if want["exit"] != 106:
        raise Failure(f"the native run ended with {want['exit']}, not 106")
    got = expect_screen(driver, want)
    if not any(row.startswith("Runtime error 106 at ") for row in got["rows"]):
        raise Failure("no run-time error line")
    if not any("7ő" in row for row in got["rows"]):
        raise Failure("the accented letter was not echoed")


def case_ctrl_c(driver, url):
    start_page(driver, url)
    keys = TO_QUESTIONS + ["1", "2", CTRL_C]
    driver.keys(*keys)
    got = expect_screen(driver, REFERENCE.run(keys))
    if got["exit"] != 255 or not any("Hányadfokú a függvény?: 12^C" in r for r in got["rows"]):
        raise Failure("Ctrl-C did not end the run with ^C and 255")
    # Ctrl-C while the graph is up: the canvas goes, the text screen with its ^C stays.
    start_page(driver, url)
    driver.keys(*SINE)
    expect_canvas(driver, REFERENCE.run(SINE))
    driver.keys(CTRL_C)
    got = expect_screen(driver, REFERENCE.run(SINE + [CTRL_C]))
    if got["exit"] != 255 or read_canvas(driver) is not None:
        raise Failure("Ctrl-C in the graph did not end with 255 and the text screen")


def case_graphs(driver, url, screenshots):
    for index, keys in enumerate([SINE] + MIXED):
        start_page(driver, url)
        driver.keys(*keys)
        want = REFERENCE.run(keys)
        if want["frame"] is None or "f" not in want["frame"] or "3" not in want["frame"]:
            raise Failure("the native run drew no curve and axes")
        got = expect_canvas(driver, want)
        # The graph's key wait is one wait for an event, not a loop of short timed polls.
        waits = driver.execute("return fuggvenyPage.waits;")
        time.sleep(0.5)
        if driver.execute("return fuggvenyPage.waits;") != waits:
            raise Failure("the graph's key wait wakes up with no key")
        if screenshots:
            driver.screenshot(os.path.join(screenshots, f"graph{index}.png"))
        # Any key closes the graph and ends the run with 0; the empty text screen stays.
        driver.keys("x")
        closed = expect_screen(driver, REFERENCE.run(keys + ["x"]))
        if closed["exit"] != 0 or not closed["statusShown"]:
            raise Failure(f"the run after the graph ended with {closed['exit']}")
        if read_canvas(driver) is not None:
            raise Failure("the canvas stays over the text screen after the end")
        print(f"  graph {index}: {sum(p != '0' for p in got['pixels'])} lit pixels equal, "
              f"shown at scale {got['scale']}")


def case_new_run(driver, url):
    """After an end, Enter starts the program again without a reload, from a clean start."""
    start_page(driver, url)
    driver.execute("window.notReloaded = true;")
    driver.keys(END, ENTER)  # "Vége"
    got = expect_screen(driver, REFERENCE.run([END, ENTER]))
    if got["exit"] != 0:
        raise Failure("Vége did not end with 0")
    driver.keys(ENTER)
    again = expect_screen(driver, REFERENCE.run([]))
    if again["runs"] != 2 or not driver.execute("return window.notReloaded === true;"):
        raise Failure("the new run reloaded the page")
    if again["statusShown"]:
        raise Failure("the end notice stays during the new run")
    # The new run behaves as the first: the typical sine, pixel for pixel.
    driver.keys(*SINE)
    expect_canvas(driver, REFERENCE.run(SINE))


def case_one_file(driver, page_dir):
    """The page's index straight from disk (it hands over to the one-file page)."""
    start_page(driver, "file://" + os.path.abspath(os.path.join(page_dir, "index.html")))
    driver.keys(*SINE)
    expect_canvas(driver, REFERENCE.run(SINE))


# ---- the page on a phone (Chromium's device emulation over the DevTools protocol) ----

READ_LAYOUT = """
const grid = document.querySelector(".xterm-screen").getBoundingClientRect();
const keys = {};
for (const b of document.querySelectorAll("#keybar button")) {
  const r = b.getBoundingClientRect();
  keys[b.dataset.key] = [r.left + r.width / 2, r.top + r.height / 2, r.width, r.height];
}
return {fontSize: fuggvenyPage.term.options.fontSize, grid: [grid.left, grid.top, grid.right, grid.bottom],
        viewport: [innerWidth, innerHeight], keys, keybarShown: !document.getElementById("keybar").hidden};
"""


def phone(driver, width, height, ratio=1):
    driver.cdp("Emulation.setDeviceMetricsOverride",
               {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": True})
    driver.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})


def desktop(driver):
    driver.cdp("Emulation.clearDeviceMetricsOverride")
    driver.cdp("Emulation.setTouchEmulationEnabled", {"enabled": False})


def tap(driver, x, y):
    driver.cdp("Input.synthesizeTapGesture", {"x": x, "y": y, "gestureSourceType": "touch"})


def phone_typing(driver, text, composing):
    """What a phone keyboard sends: text with no key, or after a keydown of key code 229."""
    if composing:
        driver.cdp("Input.dispatchKeyEvent", {"type": "keyDown", "key": "Unidentified",
                                              "windowsVirtualKeyCode": 229})
    driver.cdp("Input.insertText", {"text": text})
    if composing:
        driver.cdp("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Unidentified",
                                              "windowsVirtualKeyCode": 229})


def inside(box, viewport):
    return box[0] >= 0 and box[1] >= 0 and box[2] <= viewport[0] + 0.5 and box[3] <= viewport[1] + 0.5


def check_graph_shown(driver, want, got):
    """The whole picture in the viewport, and in a screenshot every row of the vertical axis,
    every column of the horizontal one and every column of the curve lit (nothing cut, no
    one-pixel line lost to the scaling)."""
    if not inside(got["box"], got["viewport"]):
        raise Failure(f"the canvas at {got['box']} is not inside the viewport {got['viewport']}")
    left, top, right, bottom = got["box"]
    shot = driver.cdp("Page.captureScreenshot", {"format": "png", "clip": {
        "x": left, "y": top, "width": right - left, "height": bottom - top, "scale": 1}})
    image = load_png(base64.b64decode(shot["data"]))
    k = image.width / 640
    frame = want["frame"]
    axis_x = max(range(640), key=lambda x: sum(frame[y * 640 + x] == "3" for y in range(480)))
    axis_y = max(range(480), key=lambda y: frame[y * 640:(y + 1) * 640].count("3"))

    def lit(x, y, reach=1):
        return any(max(image.get(min(max(i, 0), image.width - 1), min(max(j, 0), image.height - 1))) > 40
                   for i in range(int(x) - reach, int(x) + reach + 1)
                   for j in range(int(y) - reach, int(y) + reach + 1))
    gaps = [f"axis row {y}" for y in range(image.height) if not lit((axis_x + 0.5) * k, y, 0)]
    gaps += [f"axis column {x}" for x in range(image.width) if not lit(x, (axis_y + 0.5) * k, 0)]
    curve = [(i % 640, i // 640) for i, c in enumerate(frame) if c == "f"]
    gaps += [f"curve pixel {p}" for p in curve if not lit((p[0] + 0.5) * k, (p[1] + 0.5) * k)]
    if gaps:
        raise Failure(f"{len(gaps)} places of the picture are not seen at scale {k:.3f}: {gaps[:5]}")


def case_phone(driver, url, width, height, ratio=1):
    """A whole session by taps on the key bar, on menu rows and the phone keyboard's input
    events."""
    try:
        if ratio != 1:
            # A denser screen gives the text the same size, drawn in ratio times the pixels.
            phone(driver, width, height)
            start_page(driver, url)
            plain = driver.execute(READ_LAYOUT)
        phone(driver, width, height, ratio)
        start_page(driver, url)
        layout = driver.execute(READ_LAYOUT)
        if ratio != 1 and (layout["fontSize"] < plain["fontSize"] or layout["fontSize"] * ratio < 18):
            raise Failure(f"text at {layout['fontSize']} px ({plain['fontSize']} px at one device "
                          f"pixel a pixel) at {ratio} device pixels a pixel")
        if not layout["keybarShown"]:
            raise Failure("no key bar on a touch screen")
        if not inside(layout["grid"], layout["viewport"]):
            raise Failure(f"the text screen {layout['grid']} is cut by the viewport {layout['viewport']}")
        landscape = width > height
        if landscape and layout["fontSize"] < 12:
            raise Failure(f"text at {layout['fontSize']} px on a phone held sideways")
        # A portrait phone: the width filled (allowing zoom), not a thumbnail.
        if not landscape and layout["grid"][2] - layout["grid"][0] < 0.85 * width:
            raise Failure(f"the text screen is {layout['grid'][2] - layout['grid'][0]} px of {width}")
        for name, (_x, _y, w, h) in layout["keys"].items():
            if w < 40 or h < 36:
                raise Failure(f"the {name} key is {w} x {h} px, too small to tap")
        keys = layout["keys"]
        # A menu row is tapped at the cell `offset` columns into its text, where the menu shows
        # it: outside the frame, on its title, on the blank usage screen, nothing is sent.
        menu = REFERENCE.run([])["rows"]
        grid = layout["grid"]

        def cell(text, offset):
            y = next(y for y, row in enumerate(menu) if text in row)
            x = menu[y].index(text) + offset
            return (grid[0] + (x + 0.5) * (grid[2] - grid[0]) / 80,
                    grid[1] + (y + 0.5) * (grid[3] - grid[1]) / 25)
        up, down = "\x1b[A", "\x1b[B"
        # Menu, Használat and back, the questions: digits from the phone's keyboard (both ways
        # it sends them), the rest from the bar; menu rows tapped up and down.
        steps = [("tap", "Down"), ("tap", "Enter"), ("tap", "Enter"),
                 ("row", ("Főmenü", 1, [])), ("row", ("Használat", -6, [])),
                 ("row", ("Használat", 20, [])), ("tap", "End"),
                 ("row", ("Használat", 2, [up, "\r"])), ("row", ("Használat", 2, [])),
                 ("tap", "Enter"), ("tap", "Up"), ("tap", "Home"),
                 ("row", ("Használat", 2, [down, "\r"])),
                 ("tap", "Enter"), ("tap", "Home"), ("tap", "Enter"),
                 ("type", "1"), ("tap", "Enter"), ("type229", "1"), ("tap", "Enter"),
                 ("type", "1"), ("tap", "Enter"), ("tap", "-"), ("type229", "2"), ("tap", "BS"),
                 ("type", "3"), ("tap", "Enter"), ("tap", "$"), ("type", "0"), ("tap", "Enter")]
        wire = {"Down": "\x1b[B", "Up": "\x1b[A", "Home": "\x1b[H", "End": "\x1b[F",
                "Enter": "\r", "BS": "\x7f", "Esc": "\x1b"}
        events = []
        for how, what in steps:
            if how == "tap":
                tap(driver, *keys[what][:2])
                events.append(wire.get(what, what))
            elif how == "row":
                tap(driver, *cell(*what[:2]))
                events += what[2]
            else:
                phone_typing(driver, what, how == "type229")
                events.append(what)
            try:
                expect_screen(driver, REFERENCE.run_events(events))
            except Failure as failure:
                raise Failure(f"after {how} {what!r}: {failure}") from None
        want = REFERENCE.run_events(events)
        got = expect_canvas(driver, want)
        check_graph_shown(driver, want, got)
        # A tap on the graph closes it, as a key does, and the run ends.
        tap(driver, (got["box"][0] + got["box"][2]) / 2, (got["box"][1] + got["box"][3]) / 2)
        closed = expect_screen(driver, REFERENCE.run_events(events + ["\r"]))
        if closed["exit"] != 0:
            raise Failure(f"the tap on the graph ended the run with {closed['exit']}")
        print(f"  {width} x {height}: text at {layout['fontSize']} px, graph at scale {got['scale']:.3f}")
    finally:
        desktop(driver)


# ---- accessibility ----

def audit(driver, where):
    """axe-core over the page as it stands: no serious or critical violation."""
    if not driver.execute("return typeof axe !== 'undefined';"):
        driver.execute(open(AXE, encoding="utf-8").read() + "\nreturn true;")
    found = driver.execute_async("""
const done = arguments[arguments.length - 1];
axe.run(document, {resultTypes: ["violations"]}).then(
  (r) => done(r.violations.map((v) => ({id: v.id, impact: v.impact, help: v.help,
                                        targets: v.nodes.slice(0, 3).map((n) => n.target)}))),
  (e) => done([{id: "axe", impact: "critical", help: String(e), targets: []}]));""")
    bad = [v for v in found if v["impact"] in ("serious", "critical")]
    if bad:
        raise Failure(f"{where}: " + "; ".join(f"{v['id']} ({v['impact']}): {v['help']} {v['targets']}"
                                               for v in bad))


READ_ACCESS = """
const area = fuggvenyPage.term.textarea;
return {label: area.getAttribute("aria-label"), announced: document.getElementById("announce").textContent,
        lang: document.documentElement.lang,
        outline: getComputedStyle(document.getElementById("screen")).outlineStyle,
        rows: document.querySelectorAll(".xterm-accessibility-tree [role=listitem]").length};
"""


def case_access(driver, url):
    """Every screen audited; the screen reader is told each new screen; the focus is seen."""
    start_page(driver, url)
    info = driver.execute(READ_ACCESS)
    if info["lang"] != "hu" or not info["label"] or "Terminal" in info["label"]:
        raise Failure(f"the input is labelled {info['label']!r} on a page in {info['lang']!r}")
    if info["rows"] < 25:
        raise Failure("the widget's screen-reader rows are missing")
    if info["outline"] in ("none", ""):
        raise Failure("the focused program screen shows no focus")
    screens = [([], ["Főmenü", "Kiválasztva: Függvényábrázolás"]), ([DOWN], ["Kiválasztva: Használat"]),
               ([ENTER], None), ([ENTER], ["Főmenü"]), ([HOME, ENTER], ["Hányadfokú a függvény?"]),
               (["1", ENTER], ["Mennyi az X"])]
    typed = []
    for keys, said in screens:
        typed += keys
        driver.keys(*keys)
        expect_screen(driver, REFERENCE.run(typed))
        if said:
            wait_for(f"the screen reader was not told {said}", lambda: (
                all(s in driver.execute(READ_ACCESS)["announced"] for s in said), None,
                driver.execute(READ_ACCESS)["announced"]))
        audit(driver, f"after {wire_events(typed)!r}")
    keys = SINE
    start_page(driver, url)
    driver.keys(*keys)
    expect_canvas(driver, REFERENCE.run(keys))
    audit(driver, "the graph")
    driver.keys("x")
    expect_screen(driver, REFERENCE.run(keys + ["x"]))
    audit(driver, "the end")


# ---- the picture and the link ----

def case_picture(driver, url, downloads):
    """The saved picture is the framebuffer, pixel for pixel, in the palette's colours."""
    start_page(driver, url)
    driver.keys(*MIXED[0])
    want = REFERENCE.run(MIXED[0])
    expect_canvas(driver, want)
    for name in os.listdir(downloads):
        os.remove(os.path.join(downloads, name))
    if isinstance(driver, WebDriver):
        driver.cdp("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    driver.execute('document.querySelector("#graph-screen .save").click();')
    path = os.path.join(downloads, "fuggveny.png")
    wait_for("no picture was saved", lambda: (os.path.exists(path) and not any(
        n.endswith((".crdownload", ".part")) for n in os.listdir(downloads)), None,
        os.listdir(downloads)))
    image = load_png(open(path, "rb").read())
    if (image.width, image.height) != (640, 480):
        raise Failure(f"the saved picture is {image.width} x {image.height}")
    colours = {tuple((c >> s) & 255 for s in (16, 8, 0)): f"{i:x}"
               for i, c in enumerate(REFERENCE.mode[1])}
    wrong = [(x, y) for y in range(480) for x in range(640)
             if colours.get(image.get(x, y)) != want["frame"][y * 640 + x]]
    if wrong:
        raise Failure(f"{len(wrong)} pixels of the saved picture differ, first at {wrong[0]}")


def case_link(driver, url):
    """A shared link replays the keys to the same screen and picture; bad fragments are refused."""
    start_page(driver, url)
    keys = TO_QUESTIONS + ["2", ENTER, "-", "3", ENTER, "4", ENTER, UP, "7", ENTER, "1", ENTER,
                           "2", "0", ENTER, "0", ENTER]
    driver.keys(*keys)
    want = REFERENCE.run(keys)
    expect_canvas(driver, want)
    link = driver.execute('return document.querySelector("#graph-screen .share").href;')
    if "#keys=" not in link:
        raise Failure(f"the link {link!r} holds no keys")
    driver.navigate("about:blank")
    start_page(driver, link, want)
    expect_canvas(driver, want)
    bad = {"junk": "#<script>alert(1)</script>", "huge": "#keys=" + "1," * 5000 + "1",
           "control byte": "#keys=Enter,%1B%5BA", "unknown name": "#keys=Enter,Alert",
           "not in the code page": "#keys=Enter,%E2%82%AC", "bad escape": "#keys=Enter,%ZZ",
           "two characters": "#keys=Enter,12"}
    for what, fragment in bad.items():
        driver.navigate("about:blank")
        got = start_page(driver, url + fragment)
        if "nem játszom le" not in got["notice"] or got["runs"] != 1:
            raise Failure(f"{what}: the fragment was not refused with a line (notice {got['notice']!r})")
    # The run after a refused link is an ordinary one.
    driver.keys(*SINE)
    expect_canvas(driver, REFERENCE.run(SINE))


# ---- installed, offline, from disk ----

def case_offline(driver, page_dir):
    """After one visit the page runs with no network: the service worker has it all."""
    with served(page_dir) as url:
        start_page(driver, url)
        wait_for("the service worker never took the page", lambda: (driver.execute(
            "return navigator.serviceWorker.controller !== null;"), None, "no controller"))
        chromium = isinstance(driver, WebDriver)
        if chromium:
            errors = driver.cdp("Page.getInstallabilityErrors").get("installabilityErrors", [])
            if errors:
                raise Failure(f"the page cannot be installed: {errors}")
    # The server is gone, and Chromium is told there is no network either.
    network = {"latency": 0, "downloadThroughput": -1, "uploadThroughput": -1}
    if chromium:
        driver.cdp("Network.enable")
        driver.cdp("Network.emulateNetworkConditions", {"offline": True, **network})
    try:
        start_page(driver, url)
        driver.keys(*SINE)
        expect_canvas(driver, REFERENCE.run(SINE))
        # A shared link as a messenger passes it on, with a query added.
        start_page(driver, url + "?from=chat")
    finally:
        if chromium:
            driver.cdp("Network.emulateNetworkConditions", {"offline": False, **network})


REFERENCE = None


def main():
    global REFERENCE
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("page_dir")
    parser.add_argument("reference_run")
    parser.add_argument("--browser", choices=["chromium", "firefox"], default="chromium")
    parser.add_argument("--screenshots", help="folder for PNG screenshots of the menu and graphs")
    parser.add_argument("--only", help="run only the cases whose names hold this text")
    args = parser.parse_args()
    REFERENCE = Reference(args.reference_run)
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
    if not os.path.exists(os.path.join(args.page_dir, "index.html")):
        raise SystemExit(f"{args.page_dir}/index.html is missing: run make web first")

    cases = [("menu", lambda d, u: case_menu(d, u)),
             ("questions", case_questions),
             ("error 106", case_error_106),
             ("ctrl-c", case_ctrl_c),
             ("graphs", lambda d, u: case_graphs(d, u, args.screenshots)),
             ("new run", case_new_run),
             ("from disk", lambda d, u: case_one_file(d, args.page_dir)),
             ("accessibility", case_access),
             ("link", case_link),
             ("saved picture", lambda d, u: case_picture(d, u, downloads)),
             ("offline", lambda d, u: case_offline(d, args.page_dir))]
    # Device emulation, taps and phone-keyboard events are Chromium's DevTools protocol's.
    if args.browser == "chromium":
        cases += [("phone 390 x 844", lambda d, u: case_phone(d, u, 390, 844)),
                  ("phone 844 x 390", lambda d, u: case_phone(d, u, 844, 390)),
                  ("phone 390 x 844, 3 device pixels a pixel",
                   lambda d, u: case_phone(d, u, 390, 844, 3))]
    cases = [(name, case) for name, case in cases if args.only is None or args.only in name]
    passed = failed = 0
    downloads = tempfile.mkdtemp(prefix="fuggveny-downloads-")
    browser = functools.partial(firefox, downloads) if args.browser == "firefox" else chromium
    with served(args.page_dir) as url, browser() as driver:
        for name, case in cases:
            try:
                case(driver, url)
                if name == "menu" and args.screenshots:
                    driver.screenshot(os.path.join(args.screenshots, "menu.png"))
                print(f"ok: {name}")
                passed += 1
            except Failure as failure:
                print(f"FAIL: {name}: {failure}")
                failed += 1
    shutil.rmtree(downloads, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
