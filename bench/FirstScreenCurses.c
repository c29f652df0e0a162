/* What a terminal program's start costs with the usual library: a framed, coloured menu of three
 * items drawn with ncurses, then a key ends it. The start-up anchor for `make bench`. */
#include <curses.h>
#include <locale.h>

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  init_pair(1, COLOR_WHITE, COLOR_BLUE);
  init_pair(2, COLOR_BLUE, COLOR_WHITE);
  WINDOW* menu = newwin(7, 30, 9, 25);
  wbkgd(menu, COLOR_PAIR(1));
  box(menu, 0, 0);
  mvwaddstr(menu, 0, 11, " F\xc5\x91men\xc3\xbc ");
  wattron(menu, COLOR_PAIR(2));
  mvwaddstr(menu, 2, 4, "F\xc3\xbcggv\xc3\xa9ny\xc3\xa1\x62r\xc3\xa1zol\xc3\xa1s");
  wattroff(menu, COLOR_PAIR(2));
  mvwaddstr(menu, 3, 4, "Haszn\xc3\xa1lat");
  mvwaddstr(menu, 4, 4, "V\xc3\xa9ge");
  refresh();
  wrefresh(menu);
  getch();
  endwin();
  return 0;
}
