#!/usr/bin/env bash
# `make install` into a DESTDIR, with the default prefix and with PREFIX: every file in its place
# with its mode and content and nothing else, the manual page clean under man's warnings and
# quoting the program's own texts, the desktop entry valid; then `make uninstall` takes exactly
# those files away again.
set -euo pipefail

bin=$(readlink -f "${1:?usage: $0 path/to/fuggveny}")
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(dirname "$bin")  # the program is built at the top of its build directory
[ -f "$build/CMakeCache.txt" ] || { echo "FAIL: $build is not a build directory" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

tmp=$(mktemp -d)
manifest=$build/install_manifest.txt
# The build's manifest is what a real `make install` left for `make uninstall`; keep it.
[ -e "$manifest" ] && cp -p "$manifest" "$tmp/manifest.saved"
cleanup() {
  if [ -e "$tmp/manifest.saved" ]; then
    cp -p "$tmp/manifest.saved" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The Makefile's own recipes, without its build step: the program is built already, and a build
# started from here could rebuild what other tests are running.
run_make() {
  make -C "$src" --no-print-directory -o build BUILD="$build" "$@" >"$tmp/make.log" 2>&1 ||
    { cat "$tmp/make.log" >&2; fail "make $*"; }
}

expected_files() {
  printf '%s\n' bin/fuggveny libexec/fuggveny/fuggveny-window libexec/fuggveny/fuggveny-window-x11 \
    share/applications/fuggveny.desktop \
    share/doc/fuggveny/LICENSE share/doc/fuggveny/README.md share/icons/hicolor/scalable/apps/fuggveny.svg \
    share/man/man1/fuggveny.1
}

check_mode() {  # path mode
  [ "$(stat -c %a "$1")" = "$2" ] || fail "$1 has mode $(stat -c %a "$1"), expected $2"
}

# Texts the manual quotes as the program shows them; each must still be in the program.
program_texts=("Főmenü" "Függvényábrázolás" "Használat" "Vége" "Viszlát!" "Hányadfokú a függvény?:"
               "együtthatója:" "Válassza ki a hozzárendelt szögfügvényt:" "Nincs szögfüggvény"
               "Sinus" "Cosinus" "Tangens" "Cotangens" "Runtime error"
               "BGI Error: Graphics not initialized (use InitGraph)")

check_man_page() {  # installed path
  local page=$1 text out
  cmp -s "$page" "$src/docs/fuggveny.1" || fail "$page differs from docs/fuggveny.1"
  check_mode "$page" 644
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$tmp/man.err") ||
    fail "man -l failed on $page"
  [ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err" >&2; fail "man --warnings complains"; }
  for section in NAME SYNOPSIS DESCRIPTION KEYS "TERM KINDS" ENVIRONMENT "EXIT STATUS" TERMINALS \
                 COPYRIGHT "SEE ALSO"; do
    grep -qx "$section" <<<"$out" || fail "the manual page has no $section section"
  done
  grep -q "^fuggveny $version  " <<<"$out" || fail "the manual page is not for version $version"
  local statuses
  statuses=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$out")
  for status in 0 1 2 106 255 128+N; do
    grep -qE "^ +${status//+/\\+} " <<<"$statuses" || fail "exit status $status is not described"
  done
  for setting in auto window console terminal none; do
    sed -n '/^ENVIRONMENT$/,/^EXIT STATUS$/p' <<<"$out" | grep -qE "^ +$setting " ||
      fail "FUGGVENY_GRAPHICS=$setting is not described"
  done
  # Wide and on one line, so that no quoted text is broken, hyphenated or spread out.
  local flat
  flat=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$page" | tr '\n' ' ' | tr -s ' ')
  for text in "${program_texts[@]}"; do
    grep -qF -- "$text" <<<"$flat" || fail "the manual page does not quote \"$text\""
    grep -rqF --include='*.cpp' -- "$text" "$src/flow" "$src/menukit" "$src/graphing" \
      "$src/platform" "$src/hosts" ||
      fail "the manual page quotes \"$text\", which the program does not show"
  done
}

check_desktop_entry() {  # installed path
  local entry=$1 key
  cmp -s "$entry" "$src/packaging/fuggveny.desktop" || fail "$entry differs from the source"
  check_mode "$entry" 644
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  grep -qx 'Terminal=true' "$entry" || fail "the desktop entry does not ask for a terminal"
  # The command itself is run by launcher_test.py.
  grep -qE '^Exec=sh -c "fuggveny ' "$entry" || fail "the desktop entry does not start fuggveny"
  for key in 'Name' 'Name\[hu\]' 'Comment' 'Comment\[hu\]'; do
    grep -qE "^$key=.+" "$entry" || fail "the desktop entry has no $key"
  done
}

# Installs with the Makefile (PREFIX unless empty) into a fresh DESTDIR and checks it file by file.
check_install() {  # prefix-argument expected-prefix
  local root=$tmp/root prefix=$2
  rm -rf "$root"
  if [ -n "$1" ]; then
    run_make install DESTDIR="$root" PREFIX="$1"
  else
    run_make install DESTDIR="$root"
  fi
  local top=$root$prefix
  diff <(expected_files) \
    <(cd "$root" && find . -type f -o -type l | sed "s|^\./${prefix#/}/||" | sort) ||
    fail "installed files under $prefix differ from the list above"
  diff <(expected_files | sed "s|^|$prefix/|") <(sort "$manifest") ||
    fail "the install manifest does not list the installed files"

  cmp -s "$top/bin/fuggveny" "$bin" || fail "the installed program is not the one built"
  check_mode "$top/bin/fuggveny" 755
  check_mode "$top/libexec/fuggveny/fuggveny-window" 755
  check_mode "$top/libexec/fuggveny/fuggveny-window-x11" 755
  # It runs from where it was put: with no terminal it says so and ends with status 2.
  local status=0
  "$top/bin/fuggveny" </dev/null >"$tmp/run.out" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "the installed program ended with $status without a terminal"
  check_man_page "$top/share/man/man1/fuggveny.1"
  check_desktop_entry "$top/share/applications/fuggveny.desktop"
  cmp -s "$top/share/doc/fuggveny/README.md" "$src/README.md" || fail "README.md differs"
  check_mode "$top/share/doc/fuggveny/README.md" 644
  cmp -s "$top/share/doc/fuggveny/LICENSE" "$src/LICENSE" || fail "LICENSE differs"

  # Uninstall takes our files and our own directory, and leaves another program's alone.
  mkdir -p "$top/share/doc/other"
  touch "$top/share/applications/other.desktop" "$top/share/doc/other/README"
  run_make uninstall DESTDIR="$root"
  diff <(printf '%s\n' share/applications/other.desktop share/doc/other/README) \
    <(cd "$top" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
    fail "after uninstall, only the other program's files should be left"
  [ ! -e "$top/share/doc/fuggveny" ] || fail "uninstall left share/doc/fuggveny"
}

echo "make install with the default prefix"
check_install "" /usr/local
echo "make install PREFIX=/opt/fuggveny"
check_install /opt/fuggveny /opt/fuggveny
echo "pass"
