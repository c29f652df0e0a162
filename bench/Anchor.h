/* What the window helper's anchors share: the helper's protocol as far as they speak it (32-byte
   messages, the kind first; the socket on fd 3, the picture's colour numbers on fd 4), and the
   palette, given on the command line as the program prints it (typical_picture --palette), so
   an anchor shows the program's own colours. */
#ifndef FUGGVENY_ANCHOR_H
#define FUGGVENY_ANCHOR_H

#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>

enum { kAnchorWidth = 640, kAnchorHeight = 480, kAnchorSocket = 3, kAnchorPicture = 4 };

/* 0xRRGGBB of the 16 colour numbers, from argv[1..16]; 0 when they are not all there. */
static int AnchorPalette(int argc, char** argv, uint32_t palette[16]) {
  if (argc != 17) return 0;
  for (int i = 0; i < 16; ++i) palette[i] = (uint32_t)strtoul(argv[i + 1], NULL, 16);
  return 1;
}

static void say(char kind) {
  char message[32] = {kind};
  send(kAnchorSocket, message, sizeof message, MSG_NOSIGNAL);
}

/* The next message's kind; a short read or a closed socket counts as quit. */
static char hear(void) {
  char message[32] = {0};
  return recv(kAnchorSocket, message, sizeof message, 0) == (ssize_t)sizeof message ? message[0]
                                                                                    : 'Q';
}

/* The picture's colour numbers, one byte a pixel; MAP_FAILED when fd 4 is not there. */
static const uint8_t* AnchorPicture(void) {
  return mmap(NULL, (size_t)kAnchorWidth * kAnchorHeight, PROT_READ, MAP_SHARED, kAnchorPicture, 0);
}

#endif
