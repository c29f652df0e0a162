"""A QEMU virtual machine for end-to-end tests on a real Linux virtual console.

Debian's own kernel (the package `linux-image-amd64` depends on, fetched once with apt-get
download into the build tree), booted uncompressed through its PVH entry under TCG, with an
initramfs made at test time: busybox, the program and the libraries it loads, the modules a
case asks for, console fonts. No disk image. The serial line is a root shell for control, QMP
gives the screen (screendump) and the keyboard (send-key).
"""
import fcntl
import glob
import gzip
import json
import lzma
import os
import queue
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import zlib

from harness import ppm_header

BUSYBOX = "/bin/busybox"
USER_UID = 1000
VIDEO_GID = 44


def _run(args, **kwargs):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, text=True, **kwargs).stdout


# --- the kernel, its modules and the console fonts, cached in the build tree ----------------

def _modinfo(path):
    """The key=value strings of a module's .modinfo section."""
    data = open(path, "rb").read()
    shoff, = struct.unpack_from("<Q", data, 0x28)
    entsize, count, names = struct.unpack_from("<HHH", data, 0x3a)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * entsize) for i in range(count)]
    strings = sections[names][4]
    for s in sections:
        name = data[strings + s[0]:data.index(b"\0", strings + s[0])]
        if name == b".modinfo":
            body = data[s[4]:s[4] + s[5]].decode(errors="replace")
            return dict(kv.split("=", 1) for kv in body.split("\0") if "=" in kv)
    return {}


def _vmlinux(bzimage):
    # The compressed kernel inside the bzImage; liblzma undoes its x86 filter too.
    data = open(bzimage, "rb").read()
    start = data.find(b"\xfd7zXZ\x00")
    if start < 0:
        raise RuntimeError(f"{bzimage}: no xz payload (the kernel is compressed otherwise)")
    return lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[start:])


def _download(package, into):
    subprocess.run(["apt-get", "download", "-qq", package], cwd=into, check=True,
                   stderr=subprocess.DEVNULL if os.geteuid() == 0 else None)
    deb, = glob.glob(os.path.join(into, package.split("=")[0] + "_*.deb"))
    return deb


