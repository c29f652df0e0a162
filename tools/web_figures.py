#!/usr/bin/env python3
"""The page's figures: bytes it transfers (gzip), time to the first screen after navigation,
and processor use of the browser while the menu and the graph wait for a key, beside the native
program's in the terminal.

usage: tools/web_figures.py [WEB_BUILD [NATIVE_BUILD]]   (after make web and make build)
       tools/web_figures.py --first-screen WEB_BUILD ANCHOR_BUILD... [LOADS]
           the time to the first screen of builds of the page side by side, in one browser,
           their loads interleaved (each visited once first, so its worker has what it caches)
"""

import contextlib
import gzip
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "web"))
import page_test as t  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None  # gone (a renderer left behind by a navigation)
    return (int(fields[11]) + int(fields[12])) / TICKS


def descendants(pid):
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid=,args="], capture_output=True, text=True)
    children, args = {}, {}
    for line in out.stdout.splitlines():
        p, pp, a = line.strip().split(None, 2) + [""] * (3 - len(line.strip().split(None, 2)))
        children.setdefault(int(pp), []).append(int(p))
        args[int(p)] = a
    found, todo = [], [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            found.append(c)
            todo.append(c)
    return [(p, args[p]) for p in found]


def usage_over(pids, seconds=10.0):
    def total():
        s = 0.0
        for p in pids:
            try:
                s += cpu_seconds(p)
            except OSError:
                pass
        return s
    c0, w0 = total(), time.monotonic()
    time.sleep(seconds)
    return (total() - c0) / (time.monotonic() - w0) * 100


def browser_usage(driver_pid):
    """Median of three 5 s windows: the renderer's own and all browser processes'."""
    time.sleep(2)  # a navigation's old renderer goes away meanwhile
    samples = [browser_window(driver_pid) for _ in range(3)]
    return (statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples))


def browser_window(driver_pid):
    procs = descendants(driver_pid)
    renderers = [p for p, a in procs if "--type=renderer" in a]
    everything = [p for p, a in procs]
    before = {p: cpu_seconds(p) for p in everything}
    w0 = time.monotonic()
    time.sleep(5)
    wall = time.monotonic() - w0
    after = {p: cpu_seconds(p) for p in everything}
    def pct(group):
        used = [after[p] - before[p] for p in group if before[p] is not None and after[p] is not None]
        return sum(used) / wall * 100
    return pct(renderers), pct(everything)


def native_usage(program, keys_before):
    """The native program in a tmux pane of its own server: its processor use over 10 s."""
    socket_name = f"fg-figures-{os.getpid()}-{len(keys_before)}"
    tmux = ["tmux", "-L", socket_name, "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-s", "fg", "-x", "80", "-y", "25",
                           f"env FUGGVENY_GRAPHICS=terminal {program}; sleep 60"], check=True)
    try:
        time.sleep(1)
        for keys in keys_before:
            subprocess.run(tmux + ["send-keys", "-t", "fg"] + keys, check=True)
            time.sleep(0.3)
        time.sleep(1)
        pane = subprocess.run(tmux + ["display", "-p", "-t", "fg", "#{pane_pid}"],
                              capture_output=True, text=True).stdout.strip()
        pid = int(subprocess.run(["pgrep", "-P", pane, "-f", program], capture_output=True,
                                 text=True).stdout.split()[0])
        return usage_over([pid])
    finally:
        subprocess.run(tmux + ["kill-server"], check=False)


def first_screen(driver, url):
    driver.navigate(url)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        ms = driver.execute("return globalThis.fuggvenyPage?.firstScreenMs ?? null;")
        if ms is not None:
            return ms
        time.sleep(0.02)
    raise t.Failure(f"{url}: no first screen")


