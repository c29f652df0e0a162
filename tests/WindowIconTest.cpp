#include <gtest/gtest.h>

#include <cstdint>

#include "hosts/window-helper/WindowIcon.h"

namespace {

// The icon as a desktop reads it from the X window: 0xAARRGGBB, the drawing of the desktop
// entry's icon (black rounded square, cyan axes, white curve).
TEST(WindowIconTest, IsTheDesktopEntrysDrawingInStraightArgb) {
  constexpr int kSize = 64;
  const auto pixels = IconPixels(kSize);
  ASSERT_EQ(pixels.size(), std::size_t{kSize * kSize});
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * kSize + x)]; };
  struct Point {
    const char* name;
    int x, y;
    std::uint32_t argb;
  };
  const Point points[] = {
      {"a rounded corner, outside", 0, 0, 0x00000000},
      {"the square", 10, 50, 0xFF000000},
      {"the axes' crossing", 32, 32, 0xFF00AAAA},
      {"the y axis near its arrowhead", 31, 10, 0xFF00AAAA},
      {"the curve's first crest", 13, 16, 0xFFFFFFFF},
      {"the curve's trough", 34, 46, 0xFFFFFFFF},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.name);
    EXPECT_EQ(at(point.x, point.y), point.argb);
  }
}

}  // namespace
