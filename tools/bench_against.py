#!/usr/bin/env python3
"""Start-up of two builds of fuggveny side by side in one run: before and after a change.

  bench_against.py BEFORE_BUILD AFTER_BUILD [--runs N] [--cpus A,B]

For each build: the bytes of the first screen (the menu, 80 x 25, UTF-8) and the time from the
spawn to its last byte, and the scripted session (menu -> sine -> graph in braille -> key ->
exit) from spawn to exit with its bytes. Runs are interleaved, one of each in turn, on the cores
given (the last two by default), with tools/bench.py's pty driver; each figure is a median with
its range, each comparison a ratio of medians.
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--runs", type=int, default=41)
    ap.add_argument("--cpus", default="")
    args = ap.parse_args()
    cpus = sorted(os.sched_getaffinity(0))
    pinned = [int(c) for c in args.cpus.split(",")] if args.cpus else cpus[-2:]
    os.sched_setaffinity(0, pinned)  # the programs inherit it
    builds = [[os.path.join(os.path.abspath(b), "fuggveny")] for b in (args.before, args.after)]
    terminal = {"FUGGVENY_GRAPHICS": "terminal"}
    menu_key = b"\x1b[4~\r"  # End, Enter: the menu's last item ends the program
    sizes = [bench.calibrate(argv, [menu_key])[0][0] for argv in builds]
    sessions = [bench.calibrate(argv, bench.SESSION_KEYS, terminal) for argv in builds]
    starts, runs = [[], []], [[], []]
    for _ in range(args.runs):
        for i, argv in enumerate(builds):
            starts[i].append(bench.first_screen(argv, sizes[i], menu_key))
            runs[i].append(bench.session(argv, sessions[i][0], bench.SESSION_KEYS, terminal))
    print(f"pinned to cores {','.join(map(str, pinned))}; {args.runs} interleaved runs each; "
          "median (range) in ms")
    for name, i in (("before", 0), ("after", 1)):
        print(f"  {name:6} first screen {sizes[i]:5} B  {bench.spread(starts[i])}   "
              f"session {sessions[i][1]:6} B  {bench.spread(runs[i])}")
    ratio_start = statistics.median(starts[1]) / statistics.median(starts[0])
    ratio_session = statistics.median(runs[1]) / statistics.median(runs[0])
    print(f"  ratio after / before: first screen {ratio_start:.2f}, session {ratio_session:.2f}")


if __name__ == "__main__":
    main()
