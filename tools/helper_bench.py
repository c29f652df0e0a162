#!/usr/bin/env python3
"""How fast the window helper shows a picture, and what it maps, against an anchor, on the display
server of this session.

  helper_bench.py HELPER [--anchor "ANCHOR ARGS..."] [--picture FILE] [--runs N]

Starts HELPER (build/fuggveny-window) as the program does: the socket on fd 3, the picture on
fd 4, /dev/null on 0-2, DISPLAY or WAYLAND_DISPLAY from the environment. It is sent a frame the
moment it says it is ready; timed are the spawn to ready and the spawn to its word that the
picture is shown. ANCHOR (bench/XcbAnchor on X, bench/WlShmAnchor on Wayland) speaks the same
protocol with the least a plain client does (its arguments: the palette, as
`typical_picture --palette` prints it), and runs interleaved with the helper, one of each in
turn. Prints medians with ranges, the ratio of the medians with the middle half of the paired
rounds' ratios, then the shared libraries and peak RSS of each once its picture is shown.
FILE holds the picture's colour numbers (typical_picture 640 480 FILE --indices); black without.
The helper is sent the palette after the picture, as the program sends it, from the
typical_picture beside it (`typical_picture --palette`).
"""
import argparse
import os
import shlex
import socket
import statistics
import subprocess
import sys
import time

from window_footprint import libraries, status

PICTURE_BYTES = 640 * 480
PALETTE_BYTES = 16 * 4  # after the picture in the shared memory (WindowProtocol.h)


def palette_bytes(maker):
    """The palette as the program writes it into the shared memory; black where none is told."""
    if not os.access(maker, os.X_OK):
        return bytes(PALETTE_BYTES)
    listed = subprocess.run([maker, "--palette"], check=True, capture_output=True, text=True)
    return b"".join(int(line, 16).to_bytes(4, sys.byteorder) for line in listed.stdout.split())


class Helper:
    """One start of a helper, timed from the spawn; the frame goes out when it says ready."""

    def __init__(self, argv, picture):
        self.ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        fd = os.memfd_create("picture", 0)
        os.write(fd, picture)
        os.ftruncate(fd, PICTURE_BYTES + PALETTE_BYTES)

        def fds():
            os.dup2(theirs.fileno(), 3)
            os.dup2(fd, 4)

        began = time.perf_counter()
        self.process = subprocess.Popen(argv, preexec_fn=fds, close_fds=False,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        theirs.close()
        os.close(fd)
        self.ready_ms = self.shown_ms = None
        kind = self.receive()
        self.ready_ms = (time.perf_counter() - began) * 1000
        if kind != "R":
            self.stop()
            sys.exit(f"{argv[0]} said {kind!r} instead of ready: no display server here?")
        self.ours.send(b"F" + bytes(31))
        while (kind := self.receive()) != "S":
            if kind in ("N", "C", "?"):
                self.stop()
                sys.exit(f"{argv[0]} said {kind!r} before its picture was shown")
        self.shown_ms = (time.perf_counter() - began) * 1000

    def receive(self):
        message = self.ours.recv(32)
        return chr(message[0]) if message else "?"

    def stop(self):
        try:
            self.ours.send(b"Q" + bytes(31))
        except OSError:
            pass
        self.process.wait(timeout=5)
        self.ours.close()


def spread(values):
    return f"{statistics.median(values):6.2f} ({min(values):.2f}-{max(values):.2f})"


def middle_half(values):
    q = statistics.quantiles(values, n=4)
    return f"{q[0]:.2f}-{q[2]:.2f}"


def footprint(argv, picture):
    helper = Helper(argv, picture)
    time.sleep(0.3)
    figures = libraries(helper.process.pid), status(helper.process.pid, "VmHWM") / 1024
    helper.stop()
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("helper")
    parser.add_argument("--anchor")
    parser.add_argument("--picture")
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    picture = open(args.picture, "rb").read() if args.picture else bytes(PICTURE_BYTES)
    maker = os.path.join(os.path.dirname(os.path.abspath(args.helper)), "typical_picture")
    picture = picture[:PICTURE_BYTES].ljust(PICTURE_BYTES, b"\0") + palette_bytes(maker)
    named = [("helper", [os.path.abspath(args.helper)])]
    if args.anchor:
        anchor = shlex.split(args.anchor)
        named.append(("anchor", [os.path.abspath(anchor[0])] + anchor[1:]))
    ready = {name: [] for name, _ in named}
    shown = {name: [] for name, _ in named}
    Helper(named[0][1], picture).stop()  # the files in the page cache
    for _ in range(args.runs):
        for name, argv in named:
            helper = Helper(argv, picture)
            helper.stop()
            ready[name].append(helper.ready_ms)
            shown[name].append(helper.shown_ms)
    where = "Wayland" if not os.environ.get("DISPLAY") else f"X {os.environ['DISPLAY']}"
    print(f"spawn to ready / to the picture shown, on {where}; {args.runs} interleaved runs, "
          f"median (range) in ms")
    for name, argv in named:
        label = f"{name} ({os.path.basename(argv[0])})"
        print(f"  {label:<30} ready {spread(ready[name])}   shown {spread(shown[name])}")
    if args.anchor:
        ratios = [h / a for h, a in zip(shown["helper"], shown["anchor"])]
        ratio = statistics.median(shown["helper"]) / statistics.median(shown["anchor"])
        print(f"  ratio helper / anchor, shown   {ratio:6.2f} "
              f"(paired rounds, middle half {middle_half(ratios)})")
    for name, argv in named:
        count, rss = footprint(argv, picture)
        print(f"  {name} once shown: {count} shared libraries, peak RSS {rss:.1f} MiB")


if __name__ == "__main__":
    main()
