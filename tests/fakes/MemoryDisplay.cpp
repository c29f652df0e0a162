/*
 * Provides a display driver that copies each presented frame into one program-wide record and
 * counts opens, presents and closes. The record is separate from the driver object, so it can be
 * read after that object is gone.
 */
#include "tests/fakes/MemoryDisplay.h"

#include <memory>

namespace {

int memory_width = 640;
int memory_height = 480;

class MemoryDisplay final : public DisplayDriver {
 public:
  MemoryDisplay(int width, int height) : width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Open(const GraphicsMode&) override {
    ++MemoryDisplayShown().opens;
    return true;
  }
  void Present(const Framebuffer& framebuffer) override {
    MemoryDisplayShown().last_frame = framebuffer;
    ++MemoryDisplayShown().presents;
  }
  void Close() override { ++MemoryDisplayShown().closes; }

 private:
  int width_;
  int height_;
};

// The probe takes no arguments, so it reads the size last set by MemoryDisplays. A display already
// created keeps its own size.
std::unique_ptr<DisplayDriver> ProbeMemoryDisplay() {
  return std::make_unique<MemoryDisplay>(memory_width, memory_height);
}

constexpr DriverEntry kMemoryDisplays[] = {{"memory", ProbeMemoryDisplay}};

}  // namespace

MemoryDisplayRecord& MemoryDisplayShown() {
  static MemoryDisplayRecord record;
  return record;
}

// Call this before the run to be measured, since it clears the previous frame and counts.
std::span<const DriverEntry> MemoryDisplays(int width, int height) {
  memory_width = width;
  memory_height = height;
  MemoryDisplayShown() = MemoryDisplayRecord{};
  return kMemoryDisplays;
}
