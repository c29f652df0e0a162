#pragma once
// The terminal's 16 ANSI colours for the 16 PC colour numbers, and their SGR parameters.

#include <array>
#include <cstddef>

inline constexpr std::array<int, 16> kAnsiColor = {0, 4,  2,  6,  1, 5,  3,  7,
                                                   8, 12, 10, 14, 9, 13, 11, 15};

// SGR parameter that sets the foreground to a PC colour (30-37, 90-97).
constexpr int ForegroundSgr(int color) {
  const int ansi = kAnsiColor[static_cast<std::size_t>(color & 0x0F)];
  return ansi < 8 ? 30 + ansi : 90 + ansi - 8;
}

// SGR parameter that sets the background to a PC colour (40-47, 100-107).
constexpr int BackgroundSgr(int color) {
  const int ansi = kAnsiColor[static_cast<std::size_t>(color & 0x0F)];
  return ansi < 8 ? 40 + ansi : 100 + ansi - 8;
}
