#!/usr/bin/env bash
# The main menu on a real terminal: its cells and colours, a walk through every screen to the
# degree question, and the end item leaving the terminal as it found it.
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
E2E_SOCKET="fg-menu-$$"  # this test's own server; lib.sh's trap kills it

# Parses capture-pane -e output into CH, FG and BG, indexed row * 100 + column (from 1). Colours
# are ANSI numbers 0-15, or d for the terminal's default.
parse_cells() {
  local fg=d bg=d row=0 col i c seq line k p
  local -a ps
  CH=() FG=() BG=()
  while IFS= read -r line; do
    row=$((row + 1))
    col=0
    i=0
    while ((i < ${#line})); do
      c=${line:i:1}
      if [[ $c == $'\e' ]]; then
        seq=${line:i}
        seq=${seq%%m*}
        i=$((i + ${#seq} + 1))
        IFS=';' read -ra ps <<<"${seq#$'\e['}"
        ((${#ps[@]})) || ps=(0)
        for ((k = 0; k < ${#ps[@]}; k++)); do
          p=${ps[k]:-0}
          if ((p == 0)); then fg=d bg=d
          elif ((p >= 30 && p <= 37)); then fg=$((p - 30))
          elif ((p >= 90 && p <= 97)); then fg=$((p - 90 + 8))
          elif ((p == 39)); then fg=d
          elif ((p >= 40 && p <= 47)); then bg=$((p - 40))
          elif ((p >= 100 && p <= 107)); then bg=$((p - 100 + 8))
          elif ((p == 49)); then bg=d
          elif ((p == 38 || p == 48)) && [[ ${ps[k + 1]:-} == 5 ]]; then
            if ((p == 38)); then fg=${ps[k + 2]}; else bg=${ps[k + 2]}; fi
            k=$((k + 2))
          fi
        done
        continue
      fi
      col=$((col + 1))
      CH[row * 100 + col]=$c
      FG[row * 100 + col]=$fg
      BG[row * 100 + col]=$bg
      i=$((i + 1))
    done
  done < <(e2e_screen_colours)
}

# The menu at columns 30-50, rows 10-14: frame light grey on blue (ANSI 7 on 4), items yellow on
# blue (11 on 4), the chosen row yellow on magenta (11 on 5).
check_menu_colours() {
  local chosen=$1 row col at want_fg want_bg
  parse_cells
  for row in $(seq 10 14); do
    for col in $(seq 30 50); do
      at=$((row * 100 + col))
      want_fg=7 want_bg=4
      if ((row >= 11 && row <= 13 && col >= 31 && col <= 49)); then
        want_fg=11
        ((row - 10 == chosen)) && want_bg=5
      fi
      [ "${BG[at]:-none}" = "$want_bg" ] ||
        fail "column $col row $row: background ${BG[at]:-none}, expected $want_bg"
      # A blank's text colour shows nowhere, and the terminal may erase rather than write it.
      if [ "${CH[at]}" != " " ] && [ "${FG[at]}" != "$want_fg" ]; then
        fail "column $col row $row ('${CH[at]}'): text colour ${FG[at]}, expected $want_fg"
      fi
    done
  done
  for row in $(seq 1 25); do
    for col in $(seq 1 80); do
      at=$((row * 100 + col))
      ((row >= 10 && row <= 14 && col >= 30 && col <= 50)) && continue
      [ -z "${CH[at]:-}" ] && continue
      [ "${CH[at]}" = " " ] || fail "column $col row $row holds '${CH[at]}'"
      [ "${BG[at]}" = 0 ] || fail "column $col row $row: background ${BG[at]}, expected black"
    done
  done
}

expect_menu() {
  local chosen=$1
  e2e_wait_for "└───────────────────┘"
  diff <(e2e_screen | sed -n 10,14p) - <<'MENU' >&2 || fail "menu cells"
                             ┌─────┤Főmenü├──────┐
                             │ Függvényábrázolás │
                             │ Használat         │
                             │ Vége              │
                             └───────────────────┘
MENU
  [ "$(e2e_screen | grep -c .)" = 5 ] || fail "something besides the menu on the screen"
  # The chosen row can lag a key behind while the screen is being sent.
  for _ in $(seq 40); do
    (check_menu_colours "$chosen") 2>/dev/null && break
    sleep 0.05
  done
  check_menu_colours "$chosen"
  [ "$(e2e_tmux display -p -t fg '#{cursor_flag}')" = 0 ] || fail "cursor shown over the menu"
}

expect_empty_screen() {
  for _ in $(seq "$E2E_TRIES"); do
    [ -z "$(e2e_screen | tr -d ' \n')" ] && return 0
    sleep 0.05
  done
  fail "the screen is not empty"
}

echo "the menu at start: cells, colours, hidden cursor"
e2e_start FUGGVENY_GRAPHICS=none
expect_menu 1

echo "a walk through every screen to the degree question"
e2e_keys Down
expect_menu 2
e2e_keys Enter
expect_empty_screen
e2e_keys a F1 Up
sleep 0.2
expect_empty_screen
e2e_keys Enter
expect_menu 2
e2e_keys Home
expect_menu 1
e2e_keys Escape
e2e_wait_for "Viszlát!"
[ "$(e2e_screen | sed -n 12p)" = "                                    Viszlát!" ] || fail "Viszlát! misplaced"
e2e_keys Enter
expect_menu 1
e2e_keys End Up Up Up Escape
e2e_wait_for "Viszlát!"
e2e_keys Escape
e2e_wait_for "Hányadfokú a függvény?:"
[ "$(e2e_screen | grep -c .)" = 1 ] || fail "the degree question is not alone"
e2e_keys 9 Enter
e2e_expect_exit 0
e2e_check_sane
e2e_check_restored

echo "the end item: exit 0 on the cleared screen, the terminal as before"
e2e_tmux kill-server 2>/dev/null || true
rm -f "$E2E_DIR/rc" "$E2E_DIR/stty.after"
e2e_start FUGGVENY_GRAPHICS=none
expect_menu 1
e2e_keys End Enter
e2e_expect_exit 0
e2e_check_sane
e2e_check_restored
# The cleared screen stays, with the shell's lines below the cursor's row 5.
[ -z "$(e2e_screen | sed -n 1,5p | tr -d ' \n')" ] || fail "the last screen was not the cleared one"
[ "$(e2e_screen | sed -n 6p)" = AFTER-RUN ] || fail "the shell's output is not right below row 5"
e2e_tmux kill-server
echo "ok"
