#!/usr/bin/env python3
"""Runs the sessions in sessions.txt: each case's keys typed into the real program on a
pseudo-terminal and given to the reference run (the program on the in-memory console and
display), and what each ends with checked against the case and against the other: every cell's
character and colours, the exit code, and, where the case draws a graph, the picture.

usage: run_cases.py FUGGVENY WEB_REFERENCE [CASE-NAME ...]
"""
import codecs
import concurrent.futures
import fcntl
import json
import os
import re
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Pty, program_environment  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
COLUMNS, ROWS = 80, 25
# A cell of 8 x 20 pixels: the terminal then shows a sixel picture at 640 x 480, one pixel per
# pixel of the graphics screen, and what it is sent can be compared with the reference's frame.
CELL_WIDTH, CELL_HEIGHT = 8, 20
TIMEOUT = 15.0
# The program takes a lone ESC as the key only after a short wait for what may follow it.
AFTER_ESCAPE = 0.1
# A screen that matches is taken as the last one once the program has read every key and has
# written nothing for this long: a key it handles late cannot slip past the check.
QUIET = 0.2

KEYS = {
    "Enter": "\r", "Esc": "\x1b", "Tab": "\t", "Backspace": "\x7f", "Space": " ",
    "Up": "\x1b[A", "Down": "\x1b[B", "Right": "\x1b[C", "Left": "\x1b[D",
    "Home": "\x1b[H", "End": "\x1b[F", "PgUp": "\x1b[5~", "PgDn": "\x1b[6~",
    "Ins": "\x1b[2~", "Del": "\x1b[3~", "F1": "\x1bOP", "F2": "\x1bOQ", "F10": "\x1b[21~",
    "Ctrl-C": "\x03", "Ctrl-Z": "\x1a",
}
# The PC colour numbers' ANSI colours, as the terminal shows a cell's attribute.
ANSI = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


COLOUR_NAMES = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "lightgrey",
                "darkgrey", "lightblue", "lightgreen", "lightcyan", "lightred", "lightmagenta",
                "yellow", "white"]


class CaseFailed(Exception):
    pass


def load_cases(path):
    """The cases of sessions.txt (its head says how they are written), as dicts."""
    cases, case, block = [], None, None
    for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        where = "%s:%d" % (os.path.basename(path), number)
        if line.startswith("#"):
            continue
        if line.startswith("== "):
            case, block = {"name": line[3:].strip(), "where": where}, None
            cases.append(case)
            continue
        if block is not None and line.startswith("|"):
            block.append(line[1:])
            continue
        block = None
        if not line.strip():
            continue
        key, _, value = line.partition(":")
        value = value.strip()
        if case is None or not _:
            sys.exit("%s: not part of a case: %s" % (where, line))
        if key == "keys":
            case["keys"] = value
        elif key == "graphics":
            case["graphics"] = value
        elif key == "exit":
            case["exit"] = None if value == "waiting" else int(value)
        elif key == "screen":
            block = case["screen"] = []
        elif key.startswith("row "):
            case.setdefault("rows", {})[int(key[4:])] = line.partition(":")[2][1:]
        elif key == "matches":
            case.setdefault("matches", []).append(value)
        elif key == "colours":
            match = re.fullmatch(r"rows (\d+)-(\d+) columns (\d+)-(\d+) (\w+) on (\w+)", value)
            if match is None or not {match[5], match[6]} <= set(COLOUR_NAMES):
                sys.exit("%s: colours: rows A-B columns C-D fg on bg" % where)
            top, bottom, left, right = (int(match[i]) for i in range(1, 5))
            attribute = COLOUR_NAMES.index(match[6]) << 4 | COLOUR_NAMES.index(match[5])
            case.setdefault("colours", []).append((top, bottom, left, right, attribute))
        elif key == "graph":
            case["graph"] = value == "yes"
        elif key == "picture as":
            case["picture as"] = value
        else:
            sys.exit("%s: unknown: %s" % (where, key))
    for case in cases:
        if "keys" not in case or "exit" not in case:
            sys.exit("%s: a case says its keys and how it ends" % case["where"])
    return cases


def events(keys):
    """A case's keys as input events: a named key is one, a word of text one per character."""
    out = []
    for word in keys.split():
        out.extend([KEYS[word]] if word in KEYS else list(word))
    return out


# ---------------------------------------------------------------------------------------------
# A terminal of the few controls the program sends, for reading back what the user would see


