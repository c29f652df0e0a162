/*
 * Shows the framebuffer on the web page's canvas: each palette index becomes red, green, blue and
 * opaque alpha bytes, which go to the page's JavaScript. The constructor opens the canvas, Present
 * refills one buffer kept between frames, and Close closes the canvas.
 */
#include "platform/web/CanvasDisplay.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

EM_JS(void, FgCanvasOpen, (int width, int height), { Module.fuggveny.canvasOpen(width, height); });
// The page gets a view into the program's memory, not a copy; the next frame overwrites it.
EM_JS(void, FgCanvasPresent, (const std::uint8_t* rgba, int width, int height), {
  Module.fuggveny.canvasPresent(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, FgCanvasClose, (), { Module.fuggveny.canvasClose(); });

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class CanvasDisplay final : public DisplayDriver {
 public:
  CanvasDisplay() { FgCanvasOpen(kWidth, kHeight); }
  int Width() const override { return kWidth; }
  int Height() const override { return kHeight; }

  void Present(const Framebuffer& framebuffer) override {
    const auto& pixels = framebuffer.Pixels();
    rgba_.resize(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // The mask keeps the index within 0 to 15; a colour 0xAA5500 becomes AA, 55, 00, FF.
      const std::uint32_t rgb = kVgaPalette[pixels[i] & 0x0Fu];
      rgba_[4 * i] = static_cast<std::uint8_t>(rgb >> 16);
      rgba_[4 * i + 1] = static_cast<std::uint8_t>(rgb >> 8);
      rgba_[4 * i + 2] = static_cast<std::uint8_t>(rgb);
      rgba_[4 * i + 3] = 0xFF;
    }
    FgCanvasPresent(rgba_.data(), framebuffer.Width(), framebuffer.Height());
  }

  void Close() override { FgCanvasClose(); }

 private:
  std::vector<std::uint8_t> rgba_;
};

}  // namespace

std::unique_ptr<DisplayDriver> CreateCanvasDisplay() { return std::make_unique<CanvasDisplay>(); }
