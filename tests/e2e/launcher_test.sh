#!/usr/bin/env bash
# The desktop entry's command, run as a launcher runs it in a terminal window of its own (here a
# tmux pane, which goes when its command ends): after an error the window stays, with the error
# on it, until a key; after a normal end it goes at once. The status is passed on either way.
source "$(dirname "$0")/lib.sh"

entry="$(dirname "$0")/../../packaging/fuggveny.desktop"
# Exec's value unescaped as a string, then split into arguments by the entry format's quoting:
# inside double quotes a backslash takes the next character as it is.
mapfile -d '' argv < <(python3 - "$entry" <<'PY'
import re, sys
value = next(l[5:].rstrip("\n") for l in open(sys.argv[1], encoding="utf-8") if l.startswith("Exec="))
value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m[1], m[1]), value)
args, arg, quoted, i, started = [], "", False, 0, False
while i < len(value):
    c = value[i]
    if quoted and c == "\\" and i + 1 < len(value):
        arg += value[i + 1]
        i += 1
    elif c == '"':
        quoted, started = not quoted, True
    elif c == " " and not quoted:
        if started or arg:
            args.append(arg)
        arg, started = "", False
    else:
        arg += c
    i += 1
if started or arg:
    args.append(arg)
sys.stdout.write("".join(a + "\0" for a in args))
PY
)
[ "${#argv[@]}" -gt 0 ] || fail "no Exec in the desktop entry"

# The program found on PATH, as an installed one is.
mkdir -p "$E2E_DIR/bin"
ln -s "$E2E_BIN" "$E2E_DIR/bin/fuggveny"

launch() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "$E2E_DIR/status"
  # The status is written by a wrapper: tmux can mark a pane dead before it has reaped its
  # process, and then shows no status for it.
  e2e_tmux new-session -d -s fg -x 80 -y 25 \
    sh -c '"$@"; echo $? > "$0"' "$E2E_DIR/status" \
    env PATH="$E2E_DIR/bin:$PATH" FUGGVENY_GRAPHICS=terminal "${argv[@]}"
  # The pane stays after its command, so that the test can read how it ended.
  e2e_tmux set-option -t fg remain-on-exit on
  e2e_wait_for "Főmenü"
}
pane() { e2e_tmux display -p -t fg "#{$1}"; }
wait_dead() {
  for _ in $(seq "$E2E_TRIES"); do
    [ -s "$E2E_DIR/status" ] && return 0
    sleep 0.05
  done
  fail "$1"
}

echo "an error: the window stays with the error on it until a key, then goes with status 106"
launch
e2e_keys Enter
e2e_wait_for "Hányadfokú a függvény?:"
e2e_keys 7x Enter
e2e_wait_for "Runtime error 106"
sleep 1
[ ! -e "$E2E_DIR/status" ] || fail "the window went at once after the error"
e2e_screen | grep -qF "Runtime error 106" || fail "the error went from the window"
e2e_keys q
wait_dead "a key did not close the window"
[ "$(cat "$E2E_DIR/status")" = 106 ] || fail "status $(cat "$E2E_DIR/status"), expected 106"

echo "a normal end: the window goes at once, status 0"
launch
e2e_keys End Enter
wait_dead "the window stayed after a normal end"
[ "$(cat "$E2E_DIR/status")" = 0 ] || fail "status $(cat "$E2E_DIR/status"), expected 0"
echo "ok"