class Terminal:
    """An 80 x 25 screen of (character, fg, bg) cells with ANSI colour numbers, "d" for the
    terminal's default. Rows that scroll off the top are kept: an ending after a full screen
    scrolls it by a row to put the shell's line below it. A control it does not know is an
    error: a screen read past one could not be trusted."""

    CONTROL = re.compile(rb"\x1b\[([?]?)([0-9;]*)([@-~])|\x1b([P_])(.*?)\x1b\\|\x1b([^[P_])",
                         re.S)

    def __init__(self):
        self.screen = [self.blank_row() for _ in range(ROWS)]
        self.scrolled = []
        self.row = self.column = 0
        self.wrap_pending = False
        self.fg = self.bg = "d"
        self.cursor_visible = True
        self.pictures = []
        # What a read ended in the middle of: a control, or a character's UTF-8 bytes.
        self.pending = b""
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")

    def blank_row(self, bg="d"):
        return [(" ", "d", bg) for _ in range(COLUMNS)]

    def feed(self, data):
        data, self.pending = self.pending + data, b""
        text_start = 0
        for match in self.CONTROL.finditer(data):
            self.text(data[text_start:match.start()])
            text_start = match.end()
            private, params, final, string_kind, string, other = match.groups()
            if string_kind == b"P":
                self.pictures.append(string)
            elif string_kind is None and other is not None:
                raise CaseFailed("unknown control ESC %r" % other)
            elif final is not None:
                self.csi(private, params, final)
        rest = data[text_start:]
        if b"\x1b" in rest:
            rest, self.pending = rest[:rest.index(b"\x1b")], rest[rest.index(b"\x1b"):]
        self.text(rest)

    def text(self, data):
        for char in self.decoder.decode(data):
            if char == "\r":
                self.column, self.wrap_pending = 0, False
            elif char == "\n":
                self.line_feed()
            elif char == "\b":
                self.column, self.wrap_pending = max(self.column - 1, 0), False
            elif char >= " ":
                if self.wrap_pending:
                    self.column, self.wrap_pending = 0, False
                    self.line_feed()
                self.screen[self.row][self.column] = (char, self.fg, self.bg)
                if self.column == COLUMNS - 1:
                    self.wrap_pending = True
                else:
                    self.column += 1

    def line_feed(self):
        self.wrap_pending = False
        if self.row == ROWS - 1:
            self.scrolled.append(self.screen.pop(0))
            self.screen.append(self.blank_row(self.bg))
        else:
            self.row += 1

    def csi(self, private, params, final):
        numbers = [int(p) if p else 0 for p in params.decode().split(";")]
        n = max(numbers[0], 1)
        final = final.decode()
        if private == b"?":
            if numbers == [25] and final in "hl":
                self.cursor_visible = final == "h"
                return
            raise CaseFailed("unknown control CSI ?%s%s" % (params.decode(), final))
        self.wrap_pending = False
        if final in "Hf":
            self.row = min(max(numbers[0], 1), ROWS) - 1
            self.column = min(max(numbers[1] if len(numbers) > 1 else 1, 1), COLUMNS) - 1
        elif final == "A":
            self.row = max(self.row - n, 0)
        elif final == "B":
            self.row = min(self.row + n, ROWS - 1)
        elif final == "C":
            self.column = min(self.column + n, COLUMNS - 1)
        elif final == "D":
            self.column = max(self.column - n, 0)
        elif final == "X":
            for column in range(self.column, min(self.column + n, COLUMNS)):
                self.screen[self.row][column] = (" ", "d", self.bg)
        elif final == "K":
            span = {0: range(self.column, COLUMNS), 1: range(0, self.column + 1),
                    2: range(COLUMNS)}[numbers[0]]
            for column in span:
                self.screen[self.row][column] = (" ", "d", self.bg)
        elif final == "J":
            if numbers[0] == 2:
                self.screen = [self.blank_row(self.bg) for _ in range(ROWS)]
            elif numbers[0] == 0:
                for column in range(self.column, COLUMNS):
                    self.screen[self.row][column] = (" ", "d", self.bg)
                for row in range(self.row + 1, ROWS):
                    self.screen[row] = self.blank_row(self.bg)
            else:
                raise CaseFailed("unknown control CSI %sJ" % params.decode())
        elif final == "m":
            self.sgr(numbers)
        elif final == "c":
            pass  # the question for the terminal's attributes, answered by the pty
        else:
            raise CaseFailed("unknown control CSI %s%s" % (params.decode(), final))

    def sgr(self, numbers):
        i = 0
        while i < len(numbers):
            p = numbers[i]
            if p == 0:
                self.fg = self.bg = "d"
            elif 30 <= p <= 37 or 90 <= p <= 97:
                self.fg = p - 30 if p < 90 else p - 90 + 8
            elif 40 <= p <= 47 or 100 <= p <= 107:
                self.bg = p - 40 if p < 100 else p - 100 + 8
            elif p == 39:
                self.fg = "d"
            elif p == 49:
                self.bg = "d"
            elif p in (38, 48) and numbers[i + 1:i + 2] == [5]:
                if p == 38:
                    self.fg = numbers[i + 2]
                else:
                    self.bg = numbers[i + 2]
                i += 2
            else:
                raise CaseFailed("unknown SGR %d" % p)
            i += 1

    def rows(self, ended_below=False):
        """The screen as the program drew it; ended_below: as it was before the ending moved it
        up a row."""
        if ended_below and self.scrolled:
            return self.scrolled[-1:] + self.screen[:-1]
        return self.screen


