#!/usr/bin/env bash
# A terminal that is not UTF-8: luit turns a Latin-2 program's bytes into the UTF-8 of the tmux
# pane, and typed UTF-8 back into Latin-2. The frame comes in the line-drawing set, the letters
# in Latin-2, and a typed letter arrives as itself.
source "$(dirname "$0")/lib.sh"

locale_name=hu_HU.ISO-8859-2
# Generated once on the machine (localedef needs root, as `make test` has).
if ! locale -a | grep -qix 'hu_HU.iso88592'; then
  localedef -i hu_HU -f ISO-8859-2 "$locale_name" || fail "cannot generate $locale_name"
fi

E2E_WRAP="luit -encoding ISO-8859-2 --"
echo "the menu in a Latin-2 terminal"
e2e_start FUGGVENY_GRAPHICS=none LANG=$locale_name LC_ALL=$locale_name
e2e_wait_for "┌─────┤Főmenü├──────┐"
e2e_wait_for "│ Függvényábrázolás │"
e2e_wait_for "└───────────────────┘"

echo "a typed letter arrives as itself"
e2e_keys Enter
e2e_wait_for "Hányadfokú a függvény?:"
e2e_keys "ő"
e2e_wait_for "Hányadfokú a függvény?: ő"
e2e_keys Enter
# A letter is no number. (luit does not pass the exit status on.)
e2e_wait_for "Runtime error 106 at "
e2e_wait_exit >/dev/null
e2e_check_sane

echo "the graph in cells: marks, no stray bytes"
e2e_start FUGGVENY_GRAPHICS=terminal LANG=$locale_name LC_ALL=$locale_name
e2e_to_questions
e2e_keys 0 Enter 5 Enter 0 Enter
marked_lines() { e2e_screen | grep -c '\*' || true; }
for _ in $(seq "$E2E_TRIES"); do
  [ "$(marked_lines)" -ge 20 ] && break
  sleep 0.05
done
[ "$(marked_lines)" -ge 20 ] || fail "no graph of marks"
# UTF-8 braille read as Latin-2 would show as â and other letters.
e2e_screen | grep -q '[^ *]' && fail "more than marks on the graph"
e2e_keys q
e2e_wait_exit >/dev/null
e2e_check_sane

echo "in UTF-8 nothing changes"
E2E_WRAP=
e2e_start FUGGVENY_GRAPHICS=none LANG=C.UTF-8 LC_ALL=C.UTF-8
e2e_wait_for "┌─────┤Főmenü├──────┐"
e2e_keys End Enter
e2e_expect_exit 0
echo ok
