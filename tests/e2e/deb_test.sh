#!/usr/bin/env bash
# The Debian packages, built by cpack from this build: fuggveny (the program, which draws in the
# terminal by itself) and fuggveny-window (the window display, a client of X or Wayland). Their
# control fields, dependencies and files; lintian finds nothing above info. Installed alone, the program
# reaches its graph in the terminal even where a display server answers; with the window package
# beside it the same run opens the window. Removed with dpkg, nothing of either is left.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the packages with dpkg needs root (CI runs as root)"
  exit 0
fi

built=$(readlink -f "${1:?usage: $0 path/to/fuggveny}")
here=$(dirname "$0")
src=$(cd "$here/../.." && pwd)
build=$(dirname "$built")  # the program is built at the top of its build directory
[ -f "$build/CPackConfig.cmake" ] || { echo "FAIL: $build has no CPack configuration" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
maintainer=$(sed -n 's/^FUGGVENY_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)

# One run at a time on this machine: two would install and remove the same packages under each
# other (and dpkg would refuse the second).
exec 9>/tmp/fuggveny-deb-test.lock
flock -w 120 9 || { echo "FAIL: another package test holds the lock" >&2; exit 1; }

# The end-to-end helpers, driving the installed program.
source "$here/lib.sh" /usr/bin/fuggveny
source "$here/xvfb.sh"
tmp=$E2E_DIR/deb
mkdir -p "$tmp"
installed_here=false
# dpkg itself, waiting (up to two minutes) while someone else's apt or dpkg holds its lock.
dpkg_() {
  local log=$tmp/dpkg.log
  for _ in $(seq 240); do
    if dpkg "$@" >"$log" 2>&1; then return 0; fi
    grep -q "lock" "$log" || break
    sleep 0.5
  done
  cat "$log" >&2
  return 1
}

cleanup() {
  xvfb_stop
  # Never leave the packages behind on a failure.
  if $installed_here; then
    for p in fuggveny-window fuggveny; do
      if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed; then
        dpkg_ -r "$p" || echo "WARNING: could not remove $p; dpkg -r it" >&2
      fi
    done
  fi
  e2e_cleanup
}
trap cleanup EXIT

for p in fuggveny-window fuggveny; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    echo "note: removing the $p $(dpkg-query -W -f='${Version}' "$p") installed here"
    dpkg_ -r "$p" || fail "could not remove $p"
  fi
done

echo "cpack builds both packages"
# Its own package directory, so that the staging area is not the one `make package` uses.
(cd "$build" && cpack -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
program_deb=$tmp/pkg/fuggveny_${version}_${arch}.deb
window_deb=$tmp/pkg/fuggveny-window_${version}_${arch}.deb
for deb in "$program_deb" "$window_deb"; do
  [ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$tmp/pkg")"
done

field() { dpkg-deb -f "$1" "$2"; }
names() { sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$1"; }
# Every shared library the ELF files under a directory need has its package in Depends.
check_shlib_depends() {  # deb directory
  local deb=$1 dir=$2 depends soname package file
  depends=$(field "$deb" Depends)
  while IFS= read -r file; do
    for soname in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      package=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -n1 | cut -d: -f1)
      [ -n "$package" ] || fail "no installed package has $soname"
      names "$depends" | grep -qxF "$package" ||
        fail "$(basename "$deb"): Depends: $depends lacks $package ($soname of $file)"
    done
  done < <(find "$dir" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print)
}

echo "control fields: names, version, the one maintainer"
changelog_version=$(dpkg-parsechangelog -l "$build/packaging/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "packaging/changelog is at $changelog_version, the project at $version"
[ -n "$maintainer" ] && [[ $maintainer != *@FUGGVENY* ]] || fail "no maintainer: '$maintainer'"
for pair in "fuggveny|$program_deb" "fuggveny-window|$window_deb"; do
  name=${pair%%|*} deb=${pair#*|}
  [ "$(field "$deb" Package)" = "$name" ] || fail "Package: $(field "$deb" Package), not $name"
  [ "$(field "$deb" Version)" = "$version" ] || fail "$name Version: $(field "$deb" Version)"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$name Architecture: $(field "$deb" Architecture)"
  [ "$(field "$deb" Maintainer)" = "$maintainer" ] ||
    fail "$name Maintainer: $(field "$deb" Maintainer), not $maintainer"
  [ "$(ar t "$deb" | grep '^data')" = data.tar.xz ] || fail "$name is not compressed with xz"
  dpkg-deb -x "$deb" "$tmp/x-$name"
  doc=$tmp/x-$name/usr/share/doc/$name
  [ "$(gzip -dc "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Maintainer)" = "$maintainer" ] ||
    fail "$name: the changelog's maintainer is not $maintainer"
  grep -qxF "Upstream-Contact: $maintainer" "$doc/copyright" ||
    fail "$name: the copyright file's contact is not $maintainer"
  # The MIT licence, in the machine-readable copyright format, under Debian's name for it.
  head -n1 "$doc/copyright" |
    grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "$name: copyright is not machine-readable"
  grep -qx "License: Expat" "$doc/copyright" && grep -q "MIT" "$doc/copyright" &&
    grep -qF "Permission is hereby granted, free of charge" "$doc/copyright" ||
    fail "$name: copyright does not give the MIT licence"
  find "$tmp/x-$name" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print |
    while IFS= read -r file; do
      ! readelf -S "$file" | grep -qF .comment || fail "$name: $file keeps a .comment section"
    done
  dpkg-deb -c "$deb" | awk '$2 != "root/root" {bad = 1; print} END {exit bad}' >&2 ||
    fail "$name: files not owned by root"
done

echo "dependencies: the program needs no window, the window needs the program"
program_depends=$(field "$program_deb" Depends)
check_shlib_depends "$program_deb" "$tmp/x-fuggveny"
! names "$program_depends" | grep -q '^libsdl' || fail "fuggveny depends on SDL: $program_depends"
for recommended in fuggveny-window libpng16-16; do
  names "$(field "$program_deb" Recommends)" | grep -qx "$recommended" ||
    fail "fuggveny does not recommend $recommended: $(field "$program_deb" Recommends)"
done
check_shlib_depends "$window_deb" "$tmp/x-fuggveny-window"
# The window is a plain client of the display servers: their client libraries and the keymap's,
# no toolkit.
window_depends=$(names "$(field "$window_deb" Depends)")
for library in libxcb1 libxcb-shm0 libxkbcommon-x11-0 libxkbcommon0 libwayland-client0; do
  grep -qx "$library" <<<"$window_depends" ||
    fail "fuggveny-window does not depend on $library: $(field "$window_deb" Depends)"
done
! grep -q '^libsdl' <<<"$window_depends" || fail "fuggveny-window depends on SDL: $window_depends"
grep -qF "fuggveny (= $version)" <<<"$(field "$window_deb" Depends)" ||
  fail "fuggveny-window does not depend on fuggveny $version: $(field "$window_deb" Depends)"

echo "contents"
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
diff <(printf '%s\n' ./usr/bin/fuggveny ./usr/share/applications/fuggveny.desktop \
         ./usr/share/doc/fuggveny/README.md ./usr/share/doc/fuggveny/changelog.gz \
         ./usr/share/doc/fuggveny/copyright ./usr/share/icons/hicolor/scalable/apps/fuggveny.svg \
         ./usr/share/man/man1/fuggveny.1.gz) <(files "$program_deb") ||
  fail "fuggveny holds other files than the list above"
# The window display is whatever the build's window component installs, in libexec.
diff <(printf '%s\n' ./usr/share/doc/fuggveny-window/changelog.gz \
         ./usr/share/doc/fuggveny-window/copyright) \
     <(files "$window_deb" | grep -v '^\./usr/libexec/fuggveny/') ||
  fail "fuggveny-window holds other files than its display and its documents"
[ -n "$(files "$window_deb" | grep '^\./usr/libexec/fuggveny/')" ] ||
  fail "fuggveny-window holds no window display"
cmp -s <(gzip -dc "$tmp/x-fuggveny/usr/share/man/man1/fuggveny.1.gz") "$src/docs/fuggveny.1" ||
  fail "the packaged manual page is not docs/fuggveny.1"
cmp -s "$tmp/x-fuggveny/usr/share/applications/fuggveny.desktop" "$src/packaging/fuggveny.desktop" ||
  fail "the packaged desktop entry is not packaging/fuggveny.desktop"

echo "lintian"
lintian --fail-on error,warning "$program_deb" "$window_deb" >"$tmp/lintian.log" 2>&1 ||
  { cat "$tmp/lintian.log" >&2; fail "lintian"; }
grep -v 'running with root privileges' "$tmp/lintian.log" || true

xvfb_start 1024x768x24

# The typical sine run of the installed program with a display server to hand.
typical_run() {
  e2e_start DISPLAY="$XVFB_DISPLAY" FUGGVENY_GRAPHICS=auto
  e2e_answer_typical
}
echo "dpkg -i fuggveny alone"
installed_here=true
dpkg_ -i "$program_deb" || fail "dpkg -i fuggveny"
[ "$(dpkg-query -W -f='${Status} ${Version}' fuggveny)" = "install ok installed $version" ] ||
  fail "dpkg does not show fuggveny $version installed"
[ "$(man -w fuggveny)" = /usr/share/man/man1/fuggveny.1.gz ] || fail "man finds $(man -w fuggveny)"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings fuggveny 2>"$tmp/man.err" | grep -q "^COPYRIGHT$" ||
  fail "man fuggveny shows no page with its licence"
[ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err" >&2; fail "man --warnings complains"; }

echo "without the window package the graph is drawn in the terminal"
typical_run
e2e_wait_for_braille_graph "no braille graph in the terminal"
xvfb_window_gone || fail "a window opened without fuggveny-window"
e2e_keys x
e2e_expect_exit 0
e2e_check_sane

echo "dpkg -i fuggveny-window: the same run opens the window"
dpkg_ -i "$window_deb" || fail "dpkg -i fuggveny-window"
typical_run
xvfb_wait_window
[ "$WIN_W x $WIN_H" = "640 x 480" ] || fail "window is $WIN_W x $WIN_H, expected 640 x 480"
for _ in $(seq "$E2E_TRIES"); do
  [ "$(xvfb_count FFFFFF 640 480)" = 628 ] && break
  sleep 0.05
done
[ "$(xvfb_count FFFFFF 640 480)" = 628 ] || fail "the window never showed the 628 curve pixels"
[ "$(e2e_braille_lines)" -eq 0 ] || fail "the graph was drawn in the terminal too"
xvfb_key space
e2e_expect_exit 0
e2e_check_sane

echo "dpkg -r"
listed=$(dpkg -L fuggveny fuggveny-window | grep -E '/fuggveny[^/]*$|/fuggveny[^/]*/' || true)
[ -n "$listed" ] || fail "dpkg -L lists no files"
dpkg_ -r fuggveny-window fuggveny || fail "dpkg -r"
for p in fuggveny fuggveny-window; do
  ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' ||
    fail "dpkg still shows $p installed"
done
for f in $listed; do
  [ ! -e "$f" ] || fail "left after dpkg -r: $f"
done
echo "pass"