def sixel_picture(data):
    """A sixel image as rows of colour register numbers (None where nothing was drawn), and the
    registers it defines as {number: (r, g, b) in percent}; the program numbers its registers
    by the picture's colour numbers."""
    raster = re.match(rb'q"1;1;(\d+);(\d+)', data)
    if raster is None:
        raise CaseFailed("a sixel image without its size")
    width, height = int(raster.group(1)), int(raster.group(2))
    pixels = [[None] * width for _ in range(height)]
    registers = {}
    colour, x, top, i = 0, 0, 0, raster.end()
    while i < len(data):
        c = data[i]
        if c == ord("#"):
            match = re.match(rb"#(\d+)((?:;\d+){4})?", data[i:])
            colour = int(match.group(1))
            if match.group(2):
                kind, *rgb = (int(v) for v in match.group(2).split(b";")[1:])
                if kind != 2:
                    raise CaseFailed("a sixel colour not in RGB")
                registers[colour] = tuple(rgb)
            i += match.end()
            continue
        count = 1
        if c == ord("!"):
            match = re.match(rb"!(\d+)", data[i:])
            count = int(match.group(1))
            i += match.end()
            c = data[i]
        if c == ord("$"):
            x = 0
        elif c == ord("-"):
            x, top = 0, top + 6
        elif 0x3F <= c <= 0x7E:
            bits = c - 0x3F
            for _ in range(count):
                for r in range(6):
                    if bits >> r & 1 and top + r < height and x < width:
                        pixels[top + r][x] = colour
                x += 1
        i += 1
    return pixels, registers


# ---------------------------------------------------------------------------------------------
# The two runs of a case


TIOCGPTN = 0x80045430  # the number of a pseudo-terminal's other side, which termios lacks


class SixelPty(Pty):
    """The program's pseudo-terminal, telling a cell's size in pixels and answering that it
    shows sixel images."""

    DA_REPLY = b"\x1b[?62;4;22c"

    def resize(self, columns, rows):
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, columns * CELL_WIDTH, rows * CELL_HEIGHT))


def reference_run(reference, case):
    display = ["--no-display"] if case.get("graphics", "none") == "none" else []
    out = subprocess.run([reference, *display, *events(case["keys"])], capture_output=True,
                         check=True, timeout=TIMEOUT).stdout
    return json.loads(out)


def reference_cells(result):
    rows = []
    for text, attributes in zip(result["rows"], result["attributes"]):
        colours = [int(attributes[i:i + 2], 16) for i in range(0, len(attributes), 2)]
        rows.append([(char, ANSI[a & 0x0F], ANSI[a >> 4 & 0x07]) for char, a in zip(text, colours)])
    return rows


def cell_differences(want, got, ended):
    """Cells of the two screens that differ. A blank's text colour shows nowhere; once the
    program has ended, the rows it cleared for the shell may be in the terminal's own colours."""
    out = []
    for row, (want_row, got_row) in enumerate(zip(want, got), 1):
        for column, (w, g) in enumerate(zip(want_row, got_row), 1):
            if w[0] == " " and g[0] == " ":
                if w[2] == g[2] or ended and g[2] == "d":
                    continue
            elif w == g:
                continue
            out.append("row %d column %d: reference %r, terminal %r" % (row, column, w, g))
    return out


def text_of(rows):
    return ["".join(cell[0] for cell in row).rstrip() for row in rows]


