#include "hosts/web/CanvasDisplay.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/Palette.h"

EM_JS(void, FgCanvasOpen, (int width, int height), { Module.fuggveny.canvasOpen(width, height); });
EM_JS(void, FgCanvasPresent, (const std::uint8_t* rgba, int width, int height), {
  Module.fuggveny.canvasPresent(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, FgCanvasClose, (), { Module.fuggveny.canvasClose(); });

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class CanvasDisplay final : public DisplayDriver {
 public:
  int Width() const override { return kWidth; }
  int Height() const override { return kHeight; }
  bool Open() override {
    FgCanvasOpen(kWidth, kHeight);
    return true;
  }

  void Present(const Framebuffer& framebuffer) override {
    const auto& pixels = framebuffer.Pixels();
    rgba_.resize(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const Rgb color = PaletteColor(pixels[i]);
      rgba_[4 * i] = color.red;
      rgba_[4 * i + 1] = color.green;
      rgba_[4 * i + 2] = color.blue;
      rgba_[4 * i + 3] = 0xFF;
    }
    FgCanvasPresent(rgba_.data(), framebuffer.Width(), framebuffer.Height());
  }

  void Close() override { FgCanvasClose(); }

 private:
  std::vector<std::uint8_t> rgba_;
};

}  // namespace

// The page always has its canvas.
std::unique_ptr<DisplayDriver> ProbeCanvasDisplay() { return std::make_unique<CanvasDisplay>(); }
