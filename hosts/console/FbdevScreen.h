#pragma once
// The picture on the framebuffer device, for machines with no DRM device: the mode it has, the
// picture at the largest whole scale on it.

#include <memory>

#include "hosts/console/KernelCalls.h"
#include "hosts/console/PixelScreen.h"

namespace console_display {

// /dev/fb0 mapped, when it is there, ours to write and 16, 24 or 32 bits a pixel of true colour.
std::unique_ptr<PixelScreen> ProbeFbdevScreen(KernelCalls& kernel);

}  // namespace console_display
