#!/usr/bin/env python3
"""What the window costs the program: its start, and its libraries and memory with the window open.

  window_footprint.py BINARY DISPLAY [RUNS]

Runs the typical session in a pseudo-terminal with FUGGVENY_GRAPHICS=window on the X display
given and prints: spawn to the menu's last byte (median), the shared libraries the program maps
and its RSS at the menu, the same with the graph in the window, and the window helper's.
"""
import fcntl, os, pty, select, statistics, struct, subprocess, sys, termios, time


def libraries(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return len({f.split()[5] for f in maps if len(f.split()) > 5 and ".so" in f.split()[5]})


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(key))


def run(binary, display):
    env = dict(os.environ, TERM="xterm-256color", DISPLAY=display, FUGGVENY_GRAPHICS="window")
    env.pop("WAYLAND_DISPLAY", None)
    t0 = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(binary, [binary], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    buf = bytearray()

    def until(want, count=1):
        while buf.count(want) < count:
            if not select.select([fd], [], [], 10)[0]:
                sys.exit(f"timed out waiting for {want!r}")
            buf.extend(os.read(fd, 65536))

    until("Főmenü".encode())
    menu_ms = (time.perf_counter() - t0) * 1000
    at_menu = (libraries(pid), status(pid, "VmRSS"))
    os.write(fd, b"\r")
    until("Hányadfokú".encode())
    os.write(fd, b"1\r")
    until("együtthatója".encode())
    os.write(fd, b"1\r1\r")
    until("együtthatója".encode(), 2)
    os.write(fd, b"0\r")
    until("szögfügvényt:".encode(), 2)
    os.write(fd, b"0\r")
    time.sleep(1.0)  # the graph is up well before this in every run measured
    children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True,
                              text=True).stdout.split()
    shown = (libraries(pid), status(pid, "VmRSS"))
    helper = (libraries(children[0]), status(children[0], "VmRSS")) if children else None
    os.write(fd, b"x")
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass
    os.waitpid(pid, 0)
    return menu_ms, at_menu, shown, helper


def main():
    binary, display = sys.argv[1], sys.argv[2]
    runs = [run(binary, display) for _ in range(int(sys.argv[3]) if len(sys.argv) > 3 else 5)]
    last = runs[-1]
    print(f"spawn to the menu: {statistics.median(r[0] for r in runs):.1f} ms median of {len(runs)}")
    print(f"at the menu: {last[1][0]} libraries, RSS {last[1][1] / 1024:.1f} MB")
    print(f"window open, the program: {last[2][0]} libraries, RSS {last[2][1] / 1024:.1f} MB")
    if last[3]:
        print(f"window open, its helper: {last[3][0]} libraries, RSS {last[3][1] / 1024:.1f} MB")
    else:
        print("window open: no helper process (the window runs inside the program)")


if __name__ == "__main__":
    main()
