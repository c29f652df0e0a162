#!/usr/bin/env python3
"""Compares the graph on a real screen with the picture the program draws in memory.

  compare_picture.py SCREENSHOT TYPICAL_PICTURE [--mode WxH] [--area X,Y,W,H] [--centred]

SCREENSHOT is an XWD file (Xvfb's -fbdir screen), a binary PPM (grim) or a PNG (weston). The picture's place is
where its axes are: they span the whole mode, so the cyan bounding box inside AREA (default: the
whole screenshot) is the picture. With --mode the picture is that mode at a whole scale, else it
is at scale 1 and the mode is the box's size. TYPICAL_PICTURE draws the expected picture at that
mode; every screen pixel must be the expected colour (a terminal's colour registers may round a
channel by a few units). --centred: the rest of AREA is black and the picture sits in its middle.
Prints the mode, scale and place, or what differs, and exits 1 on a difference.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import load  # noqa: E402

# The graphics mode's colours, as TYPICAL_PICTURE --palette tells them (main() fills these in).
PALETTE = []
RGB = []
CYAN = 3
TOLERANCE = 4


CACHE = {}


def index_of(rgb):
    if rgb not in CACHE:
        CACHE[rgb] = next((i for i, want in enumerate(RGB)
                           if all(abs(a - b) <= TOLERANCE for a, b in zip(rgb, want))), None)
    return CACHE[rgb]


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    if os.path.getsize(args[0]) == 0:
        print("no screenshot")
        return 1
    screen, maker = load(args[0]), args[1]
    listed = subprocess.run([maker, "--palette"], check=True, capture_output=True, text=True).stdout
    PALETTE[:] = [int(line, 16) for line in listed.split()]
    RGB[:] = [((c >> 16) & 255, (c >> 8) & 255, c & 255) for c in PALETTE]
    mode = area = None
    centred = False
    rest = args[2:]
    while rest:
        option = rest.pop(0)
        if option == "--mode":
            mode = tuple(int(v) for v in rest.pop(0).split("x"))
        elif option == "--area":
            area = tuple(int(v) for v in rest.pop(0).split(","))
        elif option == "--centred":
            centred = True
        else:
            sys.exit("unknown option " + option)
    ax, ay, aw, ah = area or (0, 0, screen.width, screen.height)
    if ax < 0 or ay < 0 or ax + aw > screen.width or ay + ah > screen.height:
        sys.exit(f"area {ax},{ay} {aw}x{ah} is off the {screen.width}x{screen.height} screen")

    xs, ys = [], []
    for y in range(ay, ay + ah):
        for x in range(ax, ax + aw):
            if index_of(screen.get(x, y)) == CYAN:
                xs.append(x)
                ys.append(y)
    if not xs:
        print("no cyan axes on the screen")
        return 1
    left, top = min(xs), min(ys)
    width, height = max(xs) - left + 1, max(ys) - top + 1
    if mode:
        scale = width // mode[0]
        if scale < 1 or width != mode[0] * scale or height != mode[1] * scale:
            print(f"the axes span {width}x{height}: no whole scale of {mode[0]}x{mode[1]}")
            return 1
    else:
        mode, scale = (width, height), 1

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "expected.ppm")
        subprocess.run([maker, str(mode[0]), str(mode[1]), path], check=True)
        expected = load(path)

    wrong = []
    for y in range(height):
        for x in range(width):
            want = index_of(expected.get(x // scale, y // scale))
            got = screen.get(left + x, top + y)
            if index_of(got) != want:
                wrong.append(f"({x},{y}) is {bytes(got).hex()}, expected {PALETTE[want]:06x}")
    if centred:
        if (left - ax, top - ay) != ((aw - width) // 2, (ah - height) // 2):
            wrong.append(f"the picture is at {left - ax},{top - ay} of the {aw}x{ah} area, "
                         f"not centred")
        for y in range(ay, ay + ah):
            for x in range(ax, ax + aw):
                inside = left <= x < left + width and top <= y < top + height
                if not inside and index_of(screen.get(x, y)) != 0:
                    wrong.append(f"({x},{y}) beside the picture is {bytes(screen.get(x, y)).hex()}")
                    break
    if wrong:
        print(f"{len(wrong)} pixels differ from the {mode[0]}x{mode[1]} picture at scale {scale}, "
              f"placed at {left},{top}; first: " + "; ".join(wrong[:5]))
        return 1
    print(f"mode {mode[0]}x{mode[1]} scale {scale} at {left},{top}: all pixels as in memory")
    return 0


if __name__ == "__main__":
    sys.exit(main())