class Kernel:
    """vmlinux, its display modules and fonts under build/vm/<kernel package>/."""
    MODULES = ("bochs", "virtio_gpu", "virtio_pci", "cirrus")

    def __init__(self, build_dir):
        package = self._package()
        self.dir = os.path.join(build_dir, "vm", package)
        self.vmlinux = os.path.join(self.dir, "vmlinux")
        self.bzimage = os.path.join(self.dir, "bzImage")
        self.modules = os.path.join(self.dir, "modules")
        self.fonts = os.path.join(self.dir, "fonts")
        os.makedirs(os.path.dirname(self.dir), exist_ok=True)
        # Parallel cases share one download.
        with open(os.path.join(build_dir, "vm", ".lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.exists(os.path.join(self.dir, "ready")):
                self._fetch(package)
        with open(os.path.join(self.modules, "deps.json")) as f:
            self.deps = json.load(f)

    @staticmethod
    def _package():
        """The kernel package linux-image-amd64 stands for today."""
        for attempt in range(2):
            deps = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], text=True,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            for line in deps.splitlines():
                if line.strip().startswith("Depends: linux-image-"):
                    return line.split(":", 1)[1].strip()
            # A machine whose packages came with its image may have no package lists yet.
            if attempt == 0 and os.geteuid() == 0:
                subprocess.run(["apt-get", "update", "-qq"], check=False)
        raise RuntimeError("apt-cache knows no linux-image-amd64: run apt-get update")

    def _fetch(self, package):
        # An older kernel's files go when Debian moves on to a new one.
        for old in glob.glob(os.path.join(os.path.dirname(self.dir), "linux-image-*")):
            shutil.rmtree(old, ignore_errors=True)
        os.makedirs(self.modules)
        os.makedirs(self.fonts)
        with tempfile.TemporaryDirectory(dir=os.path.dirname(self.dir)) as tmp:
            # apt's download user must be able to write there.
            os.chmod(tmp, 0o777)
            kernel_deb = _download(package, tmp)
            fonts_deb = _download("console-setup-linux", tmp)
            tree = os.path.join(tmp, "tree")
            subprocess.run(["dpkg-deb", "-x", kernel_deb, tree], check=True)
            subprocess.run(["dpkg-deb", "-x", fonts_deb, tree], check=True)
            bzimage, = glob.glob(os.path.join(tree, "boot", "vmlinuz-*"))
            open(self.vmlinux, "wb").write(_vmlinux(bzimage))
            shutil.copy(bzimage, self.bzimage)
            found = {}
            for folder, _, files in os.walk(os.path.join(tree, "lib", "modules")):
                for f in files:
                    if f.endswith(".ko"):
                        found[f[:-3].replace("-", "_")] = os.path.join(folder, f)
            deps = {}

            def take(name):
                if name in deps:
                    return
                deps[name] = [d.replace("-", "_")
                              for d in _modinfo(found[name]).get("depends", "").split(",") if d]
                shutil.copy(found[name], os.path.join(self.modules, name + ".ko"))
                for d in deps[name]:
                    take(d)
            for name in self.MODULES:
                take(name)
            with open(os.path.join(self.modules, "deps.json"), "w") as f:
                json.dump(deps, f)
            fonts = os.path.join(tree, "usr", "share", "consolefonts")
            with gzip.open(os.path.join(fonts, "Lat2-Terminus16.psf.gz")) as f:
                open(os.path.join(self.fonts, "Lat2-Terminus16.psf"), "wb").write(f.read())
        open(os.path.join(self.dir, "ready"), "w").close()

    def load_order(self, names):
        """The modules to insmod for NAMES, each after what it depends on."""
        order = []

        def visit(name):
            if name not in order:
                for d in self.deps[name]:
                    visit(d)
                order.append(name)
        for n in names:
            visit(n)
        return order


# --- the initramfs ---------------------------------------------------------------------------

class Cpio:
    """An uncompressed newc archive, written as files are added."""

    def __init__(self):
        self.parts, self.ino, self.dirs = [], 1, set()

    def _entry(self, name, mode, body=b"", uid=0, gid=0):
        name = name.lstrip("/").encode() + b"\0"
        self.ino += 1
        header = b"070701" + b"".join(b"%08X" % v for v in (
            self.ino, mode, uid, gid, 1, 0, len(body), 0, 0, 0, 0, len(name), 0))
        pad = lambda n: b"\0" * (-n % 4)
        self.parts += [header, name, pad(len(header) + len(name)), body, pad(len(body))]

    def dir(self, path):
        parts = path.strip("/").split("/")
        for i in range(1, len(parts) + 1):
            d = "/".join(parts[:i])
            if d not in self.dirs:
                self.dirs.add(d)
                self._entry(d, 0o040755)

    def file(self, path, body, mode=0o644):
        self.dir(os.path.dirname(path))
        self._entry(path, 0o100000 | mode, body)

    def copy(self, source, path=None):
        """A host file at its own path (or PATH), symlinks followed."""
        path = path or source
        self.file(path, open(source, "rb").read(), os.stat(source).st_mode & 0o777)

    def link(self, path, target):
        self.dir(os.path.dirname(path))
        self._entry(path, 0o120777, target.encode())

    def bytes(self):
        self._entry("TRAILER!!!", 0)
        return b"".join(self.parts)


def _libraries(binary):
    """The shared objects BINARY loads, as ldd resolves them."""
    out = []
    for line in _run(["ldd", binary]).splitlines():
        words = line.split()
        if "=>" in words and len(words) > 2 and words[2].startswith("/"):
            out.append(words[2])
        elif words and words[0].startswith("/"):
            out.append(words[0])
    return out


INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
chmod 1777 /tmp
for m in $(cat /etc/modules); do insmod /lib/modules/$m.ko || echo "insmod $m failed"; done
# What a login session gives its user: the display devices and its own console.
for d in /dev/dri/card* /dev/fb*; do [ -e "$d" ] && chgrp video "$d" && chmod 660 "$d"; done
chown user /dev/tty1
# The second console exists, so Ctrl-Alt-F2 has somewhere to go.
openvt -c 2 -- sh -c 'echo second console; exec sleep 100000'
stty -F /dev/ttyS0 -echo
# One command a line, read by a shell that is not interactive: no prompt, no echo.
exec setsid sh -c 'echo vm-ready; while read -r line; do eval "$line" </dev/null; done' \
  <>/dev/ttyS0 >&0 2>&0
"""


def make_initramfs(path, kernel, modules, files):
    """FILES maps a path in the guest to a host file; executables get their libraries too."""
    archive = Cpio()
    for d in ("proc", "sys", "dev", "tmp", "root", "home/user"):
        archive.dir(d)
    archive.copy(BUSYBOX, "/bin/busybox")
    archive.file("/init", INIT.encode(), 0o755)
    archive.file("/etc/passwd", (f"root:x:0:0::/root:/bin/sh\n"
                                 f"user:x:{USER_UID}:{USER_UID}::/home/user:/bin/sh\n").encode())
    archive.file("/etc/group", (f"root:x:0:\nvideo:x:{VIDEO_GID}:user\n"
                                f"user:x:{USER_UID}:\n").encode())
    order = kernel.load_order(modules)
    archive.file("/etc/modules", "\n".join(order).encode() + b"\n")
    for m in order:
        archive.copy(os.path.join(kernel.modules, m + ".ko"), f"/lib/modules/{m}.ko")
    libraries = set()
    for guest, host in files.items():
        archive.copy(host, guest)
        with open(host, "rb") as f:
            elf = f.read(4) == b"\x7fELF"
        if elf and os.access(host, os.X_OK):
            libraries.update(_libraries(host))
    for lib in sorted(libraries):
        archive.copy(os.path.realpath(lib), lib)
    # The UTF-8 locale, so the program writes UTF-8 to the console as on an installed system.
    for source in glob.glob("/usr/lib/locale/C.utf8/**", recursive=True):
        if os.path.isfile(source):
            archive.copy(source)
    with open(path, "wb") as out:
        out.write(archive.bytes())


# --- the machine -----------------------------------------------------------------------------

class Machine:
    """One running VM: `shell` runs a command as root on the serial line, `screen` reads the
    display, `keys` types on the keyboard."""

    def __init__(self, kernel, initramfs, vga="std", append="", memory=512, timeout=60,
                 real_mode=False):
        self.dir = tempfile.mkdtemp(prefix="fg-vm-")
        self.qmp_path = os.path.join(self.dir, "qmp")
        self.log = []
        args = ["qemu-system-x86_64", "-accel", "tcg", "-m", str(memory), "-nodefaults",
                "-no-user-config", "-display", "none", "-monitor", "none",
                "-serial", "stdio", "-qmp", f"unix:{self.qmp_path},server=on,wait=off",
                "-kernel", kernel.bzimage if real_mode else kernel.vmlinux, "-initrd", initramfs,
                "-append", f"console=ttyS0 quiet panic=-1 {append}".strip(), "-no-reboot"]
        args += {"std": ["-vga", "std"], "virtio": ["-vga", "none", "-device", "virtio-gpu-pci"],
                 "cirrus": ["-vga", "cirrus"]}[vga]
        self.started = time.monotonic()
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.qmp = None
        try:
            self._connect_qmp()
            self._wait_line("vm-ready", timeout)
        except BaseException:
            self.close()
            raise
        self.boot_seconds = time.monotonic() - self.started

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\r\n")
            self.log.append(line)
            self.lines.put(line)
        self.lines.put(None)

    def _connect_qmp(self):
        deadline = time.monotonic() + 10
        while True:
            try:
                self.qmp = socket.socket(socket.AF_UNIX)
                self.qmp.connect(self.qmp_path)
                break
            except OSError:
                self.qmp.close()
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise RuntimeError("QEMU gave no QMP socket:\n" + "\n".join(self.log))
                time.sleep(0.05)
        self.qmp_file = self.qmp.makefile("rwb")
        self.qmp_file.readline()
        self._command("qmp_capabilities")

    def _command(self, name, **arguments):
        self.qmp_file.write(json.dumps({"execute": name, "arguments": arguments}).encode() + b"\n")
        self.qmp_file.flush()
        while True:
            reply = json.loads(self.qmp_file.readline())
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise RuntimeError(f"QMP {name}: {reply['error']}")

    def _wait_line(self, start, timeout):
        deadline, out = time.monotonic() + timeout, []
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise RuntimeError(f"no {start!r} in {timeout} s\n" + "\n".join(self.log[-30:]))
            if line is None:
                raise RuntimeError("the machine ended:\n" + "\n".join(self.log[-30:]))
            if line.startswith(start):
                return line, out
            out.append(line)

    def shell(self, command, timeout=30):
        """Runs COMMAND in the serial shell; returns (status, output lines)."""
        marker = f"__done_{time.monotonic_ns()}__"
        self.proc.stdin.write(f"{command}\necho {marker} $?\n".encode())
        self.proc.stdin.flush()
        line, out = self._wait_line(marker, timeout)
        return int(line.split()[1]), out

    def check(self, command, timeout=30):
        status, out = self.shell(command, timeout)
        if status != 0:
            raise RuntimeError(f"{command}: status {status}\n" + "\n".join(out))
        return out

    def start(self, environment="", program="/opt/fuggveny"):
        """The program on tty1 as the user, as typed at a login shell there."""
        self.check("rm -f /tmp/status; openvt -c 1 -s -- su user -c "
                   f"'env TERM=linux LANG=C.UTF-8 {environment} {program}; echo $? >/tmp/status'")

    def wait_exit(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status, out = self.shell("cat /tmp/status 2>/dev/null")
            if status == 0 and out:
                return int(out[0])
            time.sleep(0.1)
        raise RuntimeError("the program did not end")

    def screen(self):
        path = os.path.join(self.dir, "screen.ppm")
        self._command("screendump", filename=path)
        return Screen.load(path)

    def keys(self, *combos):
        """Each combo is one press of QEMU key codes: 'x', 'ret', 'ctrl-alt-f2'."""
        for combo in combos:
            self._command("send-key", keys=[{"type": "qcode", "data": k}
                                            for k in combo.split("-")])

    def type(self, text):
        names = {"\r": "ret", " ": "spc"}
        self.keys(*[names.get(c, c) for c in text])

    def close(self):
        if self.proc.poll() is None:
            try:
                self._command("quit")
            except (AttributeError, OSError, RuntimeError, ValueError):
                self.proc.kill()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Screen:
    """A screendump: width, height and RGB triples."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def load(path):
        data = open(path, "rb").read()
        width, height, pos = ppm_header(data)
        return Screen(width, height, data[pos:pos + width * height * 3])

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def save_png(self, path):
        """For a person to look at when a case fails."""
        stride = self.width * 3
        raw = b"".join(b"\0" + self.data[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(
                ">I", zlib.crc32(kind + body))
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(
                ">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)) + chunk(
                b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


class Font:
    """A console's loaded font as `console_font` prints it: each glyph's bitmap and the
    characters the kernel's Unicode map sends to it."""

    def __init__(self, lines):
        _, width, height, count = lines[0].split()
        self.width, self.height = int(width), int(height)
        glyphs = [bytes.fromhex(line) for line in lines[1:1 + int(count)]]
        self.positions = {}
        for code, position in (pair.split(":") for pair in lines[1 + int(count)].split()[1:]):
            self.positions.setdefault(chr(int(code, 16)), set()).add(int(position, 16))
        chars = {}
        for ch, positions in self.positions.items():
            for p in positions:
                chars.setdefault(p, set()).add(ch)
        # Positions drawn alike read back as any of their characters.
        self.by_bitmap = {}
        for p, bitmap in enumerate(glyphs):
            self.by_bitmap.setdefault(bitmap, set()).update(chars.get(p, {f"<{p:#x}>"}))
        self.blank = self.by_bitmap.get(bytes(len(glyphs[0])), set())
        self.full = self.by_bitmap.get(bytes(b"\xff" * len(glyphs[0])), set())

    def has(self, ch):
        return ch in self.positions


class Cell:
    __slots__ = ("chars", "fg", "bg")

    def __init__(self, chars, fg, bg):
        self.chars, self.fg, self.bg = chars, fg, bg


def read_cells(screen, font, columns=None, rows=None):
    """The text on a console screen, cell by cell from the top left, as the font draws it:
    rows of Cells whose chars are what the glyph can stand for. A cell of one colour is blank on
    that background or a full block in that colour; a cell the font cannot have drawn has no
    chars."""
    w, h = font.width, font.height
    columns = columns or screen.width // w
    rows = rows or screen.height // h
    pitch = (w + 7) // 8
    out = []
    for row in range(rows):
        line = []
        for column in range(columns):
            pixels = []
            for y in range(h):
                i = ((row * h + y) * screen.width + column * w) * 3
                seg = screen.data[i:i + 3 * w]
                pixels.append([seg[k:k + 3] for k in range(0, 3 * w, 3)])
            colours = {p for px in pixels for p in px}
            if len(colours) == 1:
                c = tuple(next(iter(colours)))
                line.append(Cell(font.blank | font.full, c, c))
                continue
            cell = Cell(set(), None, None)
            if len(colours) == 2:
                for fg in colours:
                    bitmap = bytearray()
                    for px in pixels:
                        bits = 0
                        for x, p in enumerate(px):
                            if p == fg:
                                bits |= 0x80 >> (x % 8) << (8 * (pitch - 1 - x // 8))
                        bitmap += bits.to_bytes(pitch, "big")
                    found = font.by_bitmap.get(bytes(bitmap))
                    if found:
                        bg = next(c for c in colours if c != fg)
                        cell = Cell(found, tuple(fg), tuple(bg))
                        break
            line.append(cell)
        out.append(line)
    return out
