#pragma once
// The line the console's line editor has read: the typed characters and the CR that ended them,
// and how far the reads have taken from it.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kMaxLineLength = 126;

struct InputLine {
  std::array<std::uint8_t, kMaxLineLength + 1> bytes{};
  std::size_t length = 0;
  std::size_t position = 0;

  bool UsedUp() const { return position == length; }
};
