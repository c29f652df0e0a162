/*
 * Draws the graphics screen by calling into the page's script. Open passes the size and a
 * spoken-style label, Present turns palette indices into RGBA bytes and hands them over, and Close
 * tells the page the graph is done. The byte buffer is kept between frames, so frames of one size
 * reuse its memory.
 */
#include "hosts/web/CanvasDisplay.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "common/FunctionDefinition.h"
#include "hosts/web/FunctionLabel.h"

// The label is the canvas's text alternative, UTF-8.
EM_JS(void, FgCanvasOpen, (int width, int height, const char* label),
      { Module.fuggveny.canvasOpen(width, height, UTF8ToString(label)); });
// subarray gives a view into the program's memory, not a copy, so the bytes hold this frame only
// until the next Present.
EM_JS(void, FgCanvasPresent, (const std::uint8_t* rgba, int width, int height), {
  Module.fuggveny.canvasPresent(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, FgCanvasClose, (), { Module.fuggveny.canvasClose(); });

namespace {

class CanvasDisplay final : public DisplayDriver {
 public:
  int Width() const override { return mode_.width; }
  int Height() const override { return mode_.height; }
  bool Open(const GraphicsMode& mode) override {
    mode_ = mode;
    // The questions are answered when the graph opens: the label names what is drawn.
    FgCanvasOpen(mode_.width, mode_.height, FunctionLabel(FunctionDefinition).c_str());
    return true;
  }

  void Present(const Framebuffer& framebuffer) override {
    const auto& pixels = framebuffer.Pixels();
    rgba_.resize(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const Rgb color = framebuffer.Color(pixels[i]);
      // Pixel i fills bytes 4i to 4i + 3: pixel 2 goes to 8..11, its last byte opaque alpha.
      rgba_[4 * i] = color.red;
      rgba_[4 * i + 1] = color.green;
      rgba_[4 * i + 2] = color.blue;
      rgba_[4 * i + 3] = 0xFF;
    }
    FgCanvasPresent(rgba_.data(), framebuffer.Width(), framebuffer.Height());
  }

  void Close() override { FgCanvasClose(); }

 private:
  GraphicsMode mode_;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace

// The page always has its canvas.
std::unique_ptr<DisplayDriver> ProbeCanvasDisplay() { return std::make_unique<CanvasDisplay>(); }
