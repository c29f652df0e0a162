/*
 * Checks the framebuffer device's pixel layout, maps its memory and paints the picture straight
 * into it, leaving the video mode alone. ProbeFbdevScreen queries and maps the device, then hands
 * descriptor and mapping to the screen object, which releases both in its destructor. Show clears
 * the visible area and enables Draw; Draw repaints just the rows that differ from the copy in
 * painted_; Hide disables it again.
 */
#include "hosts/console/FbdevScreen.h"

#include <fcntl.h>
#include <linux/fb.h>

#include <cstdint>

namespace console_display {
namespace {

constexpr char kDevice[] = "/dev/fb0";

// Offsets count from the lowest bit of the pixel: red in a 5-6-5 layout has offset 11 and length
// 5.
Channel ChannelOf(const fb_bitfield& field) {
  return {static_cast<int>(field.offset), static_cast<int>(field.length)};
}

class FbdevScreen final : public PixelScreen {
 public:
  FbdevScreen(KernelCalls& kernel, int fd, void* map, std::size_t map_size, PixelMemory memory)
      : kernel_(kernel),
        fd_(fd),
        map_(map),
        map_size_(map_size),
        memory_(memory),
        placement_(PlacePicture(memory.width, memory.height)) {}
  ~FbdevScreen() override {
    kernel_.Unmap(map_, map_size_);
    kernel_.Close(fd_);
  }

  const Placement& Where() const override { return placement_; }

  bool Show() override {
    ClearToBlack(memory_);
    // The clear wiped the old picture, so the record of it must go too; otherwise ChangedRows
    // would skip rows that are now black.
    painted_ = Framebuffer();
    shown_ = true;
    return true;
  }

  void Draw(const Framebuffer& picture) override {
    if (!shown_) return;
    int first = 0;
    int end = 0;
    if (!ChangedRows(painted_, picture, first, end)) return;
    PaintRows(picture, placement_, memory_, first, end);
    painted_ = picture;
  }

  // The console draws its text over the memory again when it is back in text mode.
  void Hide() override { shown_ = false; }
  // No mode or ownership was changed, so a fatal signal has nothing to undo here.
  void HideInSignal() noexcept override {}

 private:
  KernelCalls& kernel_;
  int fd_;
  // The address Map returned, kept for Unmap because memory_.base may lie further in, at the
  // panned position.
  void* map_;
  std::size_t map_size_;
  PixelMemory memory_;
  Placement placement_;
  bool shown_ = false;
  Framebuffer painted_;
};

}  // namespace

std::unique_ptr<PixelScreen> ProbeFbdevScreen(KernelCalls& kernel) {
  if (!kernel.Exists(kDevice)) return nullptr;
  const int fd = kernel.Open(kDevice, O_RDWR);
  if (fd < 0) return nullptr;
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  const bool known = kernel.Ioctl(fd, FBIOGET_VSCREENINFO, &var) == 0 &&
                     kernel.Ioctl(fd, FBIOGET_FSCREENINFO, &fix) == 0;
  // The last two tests ask that a visible row fits in one line and the last visible row in the
  // mapped length. At 1920 x 1080 and 32 bits, unpanned, that takes lines of 7680 bytes and
  // 8294400 bytes in all.
  const bool usable =
      known && fix.type == FB_TYPE_PACKED_PIXELS &&
      (fix.visual == FB_VISUAL_TRUECOLOR || fix.visual == FB_VISUAL_DIRECTCOLOR) &&
      (var.bits_per_pixel == 16 || var.bits_per_pixel == 24 || var.bits_per_pixel == 32) &&
      var.xres > 0 && var.yres > 0 &&
      static_cast<std::uint64_t>(var.xoffset + var.xres) * (var.bits_per_pixel / 8) <=
          fix.line_length &&
      static_cast<std::uint64_t>(fix.line_length) * (var.yoffset + var.yres) <= fix.smem_len;
  // An unusable layout and a failed mapping both end as nullptr, so one exit closes the
  // descriptor.
  void* map = usable ? kernel.Map(fd, fix.smem_len, 0) : nullptr;
  if (map == nullptr) {
    kernel.Close(fd);
    return nullptr;
  }
  PixelMemory memory;
  memory.format.bytes_per_pixel = static_cast<int>(var.bits_per_pixel / 8);
  memory.format.red = ChannelOf(var.red);
  memory.format.green = ChannelOf(var.green);
  memory.format.blue = ChannelOf(var.blue);
  // Taken from the device, not computed from the width, as lines may be padded.
  memory.pitch = fix.line_length;
  memory.width = static_cast<int>(var.xres);
  memory.height = static_cast<int>(var.yres);
  // What shows is the panned part of the memory.
  memory.base = static_cast<std::uint8_t*>(map) +
                static_cast<std::size_t>(var.yoffset) * fix.line_length +
                static_cast<std::size_t>(var.xoffset) * (var.bits_per_pixel / 8);
  return std::make_unique<FbdevScreen>(kernel, fd, map, fix.smem_len, memory);
}

}  // namespace console_display
