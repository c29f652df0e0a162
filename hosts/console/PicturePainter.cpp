/*
 * Works out where the picture goes on a screen and writes its palette pixels into device memory in
 * the device's own format. Both screens call PlacePicture once, then for each Draw ask ChangedRows
 * which rows differ and pass that range to PaintRows. The functions keep no state; row ranges are
 * half-open, with the end row excluded.
 */
#include "hosts/console/PicturePainter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/Palette.h"

namespace console_display {
namespace {

// Keeps the top bits of an 8-bit level and moves them into place: 255 in a channel of length 5 at
// offset 11 gives 31 << 11, or 0xF800. A channel of no length adds nothing.
std::uint32_t Scale(std::uint32_t value8, const Channel& channel) {
  if (channel.length <= 0) return 0;
  const int length = std::min(channel.length, 8);
  return (value8 >> (8 - length)) << channel.offset;
}

// Lowest byte first whatever the host's byte order: 0xF800 in two bytes is stored as 0x00, 0xF8.
void Store(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Placement PlacePicture(int screen_width, int screen_height) {
  Placement p;
  p.width = std::clamp(screen_width, 0, kPictureWidth);
  p.height = std::clamp(screen_height, 0, kPictureHeight);
  // An empty screen stops here, before the divisions by width and height.
  if (p.width == 0 || p.height == 0) return p;
  // The smaller ratio wins so both sides fit: 640 x 480 on 1920 x 1080 gives min(3, 2) = 2, left
  // 320 and top 60. A smaller screen shows the upper left part at scale 1.
  p.scale = std::max(1, std::min(screen_width / p.width, screen_height / p.height));
  p.left = (screen_width - p.width * p.scale) / 2;
  p.top = (screen_height - p.height * p.scale) / 2;
  return p;
}

std::uint32_t PackPixel(const PixelFormat& format, std::uint32_t rgb) {
  return Scale((rgb >> 16) & 0xFF, format.red) | Scale((rgb >> 8) & 0xFF, format.green) |
         Scale(rgb & 0xFF, format.blue);
}

void ClearToBlack(const PixelMemory& memory) {
  const std::size_t row_bytes = static_cast<std::size_t>(memory.width) *
                                static_cast<std::size_t>(memory.format.bytes_per_pixel);
  for (int y = 0; y < memory.height; ++y) {
    std::memset(memory.base + static_cast<std::size_t>(y) * memory.pitch, 0, row_bytes);
  }
}

// Rows are clipped to the placement and the picture but not to the memory, so the placement must
// have been made for this memory's size.
void PaintRows(const Framebuffer& picture, const Placement& placement, const PixelMemory& memory,
               int first_row, int end_row) {
  const int bytes = memory.format.bytes_per_pixel;
  // Packing the 16 colours once spares a conversion for each pixel.
  std::array<std::uint32_t, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = PackPixel(memory.format, picture.Colors()[i]);
  }
  const int width = std::min(placement.width, picture.Width());
  first_row = std::max(first_row, 0);
  end_row = std::min({end_row, placement.height, picture.Height()});
  const auto scale = static_cast<std::size_t>(placement.scale);
  const std::size_t row_bytes =
      static_cast<std::size_t>(width) * scale * static_cast<std::size_t>(bytes);
  for (int y = first_row; y < end_row; ++y) {
    const std::size_t device_row =
        static_cast<std::size_t>(placement.top) + static_cast<std::size_t>(y) * scale;
    std::uint8_t* row = memory.base + device_row * memory.pitch +
                        static_cast<std::size_t>(placement.left) * static_cast<std::size_t>(bytes);
    std::uint8_t* at = row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t value = colours[picture.At(x, y) & 0x0Fu];
      for (std::size_t k = 0; k < scale; ++k) {
        Store(at, value, bytes);
        at += bytes;
      }
    }
    // The other rows of a scaled pixel are copies of the first.
    for (std::size_t k = 1; k < scale; ++k) std::memcpy(row + k * memory.pitch, row, row_bytes);
  }
}

// Narrows the range from both ends, so unchanged rows in between are included: changes in rows 100
// and 200 give first 100 and end 201. A change of size counts as all rows changed.
bool ChangedRows(const Framebuffer& before, const Framebuffer& now, int& first, int& end) {
  first = 0;
  end = now.Height();
  if (before.Width() != now.Width() || before.Height() != now.Height()) return end > 0;
  const auto width = static_cast<std::ptrdiff_t>(now.Width());
  const auto same = [&](int y) {
    const auto offset = static_cast<std::ptrdiff_t>(y) * width;
    return std::equal(before.Pixels().begin() + offset, before.Pixels().begin() + offset + width,
                      now.Pixels().begin() + offset);
  };
  while (first < end && same(first)) ++first;
  while (end > first && same(end - 1)) --end;
  return first < end;
}

}  // namespace console_display
