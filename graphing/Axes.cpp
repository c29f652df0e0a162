/*
 * Opens the graphics screen in the mode detected for the display, then draws two crossed axes
 * whose positions all come from the screen's limits.
 */
#include "graphing/Axes.h"

#include <cstdint>

#include "platform/Graph.h"

namespace {

constexpr std::uint16_t kAxisColor = 3;  // cyan

std::int16_t Add(std::int16_t a, int b) { return static_cast<std::int16_t>(a + b); }

}  // namespace

void OpenGraphics() {
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  DetectGraph(driver, mode);
  InitGraph(driver, mode, "c:\\tp\\bgi");
}

void DrawAxes() {
  // Must come first, since the limits used below belong to the opened mode.
  OpenGraphics();
  SetColor(kAxisColor);
  const std::int16_t cx = static_cast<std::int16_t>(GetMaxX() / 2);
  const std::int16_t cy = static_cast<std::int16_t>(GetMaxY() / 2);
  Line(0, cy, GetMaxX(), cy);
  Line(cx, 0, cx, GetMaxY());
  Line(Add(GetMaxX(), -5), cy, Add(GetMaxX(), -8), Add(cy, -3));
  Line(Add(GetMaxX(), -5), cy, Add(GetMaxX(), -8), Add(cy, 3));
  Line(cx, 0, Add(cx, -3), 8);
  Line(cx, 0, Add(cx, 3), 8);
  // The series start at column -1 and at the bottom row, not at the centre.
  std::int16_t x = -1;
  std::int16_t y = GetMaxY();
  // With GetMaxX() at 639 the ticks fall at -1, 4, 9 and so on to 629, short of the arrowhead at
  // 631 to 634.
  while (x < Add(GetMaxX(), -9)) {
    Line(x, Add(cy, -1), x, Add(cy, 1));
    x = Add(x, 5);
  }
  while (y > 9) {
    Line(Add(cx, -1), y, Add(cx, 1), y);
    y = Add(y, -5);
  }
}

void CloseGraphics() { CloseGraph(); }