def real_run(binary, case, settled, want_exit):
    """The program on a pseudo-terminal: the case's keys typed once it reads them, then its
    screen read until it matches the reference's (or it ends); the terminal and its exit code."""
    graphics = case.get("graphics", "none")
    env = program_environment({"FUGGVENY_GRAPHICS": graphics, "TERM": "xterm-256color",
                               "LC_ALL": "C.UTF-8"})
    # A new pseudo-terminal's modes, which the program is to leave as it found them.
    master, slave = os.openpty()
    before = termios.tcgetattr(slave)
    os.close(master)
    os.close(slave)
    pty = SixelPty([binary], env, size=(COLUMNS, ROWS), answer_attributes=True)
    terminal, fed = Terminal(), 0
    # The terminal's side the program reads, to see what it has not read yet.
    number = struct.unpack("I", fcntl.ioctl(pty.fd, TIOCGPTN, b"\0" * 4))[0]
    reader = os.open("/dev/pts/%d" % number, os.O_RDWR | os.O_NOCTTY)

    def unread():
        return struct.unpack("I", fcntl.ioctl(reader, termios.FIONREAD, b"\0" * 4))[0]
    try:
        deadline = time.monotonic() + TIMEOUT
        while pty.modes() & termios.ICANON and not pty.exited():
            if time.monotonic() > deadline:
                raise CaseFailed("the program never read keys")
            pty.pump(0.005)
        typed = events(case["keys"])
        # The keys after the last Enter of a case with a graph are pressed on the graph: typed
        # ahead, they would close it before it was ever shown (waiting keys come first).
        on_graph = len(typed) - typed[::-1].index("\r") if case.get("graph") and "\r" in typed \
            else len(typed)
        for i, event in enumerate(typed):
            if i == on_graph:
                deadline = time.monotonic() + TIMEOUT
                while b"\x1bP" not in pty.out and not pty.exited():
                    if time.monotonic() > deadline:
                        raise CaseFailed("no picture before the keys pressed on the graph")
                    pty.pump(0.005)
            pty.type(event)
            pty.pump(AFTER_ESCAPE if event == "\x1b" else 0.005)
        deadline = time.monotonic() + TIMEOUT
        while True:
            if want_exit is not None:
                code = pty.wait_exit(max(deadline - time.monotonic(), 0))
                if code is None:
                    raise CaseFailed("the program did not end")
                # What it wrote last may still wait to be read.
                while True:
                    size = len(pty.out)
                    pty.pump(0.05)
                    if len(pty.out) == size:
                        break
                terminal.feed(bytes(pty.out))
                return terminal, code, termios.tcgetattr(pty.fd) == before
            pty.pump(0.05)
            terminal.feed(bytes(pty.out[fed:]))
            fed = len(pty.out)
            if pty.exited():
                return terminal, os.waitstatus_to_exitcode(pty.status), None
            if settled(terminal) and unread() == 0:
                pty.pump(QUIET)
                if len(pty.out) == fed and not pty.exited():
                    return terminal, None, None
            if time.monotonic() > deadline:
                return terminal, None, None
    finally:
        pty.kill()
        os.close(reader)
        os.close(pty.fd)


def check_expectations(case, result):
    """What the case itself says the run ends with, checked on the reference's screen."""
    problems = []
    text, code = text_of(reference_cells(result)), result["exit"]
    if code != case["exit"]:
        problems.append("exit code %s, the case says %s" % (code, case["exit"]))
    if "screen" in case:
        want = case["screen"] + [""] * (ROWS - len(case["screen"]))
        for row, (w, g) in enumerate(zip(want, text), 1):
            if w.rstrip() != g:
                problems.append("row %d: %r, the case says %r" % (row, g, w))
    for row, want in case.get("rows", {}).items():
        if text[row - 1] != want.rstrip():
            problems.append("row %d: %r, the case says %r" % (row, text[row - 1], want))
    # A later line of colours says what an earlier one's cells are instead.
    colours = {}
    for top, bottom, left, right, attribute in case.get("colours", []):
        colours.update({(row, column): attribute for row in range(top, bottom + 1)
                        for column in range(left, right + 1)})
    wrong = [(row, column, want) for (row, column), want in sorted(colours.items())
             if int(result["attributes"][row - 1][column * 2 - 2:column * 2], 16) != want]
    for row, column, want in wrong[:5]:
        problems.append("row %d column %d: attribute %s, the case says %02x" % (
            row, column, result["attributes"][row - 1][column * 2 - 2:column * 2], want))
    for pattern in case.get("matches", []):
        if not re.search(pattern, "\n".join(text), re.M):
            problems.append("nothing on the screen matches %r" % pattern)
    return problems


