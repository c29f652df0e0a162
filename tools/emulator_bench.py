#!/usr/bin/env python3
"""The graph in a real terminal emulator on an Xvfb of its own: what it shows and how fast.

  emulator_bench.py BUILD_DIR xterm|mlterm|kitty [RUNS]

Types the typical session into the emulator through the X server, then measures from the last
Enter (xdotool's own start included) to the last change of the screen before it settles, checks
that the settled screen is the in-memory picture (tests/e2e/compare_picture.py), and counts the
bytes the program wrote for the frame (through strace on the program's writes after the Enter).
Also the program's own part of it, from its read of the Enter to the end of its last write, so
that a slower program is told apart from a slower emulator or a busy machine.
"""
import hashlib, mmap, os, re, shutil, statistics, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402  (the tests' Xvfb and typical keys)

EMULATORS = {
    "xterm": ["xterm", "-ti", "vt340", "-geometry", "100x45+0+0", "-fa", "", "-fn", "fixed", "-e"],
    "mlterm": ["mlterm", "--geometry=100x40+0+0", "-e"],
    "kitty": ["kitty", "--config", "NONE", "-o", "initial_window_width=100c", "-o",
              "initial_window_height=40c", "-o", "remember_window_size=no", "-o",
              "window_padding_width=0"],
}


def main():
    build, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    xvfb = harness.Xvfb("1280x1024x24")
    tmp = xvfb.dir
    env = xvfb.env(LIBGL_ALWAYS_SOFTWARE="1")
    # The typical answers but the last Enter, which is the one timed.
    keys = [{"\r": "Return"}.get(c, c) for c in harness.TYPICAL_TYPED][:-1]
    latencies, frame_bytes, program, shown = [], [], [], ""
    try:
        for run in range(runs):
            rc = os.path.join(tmp, "rc")
            trace = os.path.join(tmp, "trace")
            for f in (rc, trace):
                if os.path.exists(f):
                    os.remove(f)
            script = os.path.join(tmp, "run.sh")
            with open(script, "w") as f:
                f.write(f"echo $$ > {tmp}/shell.pid\n"
                        f"env FUGGVENY_GRAPHICS=terminal strace -qq -e trace=write,read -e signal=none "
                        f"-s 0 -ttt -T -o {trace} {build}/fuggveny\necho $? > {rc}\nsleep 60\n")
            emu = subprocess.Popen(EMULATORS[name] + ["sh", script], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            window = wait_for(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(emu.pid)], env=env,
                capture_output=True, text=True).stdout.split()[:1])
            wait_for(lambda: raw_terminal(tmp))
            subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=env)
            subprocess.run(["xdotool", "key", "--delay", "20", *keys], env=env, check=True)
            time.sleep(1.0)
            screen = open(os.path.join(tmp, "Xvfb_screen0"), "rb")
            fb = mmap.mmap(screen.fileno(), 0, access=mmap.ACCESS_READ)
            before = hashlib.md5(fb).digest()
            t0 = time.perf_counter()
            t0_wall = time.time()
            subprocess.run(["xdotool", "key", "Return"], env=env, check=True)
            last_change, last = None, before
            while True:
                now = time.perf_counter()
                digest = hashlib.md5(fb).digest()
                if digest != last:
                    last, last_change = digest, now
                if last_change is not None and now - last_change > 0.5:
                    break
                if now - t0 > 10:
                    sys.exit("no picture within 10 s")
            latencies.append((last_change - t0) * 1000)
            shutil.copy(os.path.join(tmp, "Xvfb_screen0"), os.path.join(tmp, "shot"))
            out = subprocess.run([sys.executable, os.path.join(src, "tests/e2e/compare_picture.py"),
                                  os.path.join(tmp, "shot"), os.path.join(build, "typical_picture")],
                                 capture_output=True, text=True)
            if out.returncode != 0:
                sys.exit("the screen is not the picture: " + out.stdout)
            shown = out.stdout.strip()
            t_close = time.time()
            subprocess.run(["xdotool", "key", "x"], env=env, check=True)
            wait_for(lambda: os.path.exists(rc) and open(rc).read().strip())
            frame_bytes.append(bytes_between(trace, t0_wall, t_close))
            program.append(program_part(trace, t0_wall, t_close))
            emu.kill()
            emu.wait()
    finally:
        xvfb.close()
    version = subprocess.run([name, "--version"] if name != "xterm" else ["xterm", "-v"],
                             capture_output=True, text=True)
    print(f"{name} ({(version.stdout or version.stderr).strip().splitlines()[0]}): {shown}")
    print(f"  bytes for the frame: {statistics.median(frame_bytes):.0f}")
    print(f"  last Enter to the settled picture: median {statistics.median(latencies):.0f} ms "
          f"({min(latencies):.0f}–{max(latencies):.0f}) of {runs} (xdotool's start and strace "
          f"included)")
    print(f"  the program's part, from its read of the Enter to the end of its last write: median "
          f"{statistics.median(program):.1f} ms ({min(program):.1f}–{max(program):.1f})")


def wait_for(check, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    sys.exit("timed out")


def raw_terminal(tmp):
    try:
        shell = open(os.path.join(tmp, "shell.pid")).read().strip()
        children = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        for pid in children.split():
            grand = subprocess.run(["pgrep", "-P", pid], capture_output=True, text=True).stdout
            for g in grand.split() + [pid]:
                out = subprocess.run(["stty", "-a", "-F", f"/proc/{g}/fd/0"],
                                     capture_output=True, text=True).stdout
                if re.search(r"(^|\s)-icanon(\s|$)", out):
                    return True
    except OSError:
        pass
    return False


def program_part(trace, since, until):
    """Milliseconds from the program's first read of the terminal after the last Enter to the
    end of its last write before the closing key: what the emulator and xdotool do not take."""
    start = end = None
    for line in open(trace):
        m = re.match(r"(\d+\.\d+) (read\(0|write\(1),.*<(\d+\.\d+)>", line)
        if not m or not since <= float(m.group(1)) < until:
            continue
        t = float(m.group(1))
        if m.group(2) == "read(0" and start is None:
            start = t
        elif m.group(2) == "write(1" and start is not None:
            end = t + float(m.group(3))
    return (end - start) * 1000 if start is not None and end is not None else float("nan")


def bytes_between(trace, since, until):
    """Bytes of the program's writes to the terminal from the last Enter to the closing key."""
    total = 0
    for line in open(trace):
        m = re.match(r"(\d+\.\d+) write\(1, \S*\.\.\., (\d+)\) = (\d+)", line) or \
            re.match(r"(\d+\.\d+) write\(1, .*\) = (\d+)", line)
        if m and since <= float(m.group(1)) < until:
            total += int(m.groups()[-1])
    return total


if __name__ == "__main__":
    main()
