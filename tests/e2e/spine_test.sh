#!/usr/bin/env bash
# The questions on a real terminal, in order, with their accented texts; how the run can end is
# ways_out_test.sh's.
source "$(dirname "$0")/lib.sh"

restart() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "$E2E_DIR/rc" "$E2E_DIR/stty.after"
  e2e_start FUGGVENY_GRAPHICS=none "$@"
  e2e_to_questions
}

echo "every question in order, accented texts shown as UTF-8"
restart
# The PNG encoder's, the vector maths' and the window's libraries are for later, if ever.
maps=$(cat "/proc/$(e2e_pid)/maps")
! grep -qE "libsixel|libpng|libz\.|libmvec|libxcb|libX11|libwayland" <<<"$maps" ||
  fail "loaded at start: $(grep -oE "lib(sixel|png|z|mvec|xcb|X11|wayland)[^ ]*" <<<"$maps" | sort -u)"
e2e_keys 0 Enter
e2e_wait_for "Mennyi az X a(z) 0-n együtthatója:"
e2e_keys 5 Enter
e2e_wait_for "Válassza ki a hozzárendelt szögfügvényt:"
e2e_screen | grep -qF "0. Nincs szögfüggvény" || fail "kind list missing"
e2e_tmux kill-server
echo "ok"
