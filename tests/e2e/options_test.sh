#!/usr/bin/env bash
# The conventions a Linux user expects before the program takes the terminal: --help and
# --version on standard output without a terminal, a bad option refused in one line, and the
# standard descriptors kept standard when the program is started with one of them closed.
source "$(dirname "$0")/lib.sh"
man_page="$(dirname "$0")/../../docs/fuggveny.1"

# Arguments, expected status, text expected on stdout, text expected on stderr.
while IFS='|' read -r args status out_has err_has; do
  echo "fuggveny $args: $status"
  set +e
  # shellcheck disable=SC2086
  "$E2E_BIN" $args </dev/null >"$E2E_DIR/out" 2>"$E2E_DIR/err"
  code=$?
  set -e
  [ "$code" = "$status" ] || fail "exit status $code: $(cat "$E2E_DIR/err")"
  [ -z "$out_has" ] || grep -qF -- "$out_has" "$E2E_DIR/out" || fail "stdout lacks '$out_has'"
  if [ -n "$err_has" ]; then
    grep -qF -- "$err_has" "$E2E_DIR/err" || fail "stderr lacks '$err_has'"
    [ "$(wc -l <"$E2E_DIR/err")" = 1 ] || fail "stderr not one line"
    [ ! -s "$E2E_DIR/out" ] || fail "stdout not empty"
  else
    [ ! -s "$E2E_DIR/err" ] || fail "stderr: $(cat "$E2E_DIR/err")"
  fi
done <<'CASES'
--help|0|FUGGVENY_GRAPHICS|
-h|0|Exit status:|
--version|0|fuggveny 1.0.0|
--bogus|2||fuggveny: unknown option '--bogus'
extra|2||unexpected argument 'extra'
CASES

echo "help goes through a pipe"
"$E2E_BIN" --help | grep -q "^Usage: fuggveny" || fail "no usage through the pipe"

echo "the man page lists the options"
options=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" 2>/dev/null | sed -n '/^OPTIONS/,/^KEYS/p')
for option in "-h, --help" "--version"; do
  grep -qF -- "$option" <<<"$options" || fail "man page lacks $option"
done

echo "started with stderr closed, the program gets /dev/null there, not its own pipe"
E2E_REDIRECT='2>&-' e2e_start FUGGVENY_GRAPHICS=none
e2e_wait_for "Vége"
fd2=$(readlink "/proc/$(e2e_pid)/fd/2")
[ "$fd2" = /dev/null ] || fail "fd 2 is $fd2"
e2e_keys End Enter
e2e_expect_exit 0
e2e_check_sane
echo ok
