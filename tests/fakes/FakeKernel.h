#pragma once
// A kernel with one virtual console, a DRM device and a framebuffer device, as far as the console
// display uses them: each ioctl acts on a small model and is logged, so a test sees what the
// screen shows and in which order the display changed things.

#include <drm.h>
#include <drm_mode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/console/KernelCalls.h"

class FakeKernel final : public console_display::KernelCalls {
 public:
  static constexpr int kTty = 50;
  static constexpr int kDrmFd = 60;
  static constexpr int kFbFd = 70;
  static constexpr std::uint32_t kConsoleFb = 7;  // the console's own buffer on the CRTC

  FakeKernel();

  // The terminal.
  unsigned tty_major = 4;
  unsigned tty_minor = 1;
  bool tty_is_vt = true;  // answers KDGETMODE and VT_GETSTATE
  bool tty_ours = true;   // KDSETMODE allowed
  int kd_mode = 0;        // KD_TEXT
  int active_vt = 1;

  // The DRM device.
  bool has_drm = true;
  bool drm_access = true;
  bool other_master = false;  // another client holds the device
  bool connected = true;
  bool dirty_supported = true;
  std::vector<drm_mode_modeinfo> modes;
  drm_mode_modeinfo console_mode{};  // shown on the CRTC at the start
  bool master = false;
  std::uint32_t crtc_fb = kConsoleFb;
  drm_mode_modeinfo crtc_mode{};
  std::vector<std::uint8_t> dumb;  // the dumb buffer's memory
  std::uint32_t dumb_pitch = 0;
  int dumb_width = 0;
  int dumb_height = 0;
  bool buffer_freed = false;
  bool drm_closed = false;

  // The framebuffer device.
  bool has_fb = true;
  int fb_bpp = 32;
  int fb_width = 800;
  int fb_height = 600;
  std::vector<std::uint8_t> fb_memory;

  // The VT's switching mode as last set: 0 auto, 1 process.
  int vt_switch_mode = 0;

  // Every change, in order: "KDSETMODE 1", "SETCRTC 8", "DIRTYFB 0-480", "DROP_MASTER", ...
  std::vector<std::string> log;

  static drm_mode_modeinfo Mode(int width, int height, bool preferred = false);
  // The picture the device shows now, as 0xRRGGBB, row by row (DRM: the CRTC's buffer, black
  // when it is the console's).
  std::vector<std::uint32_t> Shown(int& width, int& height) const;
  std::uint32_t FbPixel(int x, int y) const;

  int Open(const char* path, int flags) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Map(int fd, std::size_t length, off_t offset) override;
  void Unmap(void* address, std::size_t length) override;
  bool Exists(const char* path) override;
  bool CharDevice(int fd, unsigned& major, unsigned& minor) override;

 private:
  int DrmIoctl(unsigned long request, void* arg);
  int TtyIoctl(unsigned long request, void* arg);
  int FbIoctl(unsigned long request, void* arg);
  std::uint32_t fb_id_ = 0;
};