def first_screen_side_by_side(builds, loads):
    """Each build from a server of its own (an origin, and a worker, of its own)."""
    with contextlib.ExitStack() as stack:
        urls = [stack.enter_context(t.served(b)) for b in builds]
        driver = stack.enter_context(t.chromium())
        for url in urls:
            first_screen(driver, url)
            time.sleep(1)  # the worker installs and fills its cache
            first_screen(driver, url)
        times = [[] for _ in builds]
        for i in range(loads):
            order = list(range(len(builds)))
            if i % 2:
                order.reverse()
            for k in order:
                times[k].append(first_screen(driver, urls[k]))
        for build, got in zip(builds, times):
            print(f"| {build} | first screen {statistics.median(got):.0f} ms | median of {len(got)} "
                  f"loads, {min(got):.0f}–{max(got):.0f} ms |")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--first-screen":
        loads = [a for a in sys.argv[2:] if a.isdigit()]
        first_screen_side_by_side([a for a in sys.argv[2:] if not a.isdigit()],
                                  int(loads[0]) if loads else 21)
        return
    web = sys.argv[1] if len(sys.argv) > 1 else "build-web"
    native = sys.argv[2] if len(sys.argv) > 2 else "build"
    t.REFERENCE = t.Reference(os.path.join(native, "tests", "web_reference"))
    rows = []
    with t.served(web) as url, t.chromium() as driver:
        t.start_page(driver, url)
        loaded = driver.execute(
            "return performance.getEntriesByType('resource').map(e => e.name);")
        files = ["index.html"] + sorted({n.rsplit("/", 1)[1] for n in loaded})
        raw = sum((pathlib.Path(web) / f).stat().st_size for f in files)
        packed = sum(len(gzip.compress((pathlib.Path(web) / f).read_bytes(), 9)) for f in files)
        rows.append(("page and everything it loads, gzip -9", f"{packed / 1024:.0f} KB",
                     f"{raw / 1024:.0f} KB raw: {', '.join(files)}"))
        driver_pid = int(subprocess.run(["pgrep", "-n", "chromedriver"], capture_output=True,
                                        text=True).stdout.split()[0])
        driver.navigate("data:text/html,<p>nothing</p>")
        renderer, whole = browser_usage(driver_pid)
        rows.append(("browser on a page that does nothing (baseline)", f"{renderer:.2f} %",
                     f"renderer; all browser processes {whole:.2f} %"))
        t.start_page(driver, url)
        renderer, whole = browser_usage(driver_pid)
        rows.append(("browser while the menu waits", f"{renderer:.2f} %",
                     f"renderer; all browser processes {whole:.2f} %"))
        driver.keys(*t.SINE)
        t.expect_canvas(driver, t.REFERENCE.run(t.SINE))
        waits = driver.execute("return fuggvenyPage.waits;")
        renderer, whole = browser_usage(driver_pid)
        woken = driver.execute("return fuggvenyPage.waits;") - waits
        rows.append(("browser while the graph waits", f"{renderer:.2f} %",
                     f"renderer; all browser processes {whole:.2f} %; the program woke {woken} "
                     "times"))
        times = []
        for _ in range(15):
            t.start_page(driver, url)
            times.append(driver.execute("return fuggvenyPage.firstScreenMs;"))
        rows.append(("navigation to the first screen painted", f"{statistics.median(times):.0f} ms",
                     f"median of {len(times)} loads (min {min(times):.0f}, max {max(times):.0f})"))
    program = os.path.abspath(os.path.join(native, "fuggveny"))
    rows.append(("native while the menu waits", f"{native_usage(program, []):.2f} %",
                 "build/fuggveny in tmux, 10 s"))
    sine = [["Enter"], ["1", "Enter"], ["1", "Enter", "1", "Enter"], ["0", "Enter", "0", "Enter"]]
    rows.append(("native while the graph waits (terminal cells)",
                 f"{native_usage(program, sine):.2f} %", "build/fuggveny in tmux, 10 s"))
    for what, figure, how in rows:
        print(f"| {what} | {figure} | {how} |")


if __name__ == "__main__":
    main()
