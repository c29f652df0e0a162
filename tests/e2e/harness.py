"""The end-to-end tests' own tooling, once: the program on a pseudo-terminal of this process
(Pty) or in a tmux pane of its own server (Tmux), with the screen's text and cells read back; an
X server of the test's own (Xvfb) and a Wayland user for compositors (Wayland); a real terminal
emulator's run (Emulator, emulator_typical); screenshots read back (load) and compared with the
picture in memory (wait_picture); and the typical run's keys as data.

A test imports it from beside itself (tests/e2e) and fails with fail(), which prints what the
test registered with on_failure (the pane, a program's log) before it exits with 1.
"""
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import zlib

# ---------------------------------------------------------------------------------------------
# Failing

_ON_FAILURE = []


def on_failure(show):
    """show() is called when the test fails, to print what helps to see why."""
    _ON_FAILURE.append(show)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    for show in _ON_FAILURE:
        try:
            show()
        except Exception as error:  # what is shown must not hide the failure itself
            print("(could not show: %s)" % error, file=sys.stderr)
    sys.exit(1)


def require(*tools):
    """Fails unless each tool is on the PATH."""
    for tool in tools:
        if shutil.which(tool) is None:
            fail(tool + " is not installed")


def show_log(path):
    """On failure, the end of a log of a program the test started."""
    def show():
        if os.path.exists(path) and os.path.getsize(path) > 0:
            print("--- %s:" % os.path.basename(path), file=sys.stderr)
            with open(path, errors="replace") as log:
                print("".join(log.readlines()[-30:]), end="", file=sys.stderr)
    on_failure(show)


BRAILLE = re.compile("[\u2800-\u28ff]")

# How long a wait for the program lasts: generous, since CI may run many tests on two cores.
TIMEOUT = 15.0

# ---------------------------------------------------------------------------------------------
# The typical run: x to the 1st with coefficient 1 as a sine, the constant 0 plain. Each step is
# the text the program shows when it wants the keys, and the keys (bytes as a terminal sends them).

MENU = "Főmenü"
DEGREE_QUESTION = "Hányadfokú a függvény?:"
TYPICAL_STEPS = [
    (MENU, "\r"),
    (DEGREE_QUESTION, "1\r"),
    ("Mennyi az X a(z) 1-n együtthatója:", "1\r1\r"),
    ("Mennyi az X a(z) 0-n együtthatója:", "0\r0\r"),
]
# The same typed ahead in one go, for a terminal whose screen the test cannot read.
TYPICAL_TYPED = "".join(keys for _, keys in TYPICAL_STEPS)

# ---------------------------------------------------------------------------------------------
# The program on a pseudo-terminal whose other end this process holds


def program_environment(extra=None, unset=("TMUX", "DISPLAY", "WAYLAND_DISPLAY")):
    """The test's environment without what would lead the program to another display."""
    env = {k: v for k, v in os.environ.items() if k not in unset}
    env.update(extra or {})
    return env


