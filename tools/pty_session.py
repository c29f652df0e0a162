#!/usr/bin/env python3
"""Runs fuggveny in a pseudo-terminal and measures it as a user's terminal would see it.

  pty_session.py BINARY [--size 80x25] [--env K=V ...] STEP...

A step is `wait:TEXT` (until TEXT appears on the output, as UTF-8), `keys:TEXT` (typed; \\r is
Enter, \\x1b[B is Down, ...), `mark:NAME` (starts counting bytes and time for NAME), or `end`
(wait for the exit). Prints one line per mark: name, milliseconds since its start, bytes written
to the terminal since then; and the exit code.
"""
import argparse, fcntl, os, pty, select, struct, sys, termios, time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--size", default="80x25")
    ap.add_argument("--env", action="append", default=[])
    ap.add_argument("--timeout", type=float, default=10.0)
    ap.add_argument("steps", nargs="*")
    args = ap.parse_args()
    cols, rows = (int(v) for v in args.size.split("x"))
    env = dict(os.environ, TERM=os.environ.get("TERM_FOR_TEST", "xterm-256color"))
    env.pop("DISPLAY", None)
    for kv in args.env:
        k, v = kv.split("=", 1)
        env[k] = v

    t0 = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(args.binary, [args.binary], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    out = bytearray()
    marks = {"start": (t0, 0)}
    current = "start"
    results = []

    def pump(deadline):
        r, _, _ = select.select([fd], [], [], max(0, deadline - time.perf_counter()))
        if not r:
            return False
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        if not data:
            raise EOFError
        out.extend(data)
        return True

    status = None
    try:
        for step in args.steps:
            kind, _, text = step.partition(":")
            deadline = time.perf_counter() + args.timeout
            if kind == "wait":
                want = text.encode()
                start = marks[current][1]
                while want not in out[start:]:
                    if time.perf_counter() > deadline:
                        sys.exit(f"timeout waiting for {text!r}")
                    pump(deadline)
                t, b = marks[current]
                results.append((current, (time.perf_counter() - t) * 1000, len(out) - b))
            elif kind == "keys":
                os.write(fd, text.encode().decode("unicode_escape").encode("latin-1"))
            elif kind == "mark":
                # Let the previous output settle before counting the next.
                while pump(time.perf_counter() + 0.05):
                    pass
                current = text
                marks[current] = (time.perf_counter(), len(out))
            elif kind == "end":
                try:
                    while True:
                        pump(deadline)
                        if time.perf_counter() > deadline:
                            sys.exit("timeout waiting for the end")
                except EOFError:
                    pass
    except EOFError:
        pass
    _, st = os.waitpid(pid, 0)
    status = os.waitstatus_to_exitcode(st)
    for name, ms, nbytes in results:
        print(f"{name}\t{ms:.2f} ms\t{nbytes} bytes")
    print(f"exit\t{status}")


if __name__ == "__main__":
    main()
