#!/usr/bin/env python3
"""How fast the window helper is ready, and what it maps, on the display server of this session.

  helper_bench.py HELPER [RUNS]

Starts HELPER (build/fuggveny-window) RUNS times (default 15) as the program does: the socket on
fd 3, the picture on fd 4, /dev/null on 0-2, DISPLAY or WAYLAND_DISPLAY from the environment.
Prints the median and range from the spawn to its first message (ready, or no display), then the
shared libraries and peak RSS of one helper that is ready and idle.
"""
import os
import socket
import statistics
import subprocess
import sys
import time

from window_footprint import libraries, status

PICTURE_BYTES = 640 * 480


def start(helper):
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    picture = os.memfd_create("picture", 0)
    os.ftruncate(picture, PICTURE_BYTES)

    def fds():
        os.dup2(theirs.fileno(), 3)
        os.dup2(picture, 4)

    began = time.monotonic()
    process = subprocess.Popen([helper], preexec_fn=fds, close_fds=False,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    theirs.close()
    os.close(picture)
    first = ours.recv(32)
    return process, ours, (time.monotonic() - began) * 1000, chr(first[0]) if first else "?"


def stop(process, ours):
    try:
        ours.send(b"Q" + bytes(31))
    except OSError:
        pass
    process.wait(timeout=5)
    ours.close()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    helper, runs = os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 15
    times, kinds = [], set()
    for _ in range(runs):
        process, ours, ms, kind = start(helper)
        times.append(ms)
        kinds.add(kind)
        stop(process, ours)
    print(f"spawn to first message ({'/'.join(sorted(kinds))}): median {statistics.median(times):.1f} ms "
          f"({min(times):.1f}-{max(times):.1f}), {runs} runs")
    process, ours, _, _ = start(helper)
    time.sleep(0.3)
    print(f"ready and idle: {libraries(process.pid)} shared libraries, "
          f"peak RSS {status(process.pid, 'VmHWM') / 1024:.1f} MiB")
    stop(process, ours)


if __name__ == "__main__":
    main()
