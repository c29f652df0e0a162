#!/usr/bin/env python3
"""The Debian packages, built by cpack from this build: fuggveny (the program, which draws in the
terminal by itself) and fuggveny-window (the window display, a client of X or Wayland). Their
control fields, dependencies and files; lintian finds nothing above info. Installed alone, the
program reaches its graph in the terminal even where a display server answers; with the window
package beside it the same run opens the window. Removed with dpkg, nothing of either is left."""
import fcntl
import glob
import gzip
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import TIMEOUT, Tmux, Xvfb, fail  # noqa: E402

if os.getuid() != 0:
    print("SKIP: installing the packages with dpkg needs root (CI runs as root)")
    sys.exit(0)

built = os.path.realpath(sys.argv[1])
src = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
build = os.path.dirname(built)  # the program is built at the top of its build directory
if not os.path.exists(os.path.join(build, "CPackConfig.cmake")):
    fail(build + " has no CPack configuration")
cache = open(os.path.join(build, "CMakeCache.txt")).read()
version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M)[1]
maintainer = re.search(r"^FUGGVENY_MAINTAINER:STRING=(.*)$", cache, re.M)[1]


def out(*argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, **kwargs).stdout.strip()


arch = out("dpkg", "--print-architecture")
multiarch = out("dpkg-architecture", "-qDEB_HOST_MULTIARCH")

# One run at a time on this machine: two would install and remove the same packages under each
# other (and dpkg would refuse the second).
lock = open("/tmp/fuggveny-deb-test.lock", "w")
deadline = time.monotonic() + 120
while True:
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        break
    except OSError:
        if time.monotonic() > deadline:
            fail("another package test holds the lock")
        time.sleep(0.5)


def dpkg(*args):
    """dpkg itself, waiting (up to two minutes) while someone else's apt or dpkg holds its lock."""
    for _ in range(240):
        run = subprocess.run(["dpkg", *args], capture_output=True, text=True)
        if run.returncode == 0:
            return True
        if "lock" not in run.stdout + run.stderr:
            break
        time.sleep(0.5)
    print(run.stdout + run.stderr, file=sys.stderr)
    return False


def installed(package, exact="ok installed"):
    return exact in out("dpkg-query", "-W", "-f=${Status}", package)


def field(deb, name):
    return out("dpkg-deb", "-f", deb, name)


def names(relation):
    """The package names of a Depends-like field."""
    return [n for n in re.split(r"\s*[,|]\s*", re.sub(r"\s*\([^)]*\)", "", relation)) if n]


def elf_files(folder):
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path


def check_shlib_depends(deb, folder):
    """Every shared library the ELF files under folder need has its package in Depends."""
    depends = field(deb, "Depends")
    for path in elf_files(folder):
        for soname in re.findall(r"\(NEEDED\).*\[(.*)\]", out("readelf", "-d", path)):
            owners = out("dpkg", "-S", "*/%s/%s" % (multiarch, soname)).split("\n")
            package = owners[0].split(":")[0] if owners[0] else ""
            if not package:
                fail("no installed package has " + soname)
            if package not in names(depends):
                fail("%s: Depends: %s lacks %s (%s of %s)" % (os.path.basename(deb), depends,
                                                             package, soname, path))


def files(deb):
    return sorted(line.split()[5] for line in out("dpkg-deb", "-c", deb).split("\n")
                  if line and not line.startswith("d"))


