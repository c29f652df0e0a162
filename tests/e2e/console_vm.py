#!/usr/bin/env python3
"""The program on a Linux virtual console, as a user there sees it, in a QEMU machine.

  console_vm.py BUILD_DIR --machine NAME [--timing N]

std, virtio, fbdev, fbdev_1280x1024: the graph in pixels (KMS on bochs, KMS on virtio-gpu, the
VESA framebuffer at 640 x 480 and at 1280 x 1024) compared pixel for pixel with the picture drawn
in memory, then the ways out of it. fonts: the menu and the cell graph read back glyph by glyph
with the kernel's font and Lat2-Terminus16, and the cells where the card cannot be had.
--timing N: last Enter to the complete graph, N times, in pixels and in cells.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import vm  # noqa: E402

TO_GRAPH = "\r1\r1\r1\r0\r0"      # the typical run (sin x) up to its last Enter
NEAREST = {"ő": "ö", "ű": "ü", "Ő": "Ö", "Ű": "Ü"}
# The kernel's console colours, by text attribute colour number.
TEXT_COLOURS = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
                (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
                (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
BLACK, LIGHT_GREY = TEXT_COLOURS[0], TEXT_COLOURS[7]

MACHINES = {
    "std": dict(vga="std", modules=["bochs"]),
    "virtio": dict(vga="virtio", modules=["virtio_pci", "virtio_gpu"]),
    # vga= is the real-mode setup's: only the compressed kernel's own entry sets the mode.
    "fbdev": dict(vga="std", modules=[], real_mode=True, append="vga=0x312"),
    # A mode the display keeps: the picture at scale 2, centred between black bands.
    "fbdev_1280x1024": dict(vga="std", modules=[], real_mode=True, append="vga=0x31B"),
    "fonts": dict(vga="std", modules=["bochs"]),
}


class Failure(Exception):
    pass


class Run:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.artefacts = os.path.join(self.build, "vm", "screens")
        os.makedirs(self.artefacts, exist_ok=True)
        self.name = args.machine
        self.failures = []

    def tool(self, name):
        return os.path.join(self.build, name)

    def case(self, title, body, *args):
        print(f"--- {self.name}: {title}", flush=True)
        try:
            body(*args)
            return True
        except (Failure, RuntimeError) as failure:
            path = os.path.join(self.artefacts, f"{self.name}-{len(self.failures)}.png")
            self.machine.screen().save_png(path)
            self.failures.append(f"{title}: {failure} (screen: {path})")
            print(f"FAIL: {failure}", flush=True)
            # What is left of a failed case must not spoil the next.
            self.machine.shell("killall -9 fuggveny; sleep 0.3; printf '\\033c' >/dev/tty1")
            return False


def expect(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {timeout} s")
        time.sleep(interval)


# --- reading the screen ----------------------------------------------------------------------

def expected_picture(run, width, height):
    path = os.path.join(run.machine.dir, f"expected-{width}x{height}.ppm")
    if not os.path.exists(path):
        subprocess.run([run.tool("typical_picture"), str(width), str(height), path], check=True)
    return vm.Screen.load(path)


def expected_screen(run, width, height):
    """The in-memory picture at the largest whole scale that fits, centred, black elsewhere."""
    scale = min(width // 640, height // 480)
    if scale < 1:
        return None
    picture = expected_picture(run, 640, 480)
    left, top = (width - 640 * scale) // 2, (height - 480 * scale) // 2
    black = b"\0\0\0"
    rows = []
    for y in range(480):
        pixels = range(640 * y, 640 * y + 640)
        line = b"".join(picture.data[x * 3:x * 3 + 3] * scale for x in pixels)
        rows.append(black * left + line + black * (width - left - 640 * scale))
    blank = black * width
    bottom = height - top - 480 * scale
    return blank * top + b"".join(row * scale for row in rows) + blank * bottom


def picture_differences(run, screen):
    """What differs between the screen and the expected one, as the picture comparer sees it."""
    path = os.path.join(run.machine.dir, "shot.ppm")
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (screen.width, screen.height) + screen.data)
    result = subprocess.run([sys.executable, os.path.join(HERE, "compare_picture.py"), path,
                             run.tool("typical_picture"), "--mode", "640x480", "--centred"],
                            stdout=subprocess.PIPE, text=True)
    return result.stdout.strip()


def text_differences(cells, model, font):
    """The 80 x 25 text screen of MODEL (rows, attributes) at the top left of CELLS: every
    character as the font has it or as its nearest letter, never a replacement glyph, in its
    colours."""
    wrong = []
    for y, (row, attributes) in enumerate(zip(model["rows"], model["attributes"])):
        for x, ch in enumerate(row):
            attribute = int(attributes[2 * x:2 * x + 2], 16)
            fg = TEXT_COLOURS[attribute & 15]
            bg = TEXT_COLOURS[(attribute >> 4) & 7]
            cell = cells[y][x]
            shown = next((c for c in (ch, NEAREST.get(ch), unicodedata.normalize("NFD", ch)[0])
                          if c and font.has(c)), None)
            if shown is None:
                wrong.append(f"{x},{y}: the font has nothing for {ch!r}")
            elif shown not in cell.chars:
                got = "/".join(sorted(cell.chars)) or "no glyph of the font"
                wrong.append(f"{x},{y}: {ch!r} shows as {got}")
            elif cell.bg != bg or (ch not in font.blank and ch != " " and cell.fg != fg):
                wrong.append(f"{x},{y}: {ch!r} in {cell.fg}/{cell.bg}, expected {fg}/{bg}")
    return wrong


def reads(row, text, fg=LIGHT_GREY, bg=BLACK):
    """Whether a row of cells starts with TEXT in those colours."""
    return len(row) >= len(text) and all(
        ch in c.chars and c.bg == bg and (ch == " " or c.fg == fg) for ch, c in zip(text, row))


def cell_dots(cells):
    """The dots of a cell graph: half blocks two to a cell, or full blocks one to a cell."""
    halves = any(c.chars & {"▀", "▄"} for row in cells for c in row)
    dots, wrong = [], []
    for y, row in enumerate(cells):
        top, bottom = [], []
        for x, c in enumerate(row):
            if "▀" in c.chars:
                top.append(c.fg), bottom.append(c.bg)
            elif "▄" in c.chars:
                top.append(c.bg), bottom.append(c.fg)
            elif "█" in c.chars or " " in c.chars:
                # One colour: the cell's.
                top.append(c.fg), bottom.append(c.fg)
            else:
                wrong.append(f"cell {x},{y} is {'/'.join(sorted(c.chars)) or 'no glyph'}")
                top.append(None), bottom.append(None)
        dots.append(top)
        if halves:
            dots.append(bottom)
    return dots, wrong


def cell_graph_differences(run, cells):
    dots, wrong = cell_dots(cells)
    if wrong:
        return f"{len(wrong)} cells are not graph cells; first: " + "; ".join(wrong[:4])
    height, width = len(dots), len(dots[0])
    picture = expected_picture(run, width, height)
    for y in range(height):
        for x in range(width):
            want = picture.pixel(x, y)
            if dots[y][x] != want:
                wrong.append(f"dot {x},{y} is {dots[y][x]}, expected {want}")
    if wrong:
        return f"{len(wrong)} dots differ from the {width}x{height} picture; first: " + \
            "; ".join(wrong[:4])
    return None


# --- the cases -------------------------------------------------------------------------------

class Cases:
    def __init__(self, run):
        self.run, self.m = run, run.machine
        self.console = self.m.screen()
        self.expected = {}

    def font(self, tty="/dev/tty1"):
        return vm.Font(self.m.check(f"/opt/console_font {tty}"))

    def start(self, environment=""):
        """The program started on a cleared console; back once it has the console in its raw
        mode: a key typed before that is the line discipline's (Enter read as a line feed)."""
        self.m.check("printf '\\033c' >/dev/tty1")
        self.m.start(environment)
        wait_for(lambda: "-icanon" in " ".join(self.m.check("stty -F /dev/tty1 -a")), 30,
                 "the program's raw mode")

    def to_graph(self, environment="", keys=TO_GRAPH):
        self.start(environment)
        self.m.type(keys)

    def graph_shown(self):
        screen = self.m.screen()
        key = (screen.width, screen.height)
        if key not in self.expected:
            self.expected[key] = expected_screen(self.run, *key)
        return screen if screen.data == self.expected[key] else None

    def wait_graph(self, what):
        try:
            return wait_for(self.graph_shown, 30, what)
        except Failure as failure:
            raise Failure(f"{failure}: {picture_differences(self.run, self.m.screen())}")

    def text_back(self, screen_before):
        """After the end: the console's own mode and readable text in its default colours."""
        self.m.check("printf 'text is back\\n' >/dev/tty1")

        def back():
            screen = self.m.screen()
            if (screen.width, screen.height) != (screen_before.width, screen_before.height):
                return None
            return any(reads(row, "text is back")
                       for row in vm.read_cells(screen, self.font(), columns=12))
        wait_for(back, 30, f"readable text in the console's {screen_before.width}x"
                 f"{screen_before.height} mode")

    def pixels(self):
        self.to_graph()
        self.m.keys("ret")
        self.wait_graph("graph equal to the picture in memory")

    def vt_switch(self):
        self.m.keys("ctrl-alt-f2")

        def second():
            cells = vm.read_cells(self.m.screen(), self.font("/dev/tty2"), rows=1, columns=14)
            return reads(cells[0], "second console")
        wait_for(second, 30, "second console after Ctrl-Alt-F2")
        self.m.keys("ctrl-alt-f1")
        self.wait_graph("graph again after Ctrl-Alt-F1")

    def key_ends(self):
        self.m.keys("x")
        status = self.m.wait_exit()
        expect(status == 0, f"exit status {status} after the key")
        self.text_back(self.console)

    def crash(self):
        self.pixels()
        self.m.check("kill -SEGV $(pidof fuggveny)")
        status = self.m.wait_exit()
        expect(status == 128 + 11, f"exit status {status} after SIGSEGV")
        self.text_back(self.console)

    def job_stop(self):
        """Ctrl-Z during the graph in a shell with job control: the shell's text while the
        program is stopped, the graph again after fg."""
        self.m.check("echo 'exec env TERM=linux LANG=C.UTF-8 /opt/fuggveny' >/tmp/job")
        self.m.check("printf '\\033c' >/dev/tty1; openvt -c 1 -s -- su user -c 'exec sh -i'")

        def modes():
            return " ".join(self.m.check("stty -F /dev/tty1 -a")).split()
        # The shell's line editor and the program both read without canonical mode; only the
        # program also takes Enter as it comes (-icrnl).
        wait_for(lambda: "-icanon" in modes() and "icrnl" in modes(), 30, "the shell's prompt")
        self.m.keys("s", "h", "spc", "slash", "t", "m", "p", "slash", "j", "o", "b", "ret")
        wait_for(lambda: "-icrnl" in modes(), 30, "the program's raw mode")
        self.m.type(TO_GRAPH)
        self.m.keys("ret")
        self.wait_graph("graph before Ctrl-Z")
        self.m.keys("ctrl-z")

        def stopped_line():
            font = self.font()
            return any("Stopped" in "".join(min(c.chars) if c.chars else "?" for c in row)
                       for row in vm.read_cells(self.m.screen(), font))
        wait_for(stopped_line, 30, "the shell's Stopped line on the console's text")
        self.m.keys("f", "g", "ret")
        self.wait_graph("graph again after fg")
        self.m.keys("x")
        wait_for(lambda: not self.m.shell("pidof fuggveny")[1], 30, "the end after the key")
        # The shell goes too, so tty1 is free for what comes next.
        self.m.check("for p in $(pidof sh); do [ $(readlink /proc/$p/fd/0) = /dev/tty1 ] && "
                     "kill -9 $p; done; true")

    def load_font(self, font_file):
        if font_file:
            self.m.check(f"chvt 1; loadfont </opt/{font_file}")
        return self.font()

    def wait_cell_graph(self, font, what):
        last = ["nothing read"]

        def graph():
            last[0] = cell_graph_differences(self.run, vm.read_cells(self.m.screen(), font))
            return not last[0]
        try:
            wait_for(graph, 30, what, interval=0.3)
        except Failure as failure:
            raise Failure(f"{failure}: {last[0]}")

    def menu(self, font_file):
        font = self.load_font(font_file)
        self.start("FUGGVENY_GRAPHICS=terminal")
        model = json.loads(subprocess.run([self.run.tool("tests/web_reference")], check=True,
                                          stdout=subprocess.PIPE, text=True).stdout)
        last = []

        def menu():
            last[:] = text_differences(vm.read_cells(self.m.screen(), font), model, font)
            return not last
        try:
            wait_for(menu, 30, "menu")
        except Failure:
            raise Failure(f"{len(last)} cells differ from the menu; first: " + "; ".join(last[:5]))
        finally:
            self.m.keys("end", "ret")
        self.m.wait_exit()

    def cell_graph(self, font_file):
        font = self.load_font(font_file)
        self.to_graph("FUGGVENY_GRAPHICS=terminal")
        self.m.keys("ret")
        self.wait_cell_graph(font, "cell graph")
        self.m.keys("x")
        self.m.wait_exit()

    def falls_back(self, setup, undo):
        """Where the card cannot be had, the forced console display fails with status 1 and auto
        draws in cells; the framebuffer device beside the card would be invisible."""
        self.m.check(setup)
        try:
            self.to_graph("FUGGVENY_GRAPHICS=console")
            self.m.keys("ret")
            status = self.m.wait_exit()
            expect(status == 1, f"console display forced: status {status}")
            self.to_graph()
            self.m.keys("ret")
            self.wait_cell_graph(self.font(), "cell graph")
            self.m.keys("x")
            self.m.wait_exit()
        finally:
            self.m.check(undo)


