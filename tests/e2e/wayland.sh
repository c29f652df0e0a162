# Helpers for the end-to-end runs on Wayland: a headless compositor of their own, run (as
# compositors insist) by an unprivileged user, with the program, screenshots and typed keys as
# that user too. Source after lib.sh.
#   wl_user; wl_stage_program; wl_background LOG CMD...; wl_wait_socket LOG; wl_stop
# (The Python tests have harness.Wayland.)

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