def run_case(binary, reference, case, cases):
    """The problems found in one case, an empty list when there are none."""
    try:
        return case_problems(binary, reference, case, cases)
    except Exception as error:  # one case's breakdown is its failure, not the others'
        return ["could not run: %r" % error]


def case_problems(binary, reference, case, cases):
    result = reference_run(reference, case)
    want_cells = reference_cells(result)
    problems = ["reference: " + p for p in check_expectations(case, result)]
    graph = case.get("graph", False)
    if graph != (result["frame"] is not None):
        problems.append("reference: a graph was %sshown" % ("not " if graph else ""))
    if "picture as" in case:
        other = [c for c in cases if c["name"] == case["picture as"]]
        if not other:
            problems.append("no case named %r" % case["picture as"])
        elif reference_run(reference, other[0])["frame"] != result["frame"]:
            problems.append("reference: the picture is not that of %r" % case["picture as"])
    # While the graph is up, the terminal shows it over cleared cells.
    graph_up = graph and result["exit"] is None
    if graph_up:
        want_cells = [[(" ", "d", 0)] * COLUMNS for _ in range(ROWS)]

    def settled(terminal):
        if graph_up and (not terminal.pictures or picture_differences(result, terminal)):
            return False
        return not cell_differences(want_cells, terminal.rows(), False)
    try:
        terminal, code, modes_kept = real_run(binary, case, settled, result["exit"])
    except CaseFailed as error:
        return problems + ["terminal: %s" % error]
    if code != result["exit"]:
        problems.append("terminal: exit code %s, the reference's %s" % (code, result["exit"]))
    # The ending puts the shell's next line below a screen whose last row is used.
    last = want_cells[-1]
    full = any(char != " " or bg != 0 for char, _, bg in last)
    shown = terminal.rows(ended_below=code is not None and full)
    differences = cell_differences(want_cells, shown, code is not None)
    problems += ["terminal: " + d for d in differences[:10]]
    if code is not None:
        if modes_kept is False:
            problems.append("terminal: its modes were not given back")
        if not terminal.cursor_visible:
            problems.append("terminal: the cursor was left hidden")
        if (terminal.fg, terminal.bg) != ("d", "d"):
            problems.append("terminal: colours left on")
    if graph and result["frame"] is not None:
        problems += ["terminal: " + p for p in picture_differences(result, terminal)]
    return problems


def picture_differences(result, terminal):
    if not terminal.pictures:
        return ["no picture was sent"]
    width, height = result["mode"]
    picture, registers = sixel_picture(terminal.pictures[-1])
    if (len(picture[0]), len(picture)) != (width, height):
        return ["a picture of %dx%d" % (len(picture[0]), len(picture))]
    frame = result["frame"]
    for number in sorted(set(frame)):
        rgb = result["palette"][int(number, 16)]
        want = [(rgb >> shift & 255) * 100 / 255 for shift in (16, 8, 0)]
        got = registers.get(int(number, 16))
        if got is None or any(abs(g - w) > 0.5 for g, w in zip(got, want)):
            return ["colour %s is sent as %s, not as %06x" % (number, got, rgb)]
    wrong = [(x, y) for y in range(height) for x in range(width)
             if picture[y][x] != int(frame[y * width + x], 16)]
    if wrong:
        x, y = wrong[0]
        return ["%d pixels differ from the reference's, the first at %d,%d: %s, not %s" % (
            len(wrong), x, y, picture[y][x], frame[y * width + x])]
    return []


def main():
    binary, reference, *names = sys.argv[1:]
    cases = load_cases(os.path.join(HERE, "sessions.txt"))
    chosen = [case for case in cases if not names or case["name"] in names]
    if not chosen:
        sys.exit("no such case")
    started = time.monotonic()
    # Each case mostly waits for the program; several at a time keep two cores busy.
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        results = list(pool.map(lambda case: run_case(binary, reference, case, cases), chosen))
    failed = 0
    for case, problems in zip(chosen, results):
        print(("FAIL " if problems else "ok   ") + case["name"] +
              (" (%s)" % case["where"] if problems else ""))
        for problem in problems:
            print("     " + problem)
        failed += bool(problems)
    print("%d of %d cases failed (%.1f s)" % (failed, len(chosen), time.monotonic() - started))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
