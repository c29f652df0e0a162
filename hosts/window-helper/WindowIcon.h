#pragma once
// The program's icon in pixels, for window systems that take an icon from the window itself: the
// drawing of packaging/fuggveny.svg (the desktop entry's icon), drawn here so the helper needs no
// image library.

#include <cstdint>
#include <vector>

// size x size pixels, row by row, as 0xAARRGGBB (straight alpha).
std::vector<std::uint32_t> IconPixels(int size);