installed_here = False
with Tmux("/usr/bin/fuggveny") as t:
    tmp = t.path("deb")
    os.makedirs(tmp)
    try:
        for p in ("fuggveny-window", "fuggveny"):
            if installed(p):
                print("note: removing the %s %s installed here" %
                      (p, out("dpkg-query", "-W", "-f=${Version}", p)))
                if not dpkg("-r", p):
                    fail("could not remove " + p)

        print("cpack builds both packages")
        # Its own package directory, so that the staging area is not the one `make package` uses.
        cpack = subprocess.run(["cpack", "-G", "DEB", "-B", os.path.join(tmp, "pkg")], cwd=build,
                               capture_output=True, text=True)
        if cpack.returncode != 0:
            print(cpack.stdout + cpack.stderr, file=sys.stderr)
            fail("cpack")
        program_deb = os.path.join(tmp, "pkg", "fuggveny_%s_%s.deb" % (version, arch))
        window_deb = os.path.join(tmp, "pkg", "fuggveny-window_%s_%s.deb" % (version, arch))
        for deb in (program_deb, window_deb):
            if not os.path.exists(deb):
                fail("no %s; cpack made: %s" % (os.path.basename(deb),
                                                " ".join(os.listdir(os.path.join(tmp, "pkg")))))

        print("control fields: names, version, the one maintainer")
        changelog_version = out("dpkg-parsechangelog", "-l",
                                os.path.join(build, "packaging", "changelog"), "-S", "Version")
        if changelog_version != version:
            fail("packaging/changelog is at %s, the project at %s" % (changelog_version, version))
        if not maintainer or "@FUGGVENY" in maintainer:
            fail("no maintainer: '%s'" % maintainer)
        for name, deb in (("fuggveny", program_deb), ("fuggveny-window", window_deb)):
            if field(deb, "Package") != name:
                fail("Package: %s, not %s" % (field(deb, "Package"), name))
            if field(deb, "Version") != version:
                fail("%s Version: %s" % (name, field(deb, "Version")))
            if field(deb, "Architecture") != arch:
                fail("%s Architecture: %s" % (name, field(deb, "Architecture")))
            if field(deb, "Maintainer") != maintainer:
                fail("%s Maintainer: %s, not %s" % (name, field(deb, "Maintainer"), maintainer))
            if [m for m in out("ar", "t", deb).split("\n") if m.startswith("data")] != \
                    ["data.tar.xz"]:
                fail(name + " is not compressed with xz")
            unpacked = os.path.join(tmp, "x-" + name)
            subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
            doc = os.path.join(unpacked, "usr", "share", "doc", name)
            changelog = gzip.open(os.path.join(doc, "changelog.gz")).read()
            if out("dpkg-parsechangelog", "-l", "-", "-S", "Maintainer",
                   input=changelog.decode()) != maintainer:
                fail(name + ": the changelog's maintainer is not " + maintainer)
            copyright_text = open(os.path.join(doc, "copyright")).read()
            lines = copyright_text.split("\n")
            if "Upstream-Contact: " + maintainer not in lines:
                fail(name + ": the copyright file's contact is not " + maintainer)
            # The MIT licence, in the machine-readable copyright format, under Debian's name for
            # it.
            if lines[0] != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
                fail(name + ": copyright is not machine-readable")
            if not ("License: Expat" in lines and "MIT" in copyright_text and
                    "Permission is hereby granted, free of charge" in copyright_text):
                fail(name + ": copyright does not give the MIT licence")
            for path in elf_files(unpacked):
                if ".comment" in out("readelf", "-S", path):
                    fail("%s: %s keeps a .comment section" % (name, path))
            for line in out("dpkg-deb", "-c", deb).split("\n"):
                if line.split()[1] != "root/root":
                    fail("%s: files not owned by root: %s" % (name, line))

        print("dependencies: the program needs no window, the window needs the program")
        program_depends = field(program_deb, "Depends")
        check_shlib_depends(program_deb, os.path.join(tmp, "x-fuggveny"))
        # The C++ run-time is linked in and the pixel encoders' libraries are opened on use.
        if names(program_depends) != ["libc6"]:
            fail("fuggveny depends on more than the C library: " + program_depends)
        for recommended in ("fuggveny-window", "libpng16-16"):
            if recommended not in names(field(program_deb, "Recommends")):
                fail("fuggveny does not recommend %s: %s" % (recommended,
                                                            field(program_deb, "Recommends")))
        check_shlib_depends(window_deb, os.path.join(tmp, "x-fuggveny-window"))
        # The window is a plain client of the display servers: their client libraries and the
        # keymap's, no toolkit.
        window_depends = field(window_deb, "Depends")
        clients = {"libxcb1", "libxcb-shm0", "libxkbcommon-x11-0", "libxkbcommon0",
                   "libwayland-client0"}
        for library in sorted(clients):
            if library not in names(window_depends):
                fail("fuggveny-window does not depend on %s: %s" % (library, window_depends))
        others = set(names(window_depends)) - clients - {"fuggveny", "libc6"}
        if others:
            fail("fuggveny-window depends on more than its clients: %s" % ", ".join(sorted(others)))
        if "fuggveny (= %s)" % version not in window_depends:
            fail("fuggveny-window does not depend on fuggveny %s: %s" % (version, window_depends))

        print("contents")
        want = ["./usr/bin/fuggveny", "./usr/share/applications/fuggveny.desktop",
                "./usr/share/doc/fuggveny/README.md", "./usr/share/doc/fuggveny/changelog.gz",
                "./usr/share/doc/fuggveny/copyright",
                "./usr/share/icons/hicolor/scalable/apps/fuggveny.svg",
                "./usr/share/man/man1/fuggveny.1.gz"]
        if files(program_deb) != want:
            fail("fuggveny holds other files than the list above: %s" % files(program_deb))
        # The window display is whatever the build's window component installs, in libexec.
        window_files = files(window_deb)
        display = [f for f in window_files if f.startswith("./usr/libexec/fuggveny/")]
        if [f for f in window_files if f not in display] != [
                "./usr/share/doc/fuggveny-window/changelog.gz",
                "./usr/share/doc/fuggveny-window/copyright"]:
            fail("fuggveny-window holds other files than its display and its documents")
        if not display:
            fail("fuggveny-window holds no window display")
        page = gzip.open(os.path.join(tmp, "x-fuggveny/usr/share/man/man1/fuggveny.1.gz")).read()
        if page != open(os.path.join(src, "docs", "fuggveny.1"), "rb").read():
            fail("the packaged manual page is not docs/fuggveny.1")
        entry = os.path.join(tmp, "x-fuggveny/usr/share/applications/fuggveny.desktop")
        if open(entry, "rb").read() != open(os.path.join(src, "packaging", "fuggveny.desktop"),
                                            "rb").read():
            fail("the packaged desktop entry is not packaging/fuggveny.desktop")

        print("lintian")
        lintian = subprocess.run(["lintian", "--fail-on", "error,warning", program_deb,
                                  window_deb], capture_output=True, text=True)
        said = lintian.stdout + lintian.stderr
        if lintian.returncode != 0:
            print(said, file=sys.stderr)
            fail("lintian")
        for line in said.split("\n"):
            if line and "running with root privileges" not in line:
                print(line)

        with Xvfb("1024x768x24") as x:
            def typical_run():
                """The typical sine run of the installed program with a display server to hand."""
                t.start({"DISPLAY": x.display, "FUGGVENY_GRAPHICS": "auto"})
                t.answer_typical()

            print("dpkg -i fuggveny alone")
            installed_here = True
            if not dpkg("-i", program_deb):
                fail("dpkg -i fuggveny")
            status = out("dpkg-query", "-W", "-f=${Status} ${Version}", "fuggveny")
            if status != "install ok installed " + version:
                fail("dpkg does not show fuggveny %s installed" % version)
            if out("man", "-w", "fuggveny") != "/usr/share/man/man1/fuggveny.1.gz":
                fail("man finds " + out("man", "-w", "fuggveny"))
            man = subprocess.run(["man", "--warnings", "fuggveny"], capture_output=True,
                                 text=True, env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))
            if "COPYRIGHT" not in man.stdout.split("\n"):
                fail("man fuggveny shows no page with its licence")
            if man.stderr:
                print(man.stderr, file=sys.stderr)
                fail("man --warnings complains")

            print("without the window package the graph is drawn in the terminal")
            typical_run()
            t.wait_for_braille_graph("no braille graph in the terminal")
            if x.find_window() is not None:
                fail("a window opened without fuggveny-window")
            t.keys("x")
            t.expect_exit(0)
            t.check_sane()

            print("dpkg -i fuggveny-window: the same run opens the window")
            if not dpkg("-i", window_deb):
                fail("dpkg -i fuggveny-window")
            typical_run()
            window, left, top, width, height = x.wait_window()
            if (width, height) != (640, 480):
                fail("window is %d x %d, expected 640 x 480" % (width, height))
            deadline = time.monotonic() + TIMEOUT
            while x.count((left, top), "FFFFFF", 640, 480) != 628:
                if time.monotonic() > deadline:
                    fail("the window never showed the 628 curve pixels")
                time.sleep(0.05)
            if t.braille_lines() != 0:
                fail("the graph was drawn in the terminal too")
            x.key(window, "space")
            t.expect_exit(0)
            t.check_sane()

        print("dpkg -r")
        listed = [f for f in out("dpkg", "-L", "fuggveny", "fuggveny-window").split("\n")
                  if re.search(r"/fuggveny[^/]*$|/fuggveny[^/]*/", f)]
        if not listed:
            fail("dpkg -L lists no files")
        if not dpkg("-r", "fuggveny-window", "fuggveny"):
            fail("dpkg -r")
        for p in ("fuggveny", "fuggveny-window"):
            if installed(p):
                fail("dpkg still shows %s installed" % p)
        for path in listed:
            if os.path.exists(path):
                fail("left after dpkg -r: " + path)
    finally:
        # Never leave the packages behind on a failure.
        if installed_here:
            for p in ("fuggveny-window", "fuggveny"):
                if installed(p, "installed") and not dpkg("-r", p):
                    print("WARNING: could not remove %s; dpkg -r it" % p, file=sys.stderr)
print("pass")
