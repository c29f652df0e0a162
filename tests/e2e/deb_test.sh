#!/usr/bin/env bash
# The Debian package, built by cpack from this build: its name, control fields and dependencies,
# its files (those of `make install` under /usr, in Debian's layout), clean under lintian;
# installed with dpkg, `man fuggveny` finds the page, /usr/bin/fuggveny reaches the main menu in
# tmux and "Vége" ends it with 0; removed with dpkg, nothing of it is left.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package with dpkg needs root (CI runs as root)"
  exit 0
fi

bin=$(readlink -f "${1:?usage: $0 path/to/fuggveny}")
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(dirname "$bin")  # the program is built at the top of its build directory
[ -f "$build/CPackConfig.cmake" ] || { echo "FAIL: $build has no CPack configuration" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)

# One run at a time on this machine: two would install and remove the same package under each
# other (and dpkg would refuse the second).
exec 9>/tmp/fuggveny-deb-test.lock
flock -w 120 9 || { echo "FAIL: another package test holds the lock" >&2; exit 1; }

tmp=$(mktemp -d)
socket=fg-deb-$$
installed_here=false
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  # Never leave the package behind on a failure.
  if $installed_here && dpkg-query -W -f='${Status}' fuggveny 2>/dev/null | grep -q installed; then
    dpkg -r fuggveny >/dev/null 2>&1 || echo "WARNING: could not remove fuggveny; dpkg -r it" >&2
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  tmux_ capture-pane -p -t fg 2>/dev/null | sed 's/^/screen: /' >&2 || true
  exit 1
}

if dpkg-query -W -f='${Status}' fuggveny 2>/dev/null | grep -q 'ok installed'; then
  echo "note: replacing the fuggveny $(dpkg-query -W -f='${Version}' fuggveny) installed here;" \
       "it is removed at the end"
fi

echo "cpack builds the package"
# Its own package directory, so that the staging area is not the one `make package` uses.
(cd "$build" && cpack -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
deb=$tmp/pkg/fuggveny_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$tmp/pkg")"

echo "control fields, and dependencies from the program's shared libraries"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = fuggveny ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), project $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
changelog_version=$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "packaging/changelog is at $changelog_version, the project at $version"
depends=$(field Depends)
depends_names=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
for soname in $(readelf -d "$bin" "$(dirname "$bin")/fuggveny-window.so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  package=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -n1 | cut -d: -f1)
  [ -n "$package" ] || fail "no installed package has $soname"
  grep -qxF "$package" <<<"$depends_names" || fail "Depends: $depends lacks $package ($soname)"
done

echo "contents"
diff <(printf '%s\n' ./usr/bin/fuggveny ./usr/libexec/fuggveny/fuggveny-window.so \
         ./usr/share/applications/fuggveny.desktop \
         ./usr/share/doc/fuggveny/README.md ./usr/share/doc/fuggveny/changelog.gz \
         ./usr/share/doc/fuggveny/copyright ./usr/share/icons/hicolor/scalable/apps/fuggveny.svg \
         ./usr/share/man/man1/fuggveny.1.gz) \
     <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) ||
  fail "the package holds other files than the list above"
dpkg-deb -c "$deb" | awk '$2 != "root/root" {bad = 1; print} END {exit bad}' >&2 ||
  fail "files not owned by root"
dpkg-deb -x "$deb" "$tmp/x"
cmp -s <(gzip -dc "$tmp/x/usr/share/man/man1/fuggveny.1.gz") "$src/docs/fuggveny.1" ||
  fail "the packaged manual page is not docs/fuggveny.1"
cmp -s "$tmp/x/usr/share/applications/fuggveny.desktop" "$src/packaging/fuggveny.desktop" ||
  fail "the packaged desktop entry is not packaging/fuggveny.desktop"

echo "lintian"
lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 ||
  { cat "$tmp/lintian.log" >&2; fail "lintian"; }
grep -v 'running with root privileges' "$tmp/lintian.log" || true

echo "dpkg -i"
installed_here=true
dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -i"; }
[ "$(dpkg-query -W -f='${Status} ${Version}' fuggveny)" = "install ok installed $version" ] ||
  fail "dpkg does not show fuggveny $version installed"
[ "$(man -w fuggveny)" = /usr/share/man/man1/fuggveny.1.gz ] || fail "man finds $(man -w fuggveny)"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings fuggveny 2>"$tmp/man.err" | grep -q "^EXIT STATUS$" ||
  fail "man fuggveny shows no page"
[ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err" >&2; fail "man --warnings complains"; }

echo "/usr/bin/fuggveny in tmux: the main menu, then \"Vége\""
cat >"$tmp/run.sh" <<RUN
cd /
FUGGVENY_GRAPHICS=none /usr/bin/fuggveny
echo \$? > "$tmp/rc"
sleep 600
RUN
tmux_ new-session -d -s fg -x 80 -y 25 "bash $tmp/run.sh"
screen_has() { tmux_ capture-pane -p -t fg | grep -qF -- "$1"; }
for _ in $(seq 100); do
  screen_has "Főmenü" && break
  sleep 0.05
done
screen_has "Főmenü" || fail "the main menu never came"
for item in "Függvényábrázolás" "Használat" "Vége"; do
  screen_has "$item" || fail "the main menu has no \"$item\""
done
tmux_ send-keys -t fg End
tmux_ send-keys -t fg Enter
for _ in $(seq 100); do
  [ -s "$tmp/rc" ] && break
  sleep 0.05
done
[ -s "$tmp/rc" ] || fail "the program did not end after End, Enter"
[ "$(cat "$tmp/rc")" = 0 ] || fail "\"Vége\" ended with exit status $(cat "$tmp/rc")"
tmux_ kill-server 2>/dev/null || true

echo "dpkg -r"
files=$(dpkg -L fuggveny | grep -E '/fuggveny[^/]*$|/fuggveny/' || true)
[ -n "$files" ] || fail "dpkg -L lists no files"
dpkg -r fuggveny >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -r"; }
dpkg-query -W -f='${Status}' fuggveny 2>/dev/null | grep -q 'ok installed' &&
  fail "dpkg still shows fuggveny installed"
for f in $files; do
  [ ! -e "$f" ] || fail "left after dpkg -r: $f"
done
echo "pass"
