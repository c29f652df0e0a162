#pragma once
// The graphics screen's pixels: one colour index (0-15) per pixel, and the palette they are
// shown in (the VGA palette unless told). The graphics library draws here; a display driver only
// shows it.

#include <cstdint>
#include <vector>

#include "platform/Palette.h"

class Framebuffer {
 public:
  Framebuffer() = default;
  // The palette is referred to, not copied: it must outlive every copy of the framebuffer (the
  // graphics mode's lives as long as the program).
  Framebuffer(int width, int height, const Palette& palette = kVgaPalette) : palette_(&palette) {
    Resize(width, height);
  }

  void Resize(int width, int height) {
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  std::uint8_t At(int x, int y) const { return pixels_[Index(x, y)]; }
  void Set(int x, int y, std::uint8_t color) { pixels_[Index(x, y)] = color; }
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  const Palette& Colors() const { return *palette_; }
  // The colour a colour number shows in; numbers beyond 15 wrap.
  Rgb Color(unsigned color) const { return PaletteColor(*palette_, color); }

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }

  const Palette* palette_ = &kVgaPalette;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};
