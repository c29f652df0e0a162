#!/usr/bin/env python3
"""Terminal faults that tmux cannot stage: the program in a pseudo-terminal whose other end
this script is, so it can stop reading or answer a query late and in pieces; and Ctrl-Z with no
shell to stop for.

  pty_faults_test.py BINARY [CASE...]    (default: every case)
"""
import fcntl, os, signal, struct, sys, termios, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import MENU, Pty, fail, program_environment  # noqa: E402


def stop_reading(p):
    """Stops reading until the program's writes block: every resize redraws the whole screen."""
    unread, still = 0, 0
    for i in range(4000):
        p.resize(80 + i % 2, 25)
        time.sleep(0.005)
        now = struct.unpack("i", fcntl.ioctl(p.fd, termios.FIONREAD, b"\0\0\0\0"))[0]
        still = still + 1 if now == unread else 0
        unread = now
        if still >= 60 and unread > 0:
            return
    fail("the terminal's buffer never filled")


def expect_ended_by(p, signo):
    """The signal ends a program whose terminal does not read, in time, modes restored."""
    os.kill(p.pid, signo)
    code = p.wait_exit(5.0, read=False)
    name = signal.Signals(signo).name
    if code is None:
        fail("%s did not end a program blocked on its terminal" % name)
    if code != 128 + signo:
        fail("exit status %d after %s, expected %d" % (code, name, 128 + signo))
    after = termios.tcgetattr(p.fd)
    if after[3] & (termios.ICANON | termios.ECHO) != termios.ICANON | termios.ECHO:
        fail("terminal left raw after %s" % name)


def blocked_output(binary):
    # The terminal stops reading (flow control, a stuck connection): the program's output fills
    # the terminal's buffer and its writes block. SIGTERM must still end it, modes restored.
    p = Pty([binary], program_environment({"TERM": "xterm-256color", "FUGGVENY_GRAPHICS": "none"}))
    p.wait_for("Vége".encode())
    stop_reading(p)
    expect_ended_by(p, signal.SIGTERM)


def blocked_graph(binary):
    # The same with the graph drawn: its display's close writes too, after the signal. The first
    # signal must be enough, with or without a Ctrl-Z typed meanwhile.
    for signo, suspend in ((signal.SIGTERM, False), (signal.SIGHUP, False), (signal.SIGTERM, True)):
        p, _ = to_graph(binary)
        p.wait_for("\u2812".encode())  # the braille cells of the x axis: the graph is drawn
        stop_reading(p)
        if suspend:
            p.type(b"\x1a")
            time.sleep(0.2)
        expect_ended_by(p, signo)


def ctrl_z_without_job_control(binary):
    # No shell could continue a stop here (the program leads its own session), so the system
    # drops it: Ctrl-Z must leave the terminal as it is, raw, so that a Ctrl-C typed right after
    # is still the break and not a signal.
    p = Pty([binary], program_environment({"TERM": "xterm-256color", "FUGGVENY_GRAPHICS": "none"}))
    p.wait_for("Vége".encode())
    p.pump(0.3)
    shown = len(p.out)
    p.type(b"\x1a")
    p.pump(0.5)
    if p.exited():
        fail("Ctrl-Z ended the program")
    if len(p.out) != shown:
        fail("Ctrl-Z with no job control wrote %r" % bytes(p.out[shown:shown + 40]))
    modes = termios.tcgetattr(p.fd)
    if modes[3] & (termios.ICANON | termios.ISIG):
        fail("Ctrl-Z left the terminal out of raw mode")
    p.type(b"\x03")
    code = p.wait_exit(5.0)
    if code != 255:
        fail("Ctrl-C after Ctrl-Z: exit status %s, expected 255" % code)


def to_graph(binary):
    p = Pty([binary],
            program_environment({"TERM": "xterm-256color", "FUGGVENY_GRAPHICS": "terminal"}))
    p.answer([(MENU, "\r"), ("Hányadfokú", "0\r"), ("együtthatója", "5\r"),
              ("szögfügvényt", "0\r")])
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
    cases = {"blocked-output": blocked_output, "blocked-graph": blocked_graph,
             "ctrl-z-without-job-control": ctrl_z_without_job_control,
             "late-reply": late_reply, "late-esc": late_esc}
    for name in sys.argv[2:] or cases:
        print(name)
        cases[name](sys.argv[1])
    print("ok")
