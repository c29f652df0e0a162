/* The least a terminal program's start can cost: the C library only, one write of a framed,
 * coloured menu of three items made of escape sequences, then a key ends it. The floor for
 * `make bench`. */
#include <string.h>
#include <unistd.h>

static char screen[4096];
static size_t used;

static void put(const char* text) {
  size_t n = strlen(text);
  if (used + n < sizeof screen) {
    memcpy(screen + used, text, n);
    used += n;
  }
}

static void line(int row, const char* left, const char* fill, const char* right) {
  char move[16] = "\x1b[00;26H";
  move[2] = (char)('0' + row / 10);
  move[3] = (char)('0' + row % 10);
  put(move);
  put(left);
  for (int i = 0; i < 28; ++i) put(fill);
  put(right);
}

int main(void) {
  put("\x1b[0m\x1b[H\x1b[2J\x1b[37;44m");
  line(10, "\xe2\x94\x8c", "\xe2\x94\x80", "\xe2\x94\x90");
  for (int row = 11; row < 16; ++row) line(row, "\xe2\x94\x82", " ", "\xe2\x94\x82");
  line(16, "\xe2\x94\x94", "\xe2\x94\x80", "\xe2\x94\x98");
  put("\x1b[10;37H F\xc5\x91men\xc3\xbc \x1b[34;47m\x1b[12;30H"
      "F\xc3\xbcggv\xc3\xa9ny\xc3\xa1\x62r\xc3\xa1zol\xc3\xa1s\x1b[37;44m\x1b[13;30H"
      "Haszn\xc3\xa1lat\x1b[14;30HV\xc3\xa9ge\x1b[0m");
  if (write(1, screen, used) != (ssize_t)used) return 1;
  char key;
  return read(0, &key, 1) == 1 ? 0 : 1;
}
