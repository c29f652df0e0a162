# Helpers for the end-to-end runs on Wayland: a headless compositor of their own, run (as
# compositors insist) by an unprivileged user, with the program, screenshots and typed keys as
# that user too. Source after lib.sh.
#   wl_user; wl_stage_program; sway_start [WxH]; wl_run CMD...; wl_screenshot FILE; wl_type ARGS

WL_USER=fuggveny-e2e
WL_PIDS=()
WL_DISPLAY=

# The user, made once per machine; tests that run at the same time make it only once.
wl_user() {
  if ! id -u "$WL_USER" >/dev/null 2>&1; then
    flock /tmp/fuggveny-e2e-user.lock sh -c \
      "id -u $WL_USER >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin $WL_USER" ||
      fail "cannot create the user $WL_USER"
  fi
  WL_UID=$(id -u "$WL_USER")
  WL_GID=$(id -g "$WL_USER")
  # A home and a runtime folder of its own, for this run only.
  chmod 755 "$E2E_DIR"
  WL_HOME="$E2E_DIR/home"
  WL_RUNTIME="$E2E_DIR/runtime"
  mkdir -p "$WL_HOME" "$WL_RUNTIME"
  chown "$WL_UID:$WL_GID" "$WL_HOME" "$WL_RUNTIME"
  chmod 700 "$WL_RUNTIME"
  # The user's programs start in its home. The test itself moves to a folder the user cannot
  # enter, so that one started anywhere else fails here as it would from a checkout under /root.
  mkdir -m 700 "$E2E_DIR/root-only"
  cd "$E2E_DIR/root-only"
}

# Runs a command as the user, from its home (env -C in the command picks another folder).
wl_as_user() {
  setpriv --reuid="$WL_UID" --regid="$WL_GID" --clear-groups \
    env -i -C "$WL_HOME" PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$WL_HOME" \
    XDG_RUNTIME_DIR="$WL_RUNTIME" LANG=C.UTF-8 "$@"
}

# The program and its helper copied where the user can run them (a build tree may sit in a folder
# only root may enter); E2E_BIN becomes the copy, run as the user.
wl_stage_program() {
  mkdir -p "$E2E_DIR/bin"
  cp "$E2E_BIN" "$(dirname "$E2E_BIN")"/fuggveny-window* "$E2E_DIR/bin/"
  chmod 755 "$E2E_DIR/bin" "$E2E_DIR/bin/"*
  E2E_BIN="$E2E_DIR/bin/fuggveny"
  E2E_WRAP="setpriv --reuid=$WL_UID --regid=$WL_GID --clear-groups env -C $WL_HOME HOME=$WL_HOME XDG_RUNTIME_DIR=$WL_RUNTIME"
}

# Starts a command as the user in the background, output to LOG (shown when the test fails);
# wl_stop ends it. Exec'd, so its pid is the command's own.
wl_background() {
  local log=$1
  shift
  e2e_log "$log"
  (exec setpriv --reuid="$WL_UID" --regid="$WL_GID" --clear-groups \
    env -i -C "$WL_HOME" PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$WL_HOME" \
    XDG_RUNTIME_DIR="$WL_RUNTIME" LANG=C.UTF-8 ${WL_DISPLAY:+WAYLAND_DISPLAY=$WL_DISPLAY} "$@" \
    >"$log" 2>&1) &
  WL_PIDS+=($!)
}

# Ends what wl_background started: asked first, then made to (a compositor that has not set up its
# signal handling yet may sit on the request).
wl_stop() {
  local pid
  for pid in "${WL_PIDS[@]}"; do if e2e_ours "$pid"; then kill "$pid" 2>/dev/null || true; fi; done
  for pid in "${WL_PIDS[@]}"; do
    for _ in $(seq 60); do
      case "$(ps -o stat= -p "$pid" 2>/dev/null)" in
        "" | Z*) break ;;  # gone, or ended and waiting to be reaped
      esac
      sleep 0.05
    done
    if e2e_ours "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    wait "$pid" 2>/dev/null || true
  done
  WL_PIDS=()
}

# Waits for a compositor's socket in the runtime folder; sets WL_DISPLAY to its name.
wl_wait_socket() {
  local log=$1
  WL_DISPLAY=
  for _ in $(seq "$E2E_TRIES"); do
    WL_DISPLAY=$(cd "$WL_RUNTIME" && ls wayland-* 2>/dev/null | grep -v '\.lock$' | head -n1) || true
    [ -n "$WL_DISPLAY" ] && return 0
    sleep 0.05
  done
  fail "no Wayland socket: $(tail -n 5 "$log")"
}

# A headless sway with one output of the given size, no bar, no borders: a tiled window gets all.
sway_start() {
  command -v sway >/dev/null || fail "sway is not installed"
  local size=${1:-1600x1000}
  cat >"$E2E_DIR/sway.config" <<CONFIG
output HEADLESS-1 mode --custom $size
default_border none
default_floating_border none
focus_follows_mouse no
CONFIG
  chmod 644 "$E2E_DIR/sway.config"
  wl_background "$E2E_DIR/sway.log" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman sway -c "$E2E_DIR/sway.config"
  trap 'wl_stop; e2e_cleanup' EXIT
  wl_wait_socket "$E2E_DIR/sway.log"
  # A seat with no devices has no keyboard until wtype makes one, and a client hears of it too
  # late for the first key: a virtual keyboard that only waits keeps the seat's keyboard there.
  if command -v wtype >/dev/null; then
    wl_background "$E2E_DIR/keyboard.log" wtype -s 3600000 -k Shift_L
  fi
}

wl_run() { wl_as_user WAYLAND_DISPLAY="$WL_DISPLAY" "$@"; }

# The whole output as a PPM.
wl_screenshot() {
  wl_run grim -t ppm - >"$1" 2>"$E2E_DIR/grim.log" || fail "grim: $(cat "$E2E_DIR/grim.log")"
}

# Keys through the compositor's virtual keyboard, into the focused window.
wl_type() { wl_run wtype "$@" 2>>"$E2E_DIR/wtype.log" || fail "wtype $*: $(cat "$E2E_DIR/wtype.log")"; }
