#!/usr/bin/env python3
"""Two builds of fuggveny side by side in one run: start to the first screen and the scripted
session (the measures of bench.py), runs interleaved, one of each in turn.

  bench_pair.py BEFORE_BUILD AFTER_BUILD [--runs N] [--cpus A,B]

Prints each figure as a median with its range, the first screen's and the session's bytes, and
the ratio after / before of the medians.
"""
import argparse, os, statistics, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (its Pty, calibrate and measures)

MENU_KEYS = [b"\x1b[4~\r"]  # End, Enter: the menu's last item ends the program


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--runs", type=int, default=41)
    ap.add_argument("--cpus", default="")
    args = ap.parse_args()
    cpus = sorted(os.sched_getaffinity(0))
    pinned = [int(c) for c in args.cpus.split(",")] if args.cpus else cpus[-2:]
    os.sched_setaffinity(0, pinned)
    builds = [[os.path.join(os.path.abspath(b), "fuggveny")] for b in (args.before, args.after)]
    terminal = {"FUGGVENY_GRAPHICS": "terminal"}
    screens = [bench.calibrate(argv, MENU_KEYS)[0][0] for argv in builds]
    sessions = [bench.calibrate(argv, bench.SESSION_KEYS, terminal) for argv in builds]
    starts, runs = [[], []], [[], []]
    for _ in range(args.runs):
        for i, argv in enumerate(builds):
            starts[i].append(bench.first_screen(argv, screens[i], MENU_KEYS[0]))
            runs[i].append(bench.session(argv, sessions[i][0], bench.SESSION_KEYS, terminal))
    print(f"pinned to cores {','.join(map(str, pinned))}; {args.runs} interleaved runs each; "
          "median (range) in ms")
    for name, figures, sizes in (("start to first screen", starts, screens),
                                 ("scripted session", runs, [s[1] for s in sessions])):
        print(f"{name}:")
        for label, values, size in zip(("before", "after"), figures, sizes):
            print(f"  {label:6} ({size} B)  {bench.spread(values)}")
        ratio = statistics.median(figures[1]) / statistics.median(figures[0])
        print(f"  ratio after / before  {ratio:.2f}")


if __name__ == "__main__":
    main()
