#pragma once
// The graphics screen's 16 colours, the standard VGA palette, for every display that shows it.

#include <array>
#include <cstdint>

// 0xRRGGBB of each colour number.
using Palette = std::array<std::uint32_t, 16>;

inline constexpr Palette kVgaPalette = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The colour of a colour number; numbers beyond 15 wrap, as a 16-colour palette does.
constexpr Rgb PaletteColor(const Palette& palette, unsigned color) {
  const std::uint32_t rgb = palette[color & 0x0Fu];
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}
