#!/usr/bin/env python3
"""Whole-process figures of fuggveny in a pseudo-terminal, as a terminal user would see them.

  session_bench.py BINARY [--runs N]

Prints a table: start to first screen (less a minimal program's start in the same harness),
bytes for the first screen and for one Down key, peak RSS and wall time of a scripted full
session (menu -> typical sine function -> graph in the terminal -> key -> exit), and the same
session's time against gnuplot drawing the same curve on a dumb 80 x 25 terminal.
"""
import argparse, os, pty, resource, select, shutil, statistics, struct, subprocess, sys, tempfile
import fcntl, termios, time

FULL_SESSION = [b"\r", b"1\r", b"1\r", b"1\r", b"0\r", b"0\r"]


def spawn(argv, env_extra=None, size=(80, 25)):
    env = dict(os.environ, TERM="xterm-256color")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("TMUX", None)
    env.update(env_extra or {})
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", size[1], size[0], 0, 0))
    return pid, fd


DA_QUERY, DA_REPLY = b"\x1b[c", b"\x1b[?62;22c"  # a VT220-class terminal without sixel
answered = {}


def read_until(fd, buf, want, timeout=10.0):
    """Reads until want appears, answering device-attribute queries as a terminal would."""
    deadline = time.perf_counter() + timeout
    while want not in buf:
        if buf.count(DA_QUERY) > answered.get(fd, 0):
            answered[fd] = buf.count(DA_QUERY)
            os.write(fd, DA_REPLY)
        left = deadline - time.perf_counter()
        if left <= 0:
            raise TimeoutError(want)
        r, _, _ = select.select([fd], [], [], left)
        if r:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if not data:
                raise EOFError(want)
            buf.extend(data)
    return buf


def settle(fd, buf, quiet=0.05):
    while select.select([fd], [], [], quiet)[0]:
        try:
            data = os.read(fd, 65536)
        except OSError:
            return
        if not data:
            return
        buf.extend(data)


def finish(pid, fd, buf):
    answered.pop(fd, None)
    try:
        while True:
            data = os.read(fd, 65536)
            if not data:
                break
            buf.extend(data)
    except OSError:
        pass
    _, status, usage = os.wait4(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), usage


def first_screen_ms(argv, marker, answer, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        pid, fd = spawn(argv)
        read_until(fd, bytearray(), marker)
        times.append((time.perf_counter() - t0) * 1000)
        os.write(fd, answer)
        finish(pid, fd, bytearray())
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--runs", type=int, default=30)
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    rows = []

    # A minimal program in the same harness: what the harness itself costs.
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "b.c")
        with open(src, "w") as f:
            f.write('#include <unistd.h>\nint main(){char c[8];write(1,"F\\xc5\\x91menu",8);'
                    "read(0,c,8);return 0;}\n")
        base = os.path.join(tmp, "b")
        subprocess.run(["cc", "-O2", src, "-o", base], check=True)
        baseline = first_screen_ms([base], "Főmenu".encode(), b"x\r", args.runs)
    start = first_screen_ms([binary], "Főmenü".encode(), b"\x1b[4~\r", args.runs)
    rows.append(("start to first screen (menu)", f"{max(start - baseline, 0):.2f} ms",
                 f"median of {args.runs}, less {baseline:.2f} ms for a minimal program"))

    pid, fd = spawn([binary])
    buf = read_until(fd, bytearray(), "Vége".encode())
    settle(fd, buf)
    first = len(buf)
    os.write(fd, b"\x1b[B")
    settle(fd, buf, 0.1)
    down = len(buf) - first
    os.write(fd, b"\x1b[4~\r")
    finish(pid, fd, buf)
    rows.append(("bytes for the first menu screen", f"{first} B", ""))
    rows.append(("bytes for one Down key", f"{down} B", ""))

    # The full session, graph drawn in the terminal as braille cells.
    # GNU time reports the program's own peak: a child of the harness would count the harness's
    # pages from before its exec.
    times, rss = [], 0
    rss_file = tempfile.NamedTemporaryFile(delete=False).name
    for _ in range(max(args.runs // 3, 5)):
        t0 = time.perf_counter()
        pid, fd = spawn(["/usr/bin/time", "-f", "%M", "-o", rss_file, binary],
                        {"FUGGVENY_GRAPHICS": "terminal"})
        buf = read_until(fd, bytearray(), "Főmenü".encode())
        for step in FULL_SESSION:
            os.write(fd, step)
        read_until(fd, buf, "\u2800".encode()[:2])  # braille block begins
        settle(fd, buf, 0.02)
        os.write(fd, b"x")
        code, _ = finish(pid, fd, buf)
        times.append((time.perf_counter() - t0) * 1000)
        with open(rss_file) as f:
            rss = max(rss, int(f.read().split()[-1]))
        if code != 0:
            sys.exit(f"full session ended with {code}")
    os.unlink(rss_file)
    session = statistics.median(times)
    rows.append(("full session, terminal graph (wall)", f"{session:.1f} ms", "menu, sine, graph, key, exit"))
    rows.append(("peak RSS, full session", f"{rss / 1024:.1f} MB", ""))

    gnuplot = shutil.which("gnuplot")
    if gnuplot:
        gtimes = []
        for _ in range(max(args.runs // 3, 5)):
            t0 = time.perf_counter()
            pid, fd = spawn([gnuplot, "-e", "set term dumb 80 25; plot 20*sin(x/19)"])
            finish(pid, fd, bytearray())
            gtimes.append((time.perf_counter() - t0) * 1000)
        g = statistics.median(gtimes)
        rows.append(("gnuplot dumb 80x25, same curve", f"{g:.1f} ms",
                     f"fuggveny session / gnuplot = {session / g:.2f}"))

    width = max(len(r[0]) for r in rows)
    for name, value, note in rows:
        print(f"{name:<{width}}  {value:>10}  {note}")


if __name__ == "__main__":
    main()
