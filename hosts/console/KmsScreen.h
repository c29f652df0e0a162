#pragma once
// The picture on a DRM device through kernel mode setting: a dumb buffer on the CRTC of the
// connected connector, in a 640 x 480 mode where the display has one, else in the mode it shows.

#include <memory>
#include <span>

#include "hosts/console/KernelCalls.h"
#include "hosts/console/PixelScreen.h"

struct drm_mode_modeinfo;

namespace console_display {

enum class KmsProbe {
  kNoDevice,  // no DRM device node at all: the framebuffer device may be tried
  kRefused,   // a device, but not ours to use (no access, another master, nothing connected)
  kReady,
};

// Opens the first DRM device with a connected display and becomes its master; prepares the
// buffer but shows nothing.
std::unique_ptr<PixelScreen> ProbeKmsScreen(KernelCalls& kernel, KmsProbe& outcome);

// The mode to set: the first 640 x 480 one the display lists, else the one it shows now (current
// may be nullptr), else its preferred one, else its first; false when there is none.
bool ChooseMode(std::span<const drm_mode_modeinfo> modes, const drm_mode_modeinfo* current,
                drm_mode_modeinfo& chosen);

}  // namespace console_display
