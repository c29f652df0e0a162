#!/usr/bin/env python3
"""Terminal faults that tmux cannot stage: the program in a pseudo-terminal whose other end
this script is, so it can stop reading or answer a query late and in pieces.

  pty_faults.py BINARY CASE    (CASE: blocked-output, late-reply, late-esc)
"""
import fcntl, os, pty, select, signal, struct, sys, termios, time


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Program:
    def __init__(self, binary, env):
        full = {k: v for k, v in os.environ.items() if k not in ("TMUX", "DISPLAY", "WAYLAND_DISPLAY")}
        full.update(env)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(binary, [binary], full)
        self.resize(80, 25)
        self.out = bytearray()
        self.status = None

    def resize(self, columns, rows):
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def pump(self, seconds):
        """Reads whatever comes for this long."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            r, _, _ = select.select([self.fd], [], [], left)
            if r:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    return
                if not data:
                    return
                self.out.extend(data)

    def wait_for(self, text, timeout=30.0):
        deadline = time.monotonic() + timeout
        while text not in self.out:
            if time.monotonic() > deadline:
                fail("never saw %r" % text)
            self.pump(0.05)
        return time.monotonic()

    def type(self, data):
        os.write(self.fd, data)

    def exited(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                self.status = status
        return self.status is not None

    def wait_exit(self, timeout, read=True):
        deadline = time.monotonic() + timeout
        while not self.exited():
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                return None
            if read:
                self.pump(0.05)
            else:
                time.sleep(0.05)
        return os.waitstatus_to_exitcode(self.status)


def blocked_output(binary):
    # The terminal stops reading (flow control, a stuck connection): the program's output fills
    # the terminal's buffer and its writes block. SIGTERM must still end it, modes restored.
    p = Program(binary, {"TERM": "xterm-256color", "FUGGVENY_GRAPHICS": "none"})
    p.wait_for("Vége".encode())
    unread, still = 0, 0
    for i in range(4000):
        p.resize(80 + i % 2, 25)  # every resize redraws the whole screen
        time.sleep(0.005)
        now = struct.unpack("i", fcntl.ioctl(p.fd, termios.FIONREAD, b"\0\0\0\0"))[0]
        still = still + 1 if now == unread else 0
        unread = now
        if still >= 60 and unread > 0:
            break
    else:
        fail("the terminal's buffer never filled")
    os.kill(p.pid, signal.SIGTERM)
    code = p.wait_exit(5.0, read=False)
    if code is None:
        fail("SIGTERM did not end a program blocked on its terminal")
    if code != 143:
        fail("exit status %d, expected 143" % code)
    after = termios.tcgetattr(p.fd)
    if after[3] & (termios.ICANON | termios.ECHO) != termios.ICANON | termios.ECHO:
        fail("terminal left raw")


def to_graph(binary):
    p = Program(binary, {"TERM": "xterm-256color", "FUGGVENY_GRAPHICS": "terminal"})
    p.wait_for("Főmenü".encode())
    p.type(b"\r")
    p.wait_for("Hányadfokú".encode())
    p.type(b"0\r")
    p.wait_for("együtthatója".encode())
    p.type(b"5\r")
    p.wait_for("szögfügvényt".encode())
    p.type(b"0\r")
    # The detection query; it goes unanswered past the program's wait.
    return p, p.wait_for(b"\x1b[c")


def late_reply(binary):
    # The device-attributes reply comes 150 ms after the query, its Esc and the rest 40 ms apart:
    # it is no key, the graph stays open.
    p, asked = to_graph(binary)
    p.pump(asked + 0.15 - time.monotonic())
    p.type(b"\x1b")
    p.pump(0.04)
    p.type(b"[?62;22c")
    p.pump(1.0)
    if p.exited():
        fail("the late reply closed the graph")
    p.type(b"q")
    code = p.wait_exit(10.0)
    if code != 0:
        fail("exit status %s after the key" % code)


def late_esc(binary):
    # A real Esc in the same moment is still a key: the graph closes, a little later.
    p, asked = to_graph(binary)
    p.pump(asked + 0.15 - time.monotonic())
    p.type(b"\x1b")
    code = p.wait_exit(5.0)
    if code != 0:
        fail("Esc did not close the graph (status %s)" % code)


if __name__ == "__main__":
    cases = {"blocked-output": blocked_output, "late-reply": late_reply, "late-esc": late_esc}
    cases[sys.argv[2]](sys.argv[1])
    print("ok " + sys.argv[2])
