// Prints the font a virtual console has loaded and the Unicode map the kernel keeps for it, so
// the end-to-end tests can read the glyphs on a screendump back as characters:
//   console_font /dev/ttyN
// Output: "font WIDTH HEIGHT COUNT", then one line of hexadecimal rows per glyph (HEIGHT rows of
// ceil(WIDTH / 8) bytes), then "map" with "CODEPOINT:POSITION" pairs in hexadecimal.
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s /dev/ttyN\n", argv[0]);
    return 2;
  }
  const int tty = open(argv[1], O_RDONLY | O_NOCTTY);
  if (tty < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // The kernel hands glyphs out at 32 rows each, whatever their height.
  constexpr unsigned kRows = 32;
  constexpr unsigned kMaxWidth = 32;
  constexpr unsigned kMaxCount = 512;
  std::vector<unsigned char> glyphs(kMaxCount * kRows * (kMaxWidth / 8));
  console_font_op font{};
  font.op = KD_FONT_OP_GET;
  font.width = kMaxWidth;
  font.height = kRows;
  font.charcount = kMaxCount;
  font.data = glyphs.data();
  if (ioctl(tty, KDFONTOP, &font) != 0) {
    std::perror("KDFONTOP");
    return 1;
  }
  const unsigned pitch = (font.width + 7) / 8;
  std::printf("font %u %u %u\n", font.width, font.height, font.charcount);
  for (unsigned c = 0; c < font.charcount; ++c) {
    const unsigned char* glyph = glyphs.data() + c * kRows * pitch;
    for (unsigned i = 0; i < font.height * pitch; ++i) std::printf("%02x", glyph[i]);
    std::printf("\n");
  }

  std::vector<unipair> pairs(65535);
  unimapdesc map{};
  map.entry_ct = static_cast<unsigned short>(pairs.size());
  map.entries = pairs.data();
  if (ioctl(tty, GIO_UNIMAP, &map) != 0) {
    std::perror("GIO_UNIMAP");
    return 1;
  }
  std::printf("map");
  for (unsigned i = 0; i < map.entry_ct; ++i) {
    std::printf(" %x:%x", pairs[i].unicode, pairs[i].fontpos);
  }
  std::printf("\n");
  return 0;
}
