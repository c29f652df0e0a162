#pragma once
// The graphics screen painted into a device's pixel memory: where the picture goes on a screen
// of another size, and its colour numbers as the device's pixels. Pure: the caller owns the
// memory.

#include <cstddef>
#include <cstdint>

#include "platform/Framebuffer.h"
#include "platform/GraphicsMode.h"

namespace console_display {

// The picture's size: the graphics mode's, or the device's where that is smaller.
inline constexpr int kPictureWidth = kGraphicsMode.width;
inline constexpr int kPictureHeight = kGraphicsMode.height;

struct Placement {
  int width = 0;  // the picture, in its own pixels
  int height = 0;
  int scale = 1;  // device pixels per picture pixel, each way
  int left = 0;   // the picture's top-left on the device
  int top = 0;
};

// The picture at the largest whole scale that fits the screen, centred.
Placement PlacePicture(int screen_width, int screen_height);

// One colour channel of a packed pixel: its lowest bit and its width.
struct Channel {
  int offset = 0;
  int length = 8;
};

struct PixelFormat {
  int bytes_per_pixel = 4;  // 2, 3 or 4, little-endian
  Channel red{16, 8};
  Channel green{8, 8};
  Channel blue{0, 8};
};

// The device's value for an RGB colour.
std::uint32_t PackPixel(const PixelFormat& format, std::uint32_t rgb);

// A device's pixel memory: rows of pitch bytes.
struct PixelMemory {
  std::uint8_t* base = nullptr;
  std::size_t pitch = 0;
  int width = 0;  // in pixels
  int height = 0;
  PixelFormat format;
};

// Every pixel black.
void ClearToBlack(const PixelMemory& memory);
// Rows [first_row, end_row) of the picture, each scale x scale device pixels.
void PaintRows(const Framebuffer& picture, const Placement& placement, const PixelMemory& memory,
               int first_row, int end_row);

// The rows [first, end) where now differs from before; all of them when the sizes differ (before
// is empty: nothing painted yet). False when nothing changed.
bool ChangedRows(const Framebuffer& before, const Framebuffer& now, int& first, int& end);

}  // namespace console_display
