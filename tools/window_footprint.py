#!/usr/bin/env python3
"""What the window costs the program: its start, and its libraries and memory with the window open.

  window_footprint.py BINARY DISPLAY [RUNS]

Runs the typical session in a pseudo-terminal with FUGGVENY_GRAPHICS=window on the X display
given and prints: spawn to the menu's last byte (median), the shared libraries the program maps
and its RSS at the menu, the same with the graph in the window (with the peak, VmHWM), and the
window helper's.
"""
import os, statistics, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402  (the tests' pty driver and typical keys)


def libraries(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return len({f.split()[5] for f in maps if len(f.split()) > 5 and ".so" in f.split()[5]})


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(key))


def run(binary, display):
    env = harness.program_environment(
        {"TERM": "xterm-256color", "DISPLAY": display, "FUGGVENY_GRAPHICS": "window"},
        unset=("WAYLAND_DISPLAY",))
    p = harness.Pty([binary], env)
    p.wait_for(harness.MENU)
    menu_ms = (time.perf_counter() - p.started) * 1000
    at_menu = (libraries(p.pid), status(p.pid, "VmRSS"))
    p.type(harness.TYPICAL_STEPS[0][1])
    p.answer(harness.TYPICAL_STEPS[1:])
    time.sleep(1.0)  # the graph is up well before this in every run measured
    children = subprocess.run(["pgrep", "-P", str(p.pid)], capture_output=True,
                              text=True).stdout.split()
    shown = (libraries(p.pid), status(p.pid, "VmRSS"), status(p.pid, "VmHWM"))
    helper = ((libraries(children[0]), status(children[0], "VmRSS"), status(children[0], "VmHWM"))
              if children else None)
    p.type("x")
    p.wait_exit(harness.TIMEOUT)
    return menu_ms, at_menu, shown, helper


def main():
    binary, display = sys.argv[1], sys.argv[2]
    runs = [run(binary, display) for _ in range(int(sys.argv[3]) if len(sys.argv) > 3 else 5)]
    last = runs[-1]
    print(f"spawn to the menu: {statistics.median(r[0] for r in runs):.1f} ms median of {len(runs)}")
    print(f"at the menu: {last[1][0]} libraries, RSS {last[1][1] / 1024:.1f} MB")
    print(f"window open, the program: {last[2][0]} libraries, RSS {last[2][1] / 1024:.1f} MB, "
          f"peak {last[2][2] / 1024:.1f} MB")
    if last[3]:
        print(f"window open, its helper: {last[3][0]} libraries, RSS {last[3][1] / 1024:.1f} MB, "
              f"peak {last[3][2] / 1024:.1f} MB")
    else:
        print("window open: no helper process (the window runs inside the program)")


if __name__ == "__main__":
    main()
