#pragma once
// A device the console display paints on: the DRM device through KMS, or the framebuffer device.

#include "hosts/console/PicturePainter.h"
#include "platform/Framebuffer.h"

namespace console_display {

class PixelScreen {
 public:
  virtual ~PixelScreen() = default;
  // Where the picture goes on the device, fixed from the probe on.
  virtual const Placement& Where() const = 0;
  // Puts the screen on show, black, with nothing of the picture on it yet; false when the
  // device refuses (another client took it).
  virtual bool Show() = 0;
  // Paints what changed since the last Draw after Show, and makes the device show it.
  virtual void Draw(const Framebuffer& picture) = 0;
  // Gives the device back as it was before Show: the console's own picture on it.
  virtual void Hide() = 0;
  // Hide from a fatal signal's handler: system calls only, nothing allocated or locked.
  virtual void HideInSignal() noexcept = 0;
};

}  // namespace console_display