def timing(cases, count):
    """Last Enter to a screen equal to the complete graph, polled by screendump as fast as it
    goes; beside it, the echo of the key typed before it (what the polling itself costs)."""
    figures = {}
    cases.start()
    pid = cases.m.check("pidof fuggveny")[0]
    maps = cases.m.check(f"grep -o '/[^ ]*' /proc/{pid}/maps | sort -u")
    devices = cases.m.check(f"ls -l /proc/{pid}/fd | grep -o '/dev/.*' | sort -u")
    print("the menu maps " + " ".join(os.path.basename(m) for m in maps) +
          "; its open devices: " + " ".join(devices))
    cases.m.keys("end", "ret")
    cases.m.wait_exit()

    def elapsed(key, done):
        start = time.monotonic()
        cases.m.keys(key)
        wait_for(done, 15, "screen", interval=0)
        return time.monotonic() - start
    for label, environment in (("pixels", "FUGGVENY_GRAPHICS=console"),
                               ("cells", "FUGGVENY_GRAPHICS=terminal")):
        cases.to_graph(environment)
        cases.m.keys("ret")
        if label == "pixels":
            final = cases.wait_graph("graph")
        else:
            font = cases.font()
            final = wait_for(lambda: (lambda s: s if not cell_graph_differences(
                cases.run, vm.read_cells(s, font)) else None)(cases.m.screen()), 10, "cells")
        cases.m.keys("x")
        cases.m.wait_exit()
        for _ in range(count):
            cases.to_graph(environment, TO_GRAPH[:-1])
            time.sleep(0.5)
            before = cases.m.screen().data
            figures.setdefault(f"echo of a digit ({label} run)", []).append(
                elapsed(TO_GRAPH[-1], lambda: cases.m.screen().data != before))
            time.sleep(0.3)
            figures.setdefault(f"{label} graph", []).append(
                elapsed("ret", lambda: cases.m.screen().data == final.data))
            cases.m.keys("x")
            cases.m.wait_exit()
    for label, times in figures.items():
        print(f"last key to the {label}: median {statistics.median(times) * 1000:.0f} ms "
              f"({min(times) * 1000:.0f}-{max(times) * 1000:.0f}) over {count}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--machine", choices=MACHINES, required=True)
    parser.add_argument("--timing", type=int, default=0)
    args = parser.parse_args()
    run = Run(args)
    kernel = vm.Kernel(run.build)
    options = dict(MACHINES[args.machine])
    modules = options.pop("modules")
    initramfs = os.path.join(run.build, "vm", f"initramfs-{args.machine}-{os.getpid()}")
    fonts = {"/opt/Lat2-Terminus16.psf": os.path.join(kernel.fonts, "Lat2-Terminus16.psf")}
    vm.make_initramfs(initramfs, kernel, modules, {
        "/opt/fuggveny": run.tool("fuggveny"), "/opt/console_font": run.tool("console_font"),
        **fonts})
    try:
        with vm.Machine(kernel, initramfs, **options) as machine:
            os.unlink(initramfs)
            run.machine = machine
            print(f"{args.machine}: booted in {machine.boot_seconds:.1f} s", flush=True)
            cases = Cases(run)
            if args.timing:
                timing(cases, args.timing)
                return 0
            if args.machine == "fonts":
                for font in (None, "Lat2-Terminus16.psf"):
                    name = font or "the kernel's font"
                    run.case(f"menu, {name}", cases.menu, font)
                    run.case(f"cell graph, {name}", cases.cell_graph, font)
                    if font:
                        continue
                    # The first to open the card becomes its master, as a desktop on another
                    # console would.
                    run.case("another KMS master: cells", cases.falls_back,
                             "(exec sleep 1000 </dev/dri/card0) & echo $! >/tmp/master",
                             "kill $(cat /tmp/master)")
                    run.case("no access to the card: cells", cases.falls_back,
                             "chmod 600 /dev/dri/card0", "chmod 660 /dev/dri/card0")
            else:
                # One run of the program: each case goes on from where the one before left it.
                if run.case("the graph in pixels", cases.pixels) and \
                        run.case("Ctrl-Alt-F2, Ctrl-Alt-F1", cases.vt_switch):
                    run.case("a key ends it, the text comes back", cases.key_ends)
                if args.machine in ("std", "fbdev"):
                    run.case("SIGSEGV during the graph", cases.crash)
                    run.case("Ctrl-Z during the graph, then fg", cases.job_stop)
    finally:
        if os.path.exists(initramfs):
            os.unlink(initramfs)
    for failure in run.failures:
        print("FAIL: " + failure)
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
