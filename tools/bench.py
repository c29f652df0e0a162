#!/usr/bin/env python3
"""Whole-process figures of fuggveny against its anchors, measured side by side in one run.

  bench.py BUILD [--runs N] [--cpus A,B]

(a) start to first screen: from the spawn to the last byte of the first screen, in a pty, for
    fuggveny, a menu drawn with ncurses and the same drawn with the C library (bench/);
(b) the scripted session, menu -> sine -> graph in braille -> key -> exit, from the spawn to the
    exit, against gnuplot drawing the same curve on a dumb 80 x 25 terminal, also from spawn to exit;
(c) the plot (both passes, the worst function), with each angle kernel the processor runs, against
    the floor: a plain loop of the same arithmetic, the constant term once, rounding inline;
(d) a paste of 10 MB at the first question, from its first byte to the exit that the invalid
    number brings, against a C program that reads and echoes the same bytes;
(e) the terminal frames: half blocks at 500 x 200 against a plain emitter of the same cells, and
    the sixel frame's bytes.
Runs are interleaved (one of each in turn) on the cores given (the last two by default). Each
figure is a median with its range; each comparison a ratio of medians. Nothing is subtracted and
no harness wait is counted: a key is sent the moment the screen it answers is complete, known by
its byte count from an unhurried first run. Then peak RSS (VmHWM) of the session at several
terminal sizes, and which libraries a start that ends in the menu maps.
"""
import argparse, json, os, re, select, shutil, statistics, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402  (the tests' pty driver and typical keys)

MENU = harness.MENU.encode()
# The typical run's keys one screen at a time, then the key that closes the graph.
SESSION_KEYS = [k.encode() for k in re.findall(r"[^\r]*\r", harness.TYPICAL_TYPED)] + [b"x"]
TIMEOUT = 10.0


class Pty(harness.Pty):
    """The tests' pty driver, with a plain environment and the device attributes answered at
    once, as a terminal does; and waits that count bytes, not texts."""

    def __init__(self, argv, env_extra=None, size=(80, 25)):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/"),
               "TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        env.update(env_extra or {})
        super().__init__(argv, env, size, answer_attributes=True)
        self.master, self.t0 = self.fd, self.started

    def until_bytes(self, count):
        deadline = time.perf_counter() + TIMEOUT
        while len(self.out) < count:
            if time.perf_counter() > deadline or not self.read(deadline - time.perf_counter()):
                raise RuntimeError(f"expected {count} bytes, got {len(self.out)}")
        return time.perf_counter()

    def until_quiet(self, quiet=0.2):
        while select.select([self.master], [], [], quiet)[0]:
            if not self.read(0):
                return

    def until_exit(self):
        while self.read(TIMEOUT):
            pass
        _, status = os.waitpid(self.pid, 0)
        t = time.perf_counter()
        os.close(self.master)
        return t, os.waitstatus_to_exitcode(status)

    def kill(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        self.until_exit()


def calibrate(argv, keys, env=None, size=(80, 25), exit_code=0):
    """An unhurried run: the byte count at which each screen is complete (before each key)."""
    p = Pty(argv, env, size)
    marks = []
    for key in keys:
        p.until_quiet()
        marks.append(len(p.out))
        os.write(p.master, key)
    _, code = p.until_exit()
    if code != exit_code and exit_code is not None:
        sys.exit(f"{argv[0]} ended with {code} in its unhurried run")
    return marks, len(p.out)


def first_screen(argv, screen_bytes, key):
    p = Pty(argv)
    t = p.until_bytes(screen_bytes)
    os.write(p.master, key)
    p.until_exit()
    return (t - p.t0) * 1000


def session(argv, marks, keys, env=None):
    p = Pty(argv, env)
    for mark, key in zip(marks, keys):
        p.until_bytes(mark)
        os.write(p.master, key)
    t, code = p.until_exit()
    if code != 0:
        sys.exit(f"{argv[0]} ended with {code}")
    return (t - p.t0) * 1000


PASTE = b"1" * (10 << 20) + b"\r"


def paste(argv, marks, keys):
    """Sends keys (each once the screen before it is complete), then the paste as fast as the
    program takes it, reading its output all along; the time from the paste's first byte to the
    program's exit, in ms."""
    p = Pty(argv)
    for mark, key in zip(marks, keys):
        p.until_bytes(mark)
        os.write(p.master, key)
    p.until_bytes(marks[len(keys)])
    os.set_blocking(p.master, False)
    t0 = time.perf_counter()
    sent = 0
    while sent < len(PASTE):
        _, writable, _ = select.select([p.master], [p.master], [], TIMEOUT)
        try:
            while True:
                data = os.read(p.master, 1 << 16)
                if not data:
                    break
                p.out.extend(data)
        except BlockingIOError:
            pass
        if writable:
            try:
                sent += os.write(p.master, PASTE[sent:sent + (1 << 16)])
            except BlockingIOError:
                pass
    os.set_blocking(p.master, True)
    t, _ = p.until_exit()
    if b"Runtime error" not in p.out:
        sys.exit(f"{argv[0]}: the paste did not end in the number's error")
    return (t - t0) * 1000


def whole_run(argv):
    p = Pty(argv)
    t, code = p.until_exit()
    if code != 0:
        sys.exit(f"{argv[0]} ended with {code}")
    return (t - p.t0) * 1000


def peak_rss_kib(argv, keys, env, size):
    """The session's peak RSS, read from the program itself once the graph is complete."""
    marks, _ = calibrate(argv, keys, env, size)
    p = Pty(argv, env, size)
    for mark, key in zip(marks, keys):
        p.until_bytes(mark)
        if key == keys[-1]:
            with open(f"/proc/{p.pid}/status") as f:
                hwm = next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
        os.write(p.master, key)
    p.until_exit()
    return hwm


def menu_maps(argv):
    p = Pty(argv)
    p.until_bytes(calibrate(argv, [b"\x1b[4~\r"])[0][0])
    with open(f"/proc/{p.pid}/maps") as f:
        libs = sorted({l.split()[-1].rsplit("/", 1)[-1] for l in f if ".so" in l})
    os.write(p.master, b"\x1b[4~\r")
    p.until_exit()
    return libs


def spread(values):
    return f"{statistics.median(values):8.2f}  ({min(values):.2f}–{max(values):.2f})"


def ratio(a, b):
    """The ratio of the medians, and the middle half (quartiles) of the ratios run by run."""
    per_run = sorted(x / y for x, y in zip(a, b))
    q = statistics.quantiles(per_run, n=4) if len(per_run) > 1 else per_run * 3
    return f"{statistics.median(a) / statistics.median(b):8.2f}  (runs {q[0]:.2f}–{q[2]:.2f})"


def google_benchmark(binary, cpu, pattern, repetitions=15):
    """Google Benchmark's own repetitions, interleaved at random, on one core: real time in µs
    per name, and the counters of the last repetition."""
    out = subprocess.run(
        ["taskset", "-c", str(cpu), binary, f"--benchmark_filter={pattern}",
         f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true",
         "--benchmark_min_time=0.05", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    runs, counters = {}, {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
            runs.setdefault(b["run_name"], []).append(b["real_time"] * scale)
            counters[b["run_name"]] = b
    return runs, counters


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=41)
    ap.add_argument("--cpus", default="")
    ap.add_argument("--parts", default="abcder", help="which of (a) to (e), and r for the RSS")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    cpus = sorted(os.sched_getaffinity(0))
    pinned = [int(c) for c in args.cpus.split(",")] if args.cpus else cpus[-2:]
    os.sched_setaffinity(0, pinned)  # the programs inherit it
    fuggveny = [os.path.join(build, "fuggveny")]
    curses = [os.path.join(build, "bench", "FirstScreenCurses")]
    plain = [os.path.join(build, "bench", "FirstScreenPlain")]
    terminal = {"FUGGVENY_GRAPHICS": "terminal"}
    model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo")
                  if l.startswith("model name")), "unknown processor")
    print(f"{model}, {os.cpu_count()} cores; pinned to cores {','.join(map(str, pinned))}; "
          f"{args.runs} interleaved runs each; median (range) in ms; ratios of medians with the "
          f"middle half of the run-by-run ratios")

    if "a" in args.parts:
        # The screen is complete at its last byte; any key ends the anchors, End Enter fuggveny.
        starts = [(fuggveny, b"\x1b[4~\r"), (curses, b"q"), (plain, b"\r")]
        sizes = [calibrate(argv, [key])[0][0] for argv, key in starts]
        times = [[], [], []]
        for _ in range(args.runs):
            for i, (argv, key) in enumerate(starts):
                times[i].append(first_screen(argv, sizes[i], key))
        print("\n(a) start to first screen, spawn to its last byte, 80 x 25 pty")
        print(f"  fuggveny menu ({sizes[0]} B)       {spread(times[0])}")
        print(f"  ncurses menu ({sizes[1]} B)        {spread(times[1])}")
        print(f"  C library menu ({sizes[2]} B)      {spread(times[2])}")
        print(f"  ratio fuggveny / ncurses     {ratio(times[0], times[1])}")
        print(f"  ratio fuggveny / C library   {ratio(times[0], times[2])}")

    if "b" in args.parts:
        # The session's keys each wait for the screen before them; gnuplot takes none.
        gnuplot = [shutil.which("gnuplot") or sys.exit("gnuplot is missing (apt-get install gnuplot-nox)"),
                   "-e", "set term dumb 80 25; plot 20*sin(x/19)"]
        marks, total = calibrate(fuggveny, SESSION_KEYS, terminal)
        sessions, plots = [], []
        for _ in range(args.runs):
            sessions.append(session(fuggveny, marks, SESSION_KEYS, terminal))
            plots.append(whole_run(gnuplot))
        print("\n(b) scripted session, spawn to exit: menu, sin(x), braille graph, key")
        print(f"  fuggveny ({total} B)              {spread(sessions)}")
        print(f"  gnuplot dumb 80 x 25         {spread(plots)}")
        print(f"  ratio fuggveny / gnuplot     {ratio(sessions, plots)}")

    if "c" in args.parts:
        runs, _ = google_benchmark(os.path.join(build, "bench", "PlotCurveBench"), pinned[-1],
                                   "BM_(PlotColumns/worst/.*|BareLoop/worst)")
        floor = runs.pop("BM_BareLoop/worst")
        order = ["scalar", "avx2", "avx512"]
        runs = dict(sorted(runs.items(), key=lambda item: order.index(item[0].rsplit("/", 1)[1])))
        print("\n(c) plot, degree 3 with four angle terms, 629 columns; median (range) in µs")
        print(f"  {'floor: plain loop, constant once, rounding inline':50}{spread(floor)}")
        for name, times in runs.items():
            kernel = name.rsplit("/", 1)[1]
            print(f"  {'fuggveny plot, ' + kernel + ' angle terms':50}{spread(times)}")
        for name, times in runs.items():
            kernel = name.rsplit("/", 1)[1]
            print(f"  {'ratio plot (' + kernel + ') / floor':50}{ratio(times, floor)}")

    if "d" in args.parts:
        # Enter on the first item brings the degree question; the paste ends it with Enter.
        floor_argv = [os.path.join(build, "bench", "PasteFloor")]
        marks, _ = calibrate(fuggveny, [b"\r", b"x\r"], exit_code=None)
        floor_marks, _ = calibrate(floor_argv, [b"x\r"])
        ours, theirs = [], []
        for _ in range(max(args.runs // 4, 5)):
            ours.append(paste(fuggveny, marks, [b"\r"]))
            theirs.append(paste(floor_argv, floor_marks, []))
        print(f"\n(d) a paste of {len(PASTE) >> 20} MB and Enter at the first question, to the exit")
        print(f"  fuggveny                     {spread(ours)}")
        print(f"  C library read and echo      {spread(theirs)}")
        print(f"  ratio fuggveny / C library   {ratio(ours, theirs)}")

    if "e" in args.parts:
        runs, counters = google_benchmark(
            os.path.join(build, "bench", "TerminalGraphicsBench"), pinned[-1],
            "BM_(Cells(Whole|First)Frame/half_blocks/500/200|HalfBlocksPlain/500/200|Sixel)")
        whole = runs["BM_CellsWholeFrame/half_blocks/500/200"]
        first = runs["BM_CellsFirstFrame/half_blocks/500/200"]
        emitter = runs["BM_HalfBlocksPlain/500/200"]
        print("\n(e) terminal frames of the typical sine; median (range) in µs")
        print(f"  {'half blocks 500 x 200, a whole frame':50}{spread(whole)}")
        print(f"  {'half blocks 500 x 200, a new display (fresh memory)':50}{spread(first)}")
        print(f"  {'plain emitter of the same cells':50}{spread(emitter)}")
        print(f"  {'ratio whole frame / plain emitter':50}{ratio(whole, emitter)}")
        print(f"  {'ratio new display / plain emitter':50}{ratio(first, emitter)}")
        sixel = counters["BM_Sixel"]
        print(f"  sixel 640 x 480: {sixel['bytes']:.0f} B, {statistics.median(runs['BM_Sixel']):.0f} µs")

    if "r" in args.parts:
        print("\npeak RSS (VmHWM) of the session, braille graph; 320 x 121 and up give the largest mode")
        for size in [(80, 25), (200, 60), (300, 100), (320, 121)]:
            kib = peak_rss_kib(fuggveny, SESSION_KEYS, terminal, size)
            print(f"  {size[0]:3} x {size[1]:<3}                    {kib / 1024:8.2f} MiB")
        libs = menu_maps(fuggveny)
        print(f"\nlibraries mapped at the menu: {' '.join(libs)}")


if __name__ == "__main__":
    main()
