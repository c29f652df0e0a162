/* What the window helper's anchors share: the helper's protocol as far as they speak it (32-byte
   messages, the kind first; the socket on fd 3, the picture's colour numbers on fd 4), and the
   palette, given on the command line as the program prints it (typical_picture --palette), so
   an anchor shows the program's own colours. */
#ifndef FUGGVENY_ANCHOR_H
#define FUGGVENY_ANCHOR_H

#include <stdint.h>
#include <stdlib.h>

enum { kAnchorWidth = 640, kAnchorHeight = 480, kAnchorSocket = 3, kAnchorPicture = 4 };

/* 0xRRGGBB of the 16 colour numbers, from argv[1..16]; 0 when they are not all there. */
static int AnchorPalette(int argc, char** argv, uint32_t palette[16]) {
  if (argc != 17) return 0;
  for (int i = 0; i < 16; ++i) palette[i] = (uint32_t)strtoul(argv[i + 1], NULL, 16);
  return 1;
}

#endif