class Pty:
    """A program on a fresh pseudo-terminal, leading a session of its own (so no shell could
    continue a stop). Started with posix_spawn: no fork of this interpreter, so a start costs
    what a shell's would. The output read so far is in out."""

    DA_QUERY, DA_REPLY = b"\x1b[c", b"\x1b[?62;22c"  # a VT220-class terminal without sixel

    def __init__(self, argv, env, size=(80, 25), answer_attributes=False):
        self.fd, slave = os.openpty()
        self.resize(*size)
        name = os.ttyname(slave)
        os.close(slave)
        # After setsid the first terminal opened becomes the controlling one.
        actions = [(os.POSIX_SPAWN_OPEN, 0, name, os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2),
                   (os.POSIX_SPAWN_CLOSE, self.fd)]
        self.started = time.perf_counter()
        self.pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        self.out = bytearray()
        self.status = None
        self.answer_attributes = answer_attributes
        self.answered = 0

    def resize(self, columns, rows):
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def read(self, timeout):
        """Reads what is there, waiting up to timeout; False at the end of the output."""
        if not select.select([self.fd], [], [], max(timeout, 0))[0]:
            return True
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            data = b""
        if not data:
            return False
        self.out.extend(data)
        if self.answer_attributes and self.out.count(self.DA_QUERY) > self.answered:
            self.answered = self.out.count(self.DA_QUERY)
            os.write(self.fd, self.DA_REPLY)
        return True

    def pump(self, seconds):
        """Reads whatever comes for this long."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.read(deadline - time.monotonic()):
                return

    def wait_for(self, text, count=1, timeout=TIMEOUT):
        """Until the output holds text (str or bytes) count times; the moment it did."""
        want = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while self.out.count(want) < count:
            if time.monotonic() > deadline:
                fail("never saw %r" % want)
            if not self.read(0.05) and self.out.count(want) < count:
                fail("the output ended before %r" % want)
        return time.monotonic()

    def type(self, keys):
        os.write(self.fd, keys.encode() if isinstance(keys, str) else keys)

    def answer(self, steps):
        """Each step's keys once its text is shown."""
        for text, keys in steps:
            self.wait_for(text)
            self.type(keys)

    def modes(self):
        """The terminal's local modes (c_lflag) as the program left them."""
        return termios.tcgetattr(self.fd)[3]

    def exited(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                self.status = status
        return self.status is not None

    def wait_exit(self, timeout, read=True):
        """The exit code, reading the output meanwhile unless read is False; None when the
        program did not end in time (it is killed then)."""
        deadline = time.monotonic() + timeout
        while not self.exited():
            if time.monotonic() > deadline:
                self.kill()
                return None
            if read:
                self.pump(0.05)
            else:
                time.sleep(0.05)
        return os.waitstatus_to_exitcode(self.status)

    def kill(self):
        if not self.exited():
            os.kill(self.pid, signal.SIGKILL)
            _, self.status = os.waitpid(self.pid, 0)


# ---------------------------------------------------------------------------------------------
# The program in a tmux pane, as a user runs it in a terminal whose screen the test can read


class Tmux:
    """The program in a pane of a tmux server of this test's own. Each start gets a server of its
    own: a server just killed may still be going away, and a session on its socket would go
    down with it. The pane records the terminal's modes before and after, and the exit code."""

    def __init__(self, binary):
        self.binary = os.path.realpath(binary)
        self.dir = tempfile.mkdtemp()
        self.runs = 0
        self.socket = None
        on_failure(self._show_screen)

    def close(self):
        self.kill_server()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, encoding="utf-8", errors="replace")
        if check and result.returncode != 0:
            fail("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def kill_server(self):
        if self.socket is not None:
            self.tmux("kill-server", check=False)

    def _show_screen(self):
        if self.socket is not None:
            print("--- screen:", file=sys.stderr)
            print(self.tmux("capture-pane", "-p", "-t", "fg", check=False), end="", file=sys.stderr)

    def path(self, name):
        return os.path.join(self.dir, name)

    def launch(self, *command, columns=80, rows=25):
        """Runs a command of the caller's own in a fresh pane (on a server of its own)."""
        self.kill_server()
        self.runs += 1
        self.socket = "fg-e2e-%d-%d" % (os.getpid(), self.runs)
        self.tmux("new-session", "-d", "-s", "fg", "-x", str(columns), "-y", str(rows), *command)

    def start(self, env=None, unset=(), columns=80, rows=25, wrap="", redirect="",
              job_shell=False):
        """Starts the program in a fresh pane with the settings given (a dict) and the
        variables named in unset taken out. wrap is a command the program runs under (a charset
        converter), redirect redirections for it (2>&-). With job_shell it is typed at an
        interactive shell with job control, as a user starts it: Ctrl-Z stops the job and the
        shell's fg continues it."""
        for name in ("rc", "stty.after"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        settings = " ".join(["-u %s" % name for name in unset] +
                            ["%s=%s" % (k, shell_quote(v)) for k, v in (env or {}).items()])
        with open(self.path("run.sh"), "w") as script:
            script.write('stty -a > "%s"\n' % self.path("stty.before") +
                         '%s env %s "%s" %s\n' % (wrap, settings, self.binary, redirect) +
                         'echo $? > "%s"\n' % self.path("rc") +
                         'stty -a > "%s"\n' % self.path("stty.after") +
                         "echo AFTER-RUN\nsleep 600\n")
        if job_shell:
            self.launch("env PS1='shell$ ' bash --norc --noprofile -i", columns=columns, rows=rows)
            self.keys("bash " + self.path("run.sh"), "Enter")
        else:
            self.launch("bash " + self.path("run.sh"), columns=columns, rows=rows)

    def keys(self, *keys):
        """Keys by tmux's names (Enter, BSpace, C-c) or as text."""
        self.tmux("send-keys", "-t", "fg", *keys)

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if colours else []), "-t", "fg")

    def braille_lines(self):
        """How many rows of the pane hold braille cells."""
        return sum(1 for line in self.screen().split("\n") if BRAILLE.search(line))

    def wait_for_braille_graph(self, message="no braille graph"):
        """Until the braille graph fills the pane."""
        deadline = time.monotonic() + TIMEOUT
        while self.braille_lines() < 20:
            if time.monotonic() > deadline:
                fail(message)
            time.sleep(0.05)

    def cells(self):
        return parse_cells(self.screen(colours=True))

    def cursor_shown(self):
        return self.tmux("display", "-p", "-t", "fg", "#{cursor_flag}").strip() == "1"

    def resize(self, columns, rows, settle=0.3):
        self.tmux("resize-window", "-t", "fg", "-x", str(columns), "-y", str(rows))
        time.sleep(settle)

    def wait_for(self, text, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while text not in self.screen():
            if time.monotonic() > deadline:
                fail("never saw: " + text)
            time.sleep(0.05)

    def answer(self, steps):
        """Each step's keys, typed as text, once its text is on the screen."""
        for text, keys in steps:
            self.wait_for(text)
            self.keys("-l", keys)

    def to_questions(self):
        """From the start to the degree question, through the main menu's first item."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            screen = self.screen()
            if DEGREE_QUESTION in screen:
                return
            if MENU in screen:
                self.keys("Enter")
            if time.monotonic() > deadline:
                fail("the degree question never came")
            time.sleep(0.05)

    def answer_typical(self):
        self.to_questions()
        self.answer(TYPICAL_STEPS[1:])

    def exit_code(self, timeout=TIMEOUT):
        """Waits for the program to end; its exit code."""
        deadline = time.monotonic() + timeout
        while True:
            rc, after = self.path("rc"), self.path("stty.after")
            if all(os.path.exists(p) and os.path.getsize(p) > 0 for p in (rc, after)):
                return int(open(rc).read())
            if time.monotonic() > deadline:
                fail("the program did not end")
            time.sleep(0.05)

    def expect_exit(self, want):
        got = self.exit_code()
        if got != want:
            fail("exit code %d, expected %d" % (got, want))

    def check_sane(self):
        """The terminal's modes are as they were before the run."""
        before = open(self.path("stty.before")).read()
        after = open(self.path("stty.after")).read()
        if before != after:
            fail("terminal settings changed:\n" + before + "---\n" + after)

    def check_restored(self):
        """After the end: the cursor is visible and the shell's next line has no colours left."""
        for _ in range(40):
            if "AFTER-RUN" in self.screen():
                break
            time.sleep(0.05)
        if not self.cursor_shown():
            fail("cursor left hidden")
        # capture-pane itself puts default-colour resets at a line's start; anything else is ours.
        for line in self.screen(colours=True).splitlines():
            if "AFTER-RUN" in line and "\x1b[" in re.sub(r"\x1b\[(0|39|49)?m", "", line):
                fail("colours left on")

    def pid(self):
        """The program's own pid (in the pane's session, under its shell)."""
        pane = self.tmux("display", "-p", "-t", "fg", "#{pane_pid}").strip()
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            session = subprocess.run(["ps", "-o", "sid=", "-p", pane], capture_output=True,
                                     text=True).stdout.strip()
            found = subprocess.run(["pgrep", "-s", session, "-f", "^" + self.binary],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return int(found[0])
            time.sleep(0.05)
        fail("the program's pid was never found")


def parse_cells(text):
    """A screen with its colours (capture-pane -e) as {(row, column): (char, fg, bg)}, both from
    1. Colours are ANSI numbers (0-15, or 256-colour ones), "d" for the terminal's default."""
    cells, fg, bg = {}, "d", "d"
    for row, line in enumerate(text.split("\n"), 1):
        column, i = 0, 0
        while i < len(line):
            if line[i] == "\x1b":
                end = line.index("m", i)
                params = [int(p) if p else 0 for p in line[i + 2:end].split(";")]
                k = 0
                while k < len(params):
                    p = params[k]
                    if p == 0:
                        fg = bg = "d"
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif p == 39:
                        fg = "d"
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif 100 <= p <= 107:
                        bg = p - 100 + 8
                    elif p == 49:
                        bg = "d"
                    elif p in (38, 48) and k + 2 < len(params) and params[k + 1] == 5:
                        if p == 38:
                            fg = params[k + 2]
                        else:
                            bg = params[k + 2]
                        k += 2
                    k += 1
                i = end + 1
                continue
            column += 1
            cells[(row, column)] = (line[i], fg, bg)
            i += 1
    return cells


def shell_quote(value):
    return "'" + str(value).replace("'", "'\\''") + "'"


# ---------------------------------------------------------------------------------------------
# An X server of the test's own, whose screen is a file the pixels are read from


class Xvfb:
    """Xvfb on a free display number (it takes one itself and says which once it accepts
    clients), its screen an XWD file. -noreset: by default the server resets when its last
    client leaves, and a client connecting during the reset is dropped."""

    def __init__(self, screen="1024x768x24", *more):
        require("Xvfb", "xdotool")
        self.dir = tempfile.mkdtemp()
        self.log = os.path.join(self.dir, "xvfb.log")
        read, write = os.pipe()
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", screen, "-fbdir",
                 self.dir, "-nolisten", "tcp", *more], pass_fds=[write], stderr=log)
        os.close(write)
        # The server writes the number and its line end separately, and dies if the second write
        # finds the pipe closed: read up to the line end before closing it.
        got, deadline = b"", time.monotonic() + TIMEOUT
        while not got.endswith(b"\n") and time.monotonic() < deadline:
            if not select.select([read], [], [], max(deadline - time.monotonic(), 0))[0]:
                break
            more = os.read(read, 16)
            if not more:
                break
            got += more
        os.close(read)
        number = got.decode().strip() if got.endswith(b"\n") else ""
        if not number:
            fail("Xvfb did not start: " + open(self.log).read())
        self.display = ":" + number
        self.screen = os.path.join(self.dir, "Xvfb_screen0")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def env(self, **more):
        return dict(os.environ, DISPLAY=self.display, **more)

    def xdotool(self, *args, check=False):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True,
                              text=True, check=check).stdout

    def shot(self, path):
        shutil.copyfile(self.screen, path)

    def find_window(self, name="^fuggveny$"):
        found = self.xdotool("search", "--name", name).split()
        return found[0] if found else None

    def wait_window(self, name="^fuggveny$"):
        """The program's window once it is there: its id and its x, y, width and height."""
        deadline = time.monotonic() + TIMEOUT
        while (window := self.find_window(name)) is None:
            if time.monotonic() > deadline:
                fail("no window titled fuggveny")
            time.sleep(0.05)
        shape = dict(line.split("=", 1) for line in
                     self.xdotool("getwindowgeometry", "--shell", window).split())
        return window, int(shape["X"]), int(shape["Y"]), int(shape["WIDTH"]), int(shape["HEIGHT"])

    def pixels(self, origin, *points):
        """The colours (RRGGBB) on the screen at points relative to origin."""
        return window_pixels(self.screen, origin, points)

    def count(self, origin, colour, width, height):
        return window_count(self.screen, origin, colour, width, height)

    def key(self, window, key):
        """A key typed into a window, focused first as a user's click would."""
        if subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env(),
                          capture_output=True).returncode != 0:
            self.xdotool("windowfocus", window)
        self.xdotool("key", key)


