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
import struct
import subprocess
import sys
import tempfile
import zlib

# The graphics mode's colours, as TYPICAL_PICTURE --palette tells them (main() fills these in).
PALETTE = []
RGB = []
CYAN = 3
TOLERANCE = 4


class Image:
    def __init__(self, width, height, get):
        self.width, self.height, self.get = width, height, get


def load_xwd(data):
    h = struct.unpack(">25I", data[:100])
    offset, width, height, bits, line = h[0] + h[19] * 12, h[4], h[5], h[11], h[12]
    if bits != 32 or h[6] != 0:
        sys.exit("expects a 32-bit little-endian XWD screen")

    def get(x, y):
        i = offset + y * line + x * 4
        return data[i + 2], data[i + 1], data[i]
    return Image(width, height, get)


def load_ppm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("expects a binary 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])

    def get(x, y):
        i = pos + (y * width + x) * 3
        return data[i], data[i + 1], data[i + 2]
    return Image(width, height, get)


def load_png(data):
    # 8-bit RGB or RGBA, not interlaced: what compositors' screenshot tools write.
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit("expects an 8-bit RGB or RGBA PNG, not interlaced")
    bpp = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line

    def get(x, y):
        i = x * bpp
        return rows[y][i], rows[y][i + 1], rows[y][i + 2]
    return Image(width, height, get)


def load(path):
    data = open(path, "rb").read()
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return load_png(data)
    return load_ppm(data) if data[:2] == b"P6" else load_xwd(data)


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
