#!/usr/bin/env bash
# Whole-process figures of the graph in a desktop window, on an Xvfb of its own:
#   tools/window_bench.sh BINARY [RUNS]
# the time from the last Enter to the first complete frame in the window, against a minimal xcb
# client started on the key that puts the same picture (bench/XcbAnchor), interleaved; the
# processor time the program uses while the graph waits for a key, and its peak memory. Then the
# window helper alone against its anchors (tools/helper_bench.py): on this Xvfb, and on a headless
# weston where one is installed.
set -euo pipefail
binary=$(readlink -f "${1:?usage: $0 path/to/fuggveny [runs]}")
runs=${2:-10}
build=$(dirname "$binary")
tools=$(dirname "$(readlink -f "$0")")
dir=$(mktemp -d)
Xvfb -displayfd 9 -noreset -screen 0 1024x768x24 -fbdir "$dir" -nolisten tcp 9>"$dir/display" \
  2>"$dir/xvfb.log" &
xvfb=$!
weston=
stop_servers() {
  for pid in $xvfb $weston; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap stop_servers EXIT
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(head -n1 "$dir/display")"
# The typical run's picture as colour numbers, for the anchors.
picture=
if [ -x "$build/typical_picture" ] && "$build/typical_picture" 640 480 "$dir/typical.raw" --indices; then
  picture=$dir/typical.raw
fi
# The anchors are given the program's palette, so they show its colours.
palette=$("$build/typical_picture" --palette 2>/dev/null | tr '\n' ' ') || palette=
anchor=$build/bench/XcbAnchor
[ -x "$anchor" ] && [ -n "$picture" ] && [ -n "$palette" ] || anchor=

python3 - "$binary" "$runs" "$display" "$dir/Xvfb_screen0" "$anchor" "$picture" $palette <<'PY'
import mmap, os, pty, select, socket, statistics, struct, subprocess, sys, time, fcntl, termios

binary, runs, display, screen_file = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
anchor, picture, palette = sys.argv[5], sys.argv[6], sys.argv[7:]
CYAN, WHITE = b"\xaa\xaa\x00", b"\xff\xff\xff"  # as the screen stores them: blue, green, red
# Points of the typical sine plot: the last pixel drawn, the rightmost curve pixel, both axes.
PROBES = [((1, 222), WHITE), ((628, 250), WHITE), ((0, 239), CYAN), ((319, 0), CYAN)]


def spawn():
    env = dict(os.environ, TERM="xterm-256color", DISPLAY=display, FUGGVENY_GRAPHICS="window")
    env.pop("WAYLAND_DISPLAY", None)
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(binary, [binary], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def read_until(fd, buf, want, count=1, timeout=10.0):
    deadline = time.perf_counter() + timeout
    while buf.count(want) < count:
        left = deadline - time.perf_counter()
        if left <= 0:
            sys.exit(f"timed out waiting for {want!r}")
        if select.select([fd], [], [], left)[0]:
            data = os.read(fd, 65536)
            if not data:
                sys.exit("the program ended early")
            buf.extend(data)


def cpu_ns(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total


screen = open(screen_file, "rb")
fb = mmap.mmap(screen.fileno(), 0, access=mmap.ACCESS_READ)
h = struct.unpack(">25I", fb[:100])
offset, line, width, height = h[0] + h[19] * 12, h[12], h[4], h[5]
ox, oy = (width - 640) // 2, (height - 480) // 2  # a centred window, no window manager


def complete():
    for (x, y), colour in PROBES:
        i = offset + (oy + y) * line + (ox + x) * 4
        if fb[i:i + 3] != colour:
            return False
    return True


def anchor_run():
    """The anchor started as on the key, its frame already waiting: spawn to the complete frame."""
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    fd = os.memfd_create("picture", 0)
    os.write(fd, open(picture, "rb").read())
    ours.send(b"F" + bytes(31))

    def fds():
        os.dup2(theirs.fileno(), 3)
        os.dup2(fd, 4)

    env = dict(os.environ, DISPLAY=display)
    t0 = time.perf_counter()
    process = subprocess.Popen([anchor] + palette, preexec_fn=fds, close_fds=False, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    theirs.close()
    os.close(fd)
    while not complete():
        if time.perf_counter() - t0 > 5:
            sys.exit("the anchor showed no complete frame within 5 s")
    ms = (time.perf_counter() - t0) * 1000
    ours.send(b"Q" + bytes(31))
    process.wait(timeout=5)
    ours.close()
    # Its window gone from the screen before the next run looks.
    while complete() and time.perf_counter() - t0 < 5:
        time.sleep(0.001)
    return ms


latencies, anchors, cpu, hwm = [], [], [], 0
for run in range(runs):
    pid, fd = spawn()
    buf = bytearray()
    read_until(fd, buf, "Főmenü".encode())
    os.write(fd, b"\r")
    read_until(fd, buf, "Hányadfokú".encode())
    os.write(fd, b"1\r")
    # The view sends only the cells that change, so words are waited for, not whole lines.
    read_until(fd, buf, "együtthatója".encode())
    os.write(fd, b"1\r1\r")
    read_until(fd, buf, "együtthatója".encode(), 2)
    os.write(fd, b"0\r")
    read_until(fd, buf, "szögfügvényt:".encode(), 2)
    if complete():
        sys.exit("a picture is on the screen before the plot")
    t0 = time.perf_counter()
    os.write(fd, b"0\r")  # the last Enter
    while not complete():
        if time.perf_counter() - t0 > 5:
            sys.exit("no complete frame within 5 s")
    latencies.append((time.perf_counter() - t0) * 1000)
    if run < 3:  # the wait for a key: processor time over 5 s
        time.sleep(0.5)
        c0, w0 = cpu_ns(pid), time.perf_counter()
        time.sleep(5)
        cpu.append((cpu_ns(pid) - c0) / ((time.perf_counter() - w0) * 1e9) * 100)
    with open(f"/proc/{pid}/status") as f:
        hwm = max(hwm, next(int(l.split()[1]) for l in f if l.startswith("VmHWM")))
    os.write(fd, b"x")
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"the run ended with {os.waitstatus_to_exitcode(status)}")
    if anchor:
        anchors.append(anchor_run())

rows = [
    ("last Enter to first complete frame", f"{statistics.median(latencies):.1f} ms",
     f"median of {runs}, range {min(latencies):.1f}-{max(latencies):.1f} ms"),
    ("processor while the graph waits", f"{statistics.median(cpu):.2f} %",
     f"of one core, median of {len(cpu)} runs of 5 s"),
    ("peak RSS with the window open", f"{hwm / 1024:.1f} MB", ""),
]
if anchors:
    ratios = sorted(l / a for l, a in zip(latencies, anchors))
    rows.insert(1, ("xcb client started on the key to its frame", f"{statistics.median(anchors):.1f} ms",
                    f"median of {runs}, range {min(anchors):.1f}-{max(anchors):.1f} ms"))
    rows.insert(2, ("ratio last Enter / xcb client",
                    f"{statistics.median(latencies) / statistics.median(anchors):.2f}",
                    f"paired runs {ratios[len(ratios) // 4]:.2f}-{ratios[(3 * len(ratios)) // 4]:.2f} (middle half)"))
w = max(len(r[0]) for r in rows)
for name, value, note in rows:
    print(f"{name:<{w}}  {value:>10}  {note}")
PY

helper=$build/fuggveny-window
[ -x "$helper" ] || exit 0
echo
echo "the window helper alone (tools/helper_bench.py), against a minimal xcb client:"
DISPLAY=$display python3 "$tools/helper_bench.py" "$helper" --runs 21 ${picture:+--picture "$picture"} \
  ${anchor:+--anchor "$anchor $palette"}
if command -v weston >/dev/null && [ -x "$build/bench/WlShmAnchor" ] && [ -n "$palette" ]; then
  # Headless, no panel, on black: only the window draws. weston runs as any user, root too, in a
  # runtime folder of its own.
  mkdir -m 700 "$dir/runtime"
  printf '[shell]\npanel-position=none\nbackground-color=0xff000000\n' >"$dir/weston.ini"
  XDG_RUNTIME_DIR=$dir/runtime weston --config="$dir/weston.ini" --backend=headless-backend.so \
    --socket=wayland-bench --idle-time=0 --use-pixman --width=1024 --height=768 \
    >"$dir/weston.log" 2>&1 &
  weston=$!
  for _ in $(seq 100); do
    [ -S "$dir/runtime/wayland-bench" ] && break
    sleep 0.05
  done
  echo
  echo "the window helper alone on weston (headless), against a minimal wl_shm client:"
  env -u DISPLAY XDG_RUNTIME_DIR="$dir/runtime" WAYLAND_DISPLAY=wayland-bench \
    python3 "$tools/helper_bench.py" "$helper" --runs 21 ${picture:+--picture "$picture"} \
    --anchor "$build/bench/WlShmAnchor $palette"
fi
