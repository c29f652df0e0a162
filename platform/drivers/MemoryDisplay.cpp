/*
 * Keeps a copy of the latest presented frame and counts presents and closes. All memory displays
 * share one static record, so it outlives each display and its counts add up across them.
 */
#include "platform/drivers/MemoryDisplay.h"

namespace {

class MemoryDisplay final : public DisplayDriver {
 public:
  MemoryDisplay(int width, int height) : width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Present(const Framebuffer& framebuffer) override {
    MemoryDisplayShown().last_frame = framebuffer;
    ++MemoryDisplayShown().presents;
  }
  void Close() override { ++MemoryDisplayShown().closes; }

 private:
  int width_;
  int height_;
};

}  // namespace

MemoryDisplayRecord& MemoryDisplayShown() {
  // Created at the first call, so callers may hold the reference.
  static MemoryDisplayRecord record;
  return record;
}

std::unique_ptr<DisplayDriver> CreateMemoryDisplay(int width, int height) {
  return std::make_unique<MemoryDisplay>(width, height);
}
