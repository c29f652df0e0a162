#pragma once
// A terminal's size as it tells it, in cells and (where it knows) in pixels.

namespace terminal {

struct Size {
  int columns = 80;
  int rows = 24;
  int pixel_width = 0;  // 0 when the terminal does not say
  int pixel_height = 0;
};

}  // namespace terminal