# ---------------------------------------------------------------------------------------------
# Wayland: a headless compositor of the test's own, run (as compositors insist) by an
# unprivileged user, with the program, screenshots and typed keys as that user too


class Wayland:
    USER = "fuggveny-e2e"

    def __init__(self, tmux):
        """The user (made once per machine; tests that run at the same time make it only once),
        with a home and a runtime folder of its own for this run. The test moves to a folder the
        user cannot enter, so that a command started anywhere but the user's home fails here as
        it would from a checkout under /root."""
        import pwd
        made = subprocess.run(
            ["flock", "/tmp/fuggveny-e2e-user.lock", "sh", "-c",
             "id -u {0} >/dev/null 2>&1 || useradd --system --no-create-home "
             "--shell /usr/sbin/nologin {0}".format(self.USER)])
        if made.returncode != 0:
            fail("cannot create the user " + self.USER)
        user = pwd.getpwnam(self.USER)
        self.uid, self.gid = user.pw_uid, user.pw_gid
        self.tmux = tmux
        os.chmod(tmux.dir, 0o755)
        self.home, self.runtime = tmux.path("home"), tmux.path("runtime")
        for folder, mode in ((self.home, 0o755), (self.runtime, 0o700)):
            os.makedirs(folder, exist_ok=True)
            os.chown(folder, self.uid, self.gid)
            os.chmod(folder, mode)
        root_only = tmux.path("root-only")
        os.makedirs(root_only, mode=0o700, exist_ok=True)
        os.chdir(root_only)
        self.display = None
        self.processes = []

    def user_command(self, *argv, env=None):
        """argv as the user, from its home, in a clean environment (the display once known)."""
        settings = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": self.home,
                    "XDG_RUNTIME_DIR": self.runtime, "LANG": "C.UTF-8"}
        if self.display:
            settings["WAYLAND_DISPLAY"] = self.display
        settings.update(env or {})
        return (["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid, "--clear-groups",
                 "env", "-i", "-C", self.home] + ["%s=%s" % kv for kv in settings.items()] +
                list(argv))

    def run(self, *argv, **kwargs):
        return subprocess.run(self.user_command(*argv), **kwargs)

    def background(self, log, *argv, env=None):
        """argv as the user in the background, output to log (shown when the test fails)."""
        show_log(log)
        with open(log, "w") as out:
            process = subprocess.Popen(self.user_command(*argv, env=env), stdout=out,
                                       stderr=out, stdin=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def stop(self):
        """Asked first, then made to: a compositor that has not set up its signal handling yet
        may sit on the request."""
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(3)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = []

    def wait_socket(self, log):
        """Until the compositor's socket is in the runtime folder; its name becomes the display."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            names = sorted(n for n in os.listdir(self.runtime)
                           if n.startswith("wayland-") and not n.endswith(".lock"))
            if names:
                self.display = names[0]
                return
            time.sleep(0.05)
        fail("no Wayland socket: " + "".join(open(log).readlines()[-5:]))

    def stage_program(self):
        """The program and its helper copied where the user can run them (a build tree may sit
        in a folder only root may enter); the pane runs the copy as the user."""
        binary = self.tmux.binary
        folder = self.tmux.path("bin")
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(os.path.dirname(binary)):
            if name == "fuggveny" or name.startswith("fuggveny-window"):
                shutil.copy(os.path.join(os.path.dirname(binary), name), folder)
        os.chmod(folder, 0o755)
        for name in os.listdir(folder):
            os.chmod(os.path.join(folder, name), 0o755)
        self.tmux.binary = os.path.join(folder, "fuggveny")
        self.wrap = ("setpriv --reuid=%d --regid=%d --clear-groups env -C %s HOME=%s "
                     "XDG_RUNTIME_DIR=%s" % (self.uid, self.gid, self.home, self.home,
                                             self.runtime))


# ---------------------------------------------------------------------------------------------
# The graph on a real screen against the picture the program draws in memory


HERE = os.path.dirname(os.path.abspath(__file__))


def wait_picture(shoot, picture, *options, work=None, tries=20):
    """Takes screenshots with shoot(path) until the graph on them is the picture in memory
    (compare_picture.py and its options), or fails after about 10 s."""
    work = work or tempfile.mkdtemp()
    path = os.path.join(work, "shot")
    out = ""
    for _ in range(tries):
        shoot(path)
        run = subprocess.run([sys.executable, os.path.join(HERE, "compare_picture.py"), path,
                              picture, *options], capture_output=True, text=True)
        out = (run.stdout + run.stderr).strip()
        if run.returncode == 0:
            print("  " + out)
            return
        time.sleep(0.5)
    name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    shutil.copyfile(path, "/tmp/fuggveny-e2e-failed-%s.shot" % name)
    fail("the screen never showed the picture: " + out)


class Emulator:
    """The program in a real terminal emulator, whose screen only a screenshot shows: it runs
    dir/run.sh, which records the terminal's modes before and after and the exit code, then
    stays (so the emulator's window does too)."""

    def __init__(self, binary, work, env):
        self.binary = os.path.realpath(binary)
        self.dir = os.path.join(work, "emu")
        os.makedirs(self.dir, exist_ok=True)
        settings = " ".join("%s=%s" % (k, shell_quote(v)) for k, v in env.items())
        with open(self.path("run.sh"), "w") as script:
            script.write('echo $$ > "%s"\n' % self.path("shell.pid") +
                         'stty -a > "%s"\n' % self.path("stty.before") +
                         'env %s "%s"\n' % (settings, self.binary) +
                         'echo $? > "%s"\n' % self.path("rc") +
                         'stty -a > "%s"\n' % self.path("stty.after") +
                         "sleep 600\n")

    def path(self, name):
        return os.path.join(self.dir, name)

    def program_pid(self):
        try:
            shell = open(self.path("shell.pid")).read().strip()
        except OSError:
            return None
        found = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        return int(found.split()[0]) if found.split() else None

    def wait_raw(self):
        """Until the program has its terminal in raw mode: from then on typed keys wait for it in
        the terminal, so the whole session can be typed ahead, in order."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            pid = self.program_pid()
            if pid is not None:
                modes = subprocess.run(["stty", "-a", "-F", "/proc/%d/fd/0" % pid],
                                       capture_output=True, text=True).stdout
                if "-icanon" in modes.split():
                    return pid
            time.sleep(0.05)
        fail("the program never put its terminal in raw mode")

    def ended(self):
        return all(os.path.exists(self.path(n)) and os.path.getsize(self.path(n)) > 0
                   for n in ("rc", "stty.after"))

    def expect_exit(self, want):
        deadline = time.monotonic() + TIMEOUT
        while not self.ended() and time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(self.path("rc")) or os.path.getsize(self.path("rc")) == 0:
            fail("the program did not end")
        got = int(open(self.path("rc")).read())
        if got != want:
            fail("exit code %d, expected %d" % (got, want))
        # The first line holds the size, which a window manager may change meanwhile.
        before = open(self.path("stty.before")).read().split("\n")[1:]
        after = open(self.path("stty.after")).read().split("\n")[1:]
        if before != after:
            fail("terminal settings changed")


def emulator_typical(binary, command, env=None):
    """The typical session in a terminal emulator on an Xvfb of the test's own: the emulator (the
    command given, which must run the shell script it is handed last) starts the program with
    terminal graphics, the answers are typed through the X server into the focused emulator
    (xterm ignores events sent to a window), the graph read back from the screen must be the
    picture in memory, and a key ends the program with 0 and the terminal's modes as they were."""
    picture = os.path.join(os.path.dirname(os.path.realpath(binary)), "typical_picture")
    with Xvfb("1280x1024x24") as x:
        emulator = Emulator(binary, x.dir, {"FUGGVENY_GRAPHICS": "terminal"})
        log = os.path.join(x.dir, "emulator.log")
        show_log(log)
        with open(log, "w") as out:
            process = subprocess.Popen([*command, "sh", emulator.path("run.sh")],
                                       env=x.env(**(env or {})), stdout=out, stderr=out)
        try:
            emulator.wait_raw()
            window = None
            deadline = time.monotonic() + TIMEOUT
            while window is None and time.monotonic() < deadline:
                found = x.xdotool("search", "--onlyvisible", "--pid", str(process.pid)).split()
                window = found[0] if found else None
                if window is None:
                    time.sleep(0.05)
            if window is None:
                fail("no window of the emulator")
            if subprocess.run(["xdotool", "windowfocus", "--sync", window], env=x.env(),
                              capture_output=True).returncode != 0:
                x.xdotool("windowfocus", window)
            keys = [{"\r": "Return"}.get(c, c) for c in TYPICAL_TYPED]
            x.xdotool("key", "--delay", "20", *keys, check=True)
            wait_picture(x.shot, picture, work=x.dir)
            if emulator.ended():
                fail("the program ended before a key: " + open(emulator.path("rc")).read())
            x.xdotool("key", "x")
            emulator.expect_exit(0)
        finally:
            if process.poll() is None:
                process.kill()
            process.wait()


# ---------------------------------------------------------------------------------------------
# Screenshots: XWD (Xvfb's -fbdir screen), binary PPM (grim), PNG (weston)


class Image:
    def __init__(self, width, height, get):
        self.width, self.height, self.get = width, height, get


def load_xwd(data):
    h = struct.unpack(">25I", data[:100])
    offset, width, height, bits, line = h[0] + h[19] * 12, h[4], h[5], h[11], h[12]
    if bits != 32 or h[6] != 0:
        sys.exit("expects a 32-bit little-endian XWD screen")

    def get(x, y):
        i = offset + y * line + x * 4
        return data[i + 2], data[i + 1], data[i]
    image = Image(width, height, get)

    def count(colour, left, top, w, h):
        # A row at a time: a window's area is a million pixels at scale 2.
        want, n = bytes(colour)[::-1], 0
        for y in range(top, top + h):
            row = data[offset + y * line + left * 4:offset + y * line + (left + w) * 4]
            n += sum(1 for x in range(0, w * 4, 4) if row[x:x + 3] == want)
        return n
    image.count = count
    return image


def ppm_header(data):
    """A binary 8-bit PPM's width, height and where its pixels start."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("expects a binary 8-bit PPM")
    return int(fields[1]), int(fields[2]), pos


def load_ppm(data):
    width, height, pos = ppm_header(data)

    def get(x, y):
        i = pos + (y * width + x) * 3
        return data[i], data[i + 1], data[i + 2]
    return Image(width, height, get)


def load_png(data):
    # 8-bit RGB or RGBA, not interlaced: what compositors' screenshot tools write.
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit("expects an 8-bit RGB or RGBA PNG, not interlaced")
    bpp = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line

    def get(x, y):
        i = x * bpp
        return rows[y][i], rows[y][i + 1], rows[y][i + 2]
    return Image(width, height, get)


def load(path):
    """A screenshot in any of the three forms, by its first bytes."""
    data = open(path, "rb").read()
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return load_png(data)
    return load_ppm(data) if data[:2] == b"P6" else load_xwd(data)


def window_pixels(screen, origin, points):
    """The colours (RRGGBB) at points given relative to a window's origin."""
    image, (ox, oy) = load(screen), origin
    return ["%02X%02X%02X" % image.get(ox + x, oy + y) for x, y in points]


def window_count(screen, origin, colour, width, height):
    """How many pixels of one colour (RRGGBB) a width x height area at a window's origin holds."""
    image, (ox, oy), want = load(screen), origin, bytes.fromhex(colour)
    if hasattr(image, "count"):
        return image.count(want, ox, oy, width, height)
    return sum(1 for y in range(oy, oy + height) for x in range(ox, ox + width)
               if bytes(image.get(x, y)) == want)

