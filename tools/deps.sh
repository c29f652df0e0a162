#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed: as root it installs
# what is missing, otherwise it prints the one command to run and fails.
set -euo pipefail
what=${1:-build}

build_pkgs=(cmake g++ make pkg-config libsdl2-dev libsixel-dev libpng-dev libgtest-dev libgmock-dev
            libbenchmark-dev)
test_pkgs=(tmux xvfb xdotool clang libclang-rt-14-dev clang-format python3)
# `make package` (dpkg-shlibdeps, which needs file), and what the package tests check it with.
package_pkgs=(dpkg-dev file)
package_check_pkgs=(lintian man-db desktop-file-utils)
# `make bench`: the window figures need a display, the comparison its familiar alternative.
bench_pkgs=(xvfb python3 time gnuplot-nox)

pkgs=("${build_pkgs[@]}")
[ "$what" = test ] && pkgs+=("${test_pkgs[@]}" "${package_pkgs[@]}" "${package_check_pkgs[@]}")
[ "$what" = package ] && pkgs+=("${package_pkgs[@]}")
[ "$what" = bench ] && pkgs+=("${bench_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2 || true
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
else
  echo "missing Debian packages; run:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
