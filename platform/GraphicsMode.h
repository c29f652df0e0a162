#pragma once
// The graphics mode the library draws in: the picture's size and its colours. A display is handed
// it when it enters the mode, and every frame carries its palette, so no display keeps copies.

#include "platform/Palette.h"

struct GraphicsMode {
  int width = 0;
  int height = 0;
  const Palette* palette = nullptr;
};

// 640 x 480 in the 16 VGA colours: the one mode the program asks for.
inline constexpr GraphicsMode kGraphicsMode{640, 480, &kVgaPalette};
