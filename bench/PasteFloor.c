/* The least a paste at a question can cost: the C library only, the terminal in raw mode, a
 * prompt, then every byte read as it comes and echoed while the line has room (127 bytes, as the
 * program's line editor keeps), until Enter, which ends the program as an invalid number does.
 * The floor for `make bench`. */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);
  static const char prompt[] = "\x1b[H\x1b[2JH\xc3\xa1nyadfok\xc3\xba a f\xc3\xbcggv\xc3\xa9ny: ";
  if (write(1, prompt, sizeof prompt - 1) < 0) return 1;
  char buffer[4096], echo[4096];
  int length = 0;
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) return 1;
    size_t out = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\r') {
        static const char error[] = "\r\nRuntime error 106 at 0000:0000.\r\n";
        if (write(1, echo, out) < 0 || write(1, error, sizeof error - 1) < 0) return 1;
        tcsetattr(0, TCSANOW, &saved);
        return 0;
      }
      if (length < 127) {
        echo[out++] = buffer[i];
        ++length;
      }
    }
    if (out > 0 && write(1, echo, out) < 0) return 1;
  }
}
