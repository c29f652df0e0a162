/* The anchors' copy of the program's 16 colours (platform/Palette.h), as 0xRRGGBB: a plain C
   client carries its own. tools/window_bench.sh checks the anchors' pictures against the
   program's colours, so a copy that drifts fails the bench. */
#ifndef FUGGVENY_ANCHOR_PALETTE_H
#define FUGGVENY_ANCHOR_PALETTE_H

#include <stdint.h>

static const uint32_t kAnchorPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

/* The window helper's messages, as far as an anchor speaks them: 32 bytes, the kind first. */
enum { kAnchorWidth = 640, kAnchorHeight = 480, kAnchorSocket = 3, kAnchorPicture = 4 };

#endif
