#pragma once
// The graphics framebuffer as a terminal's real pixels: a sixel image (our own encoder) or a kitty
// graphics image (a PNG, libpng). Pure: the bytes are returned, nothing is sent. libpng is loaded
// at the first image, so a run that draws none never maps it.

#include <cstdint>
#include <string>

#include "platform/Framebuffer.h"

namespace terminal_graphics {

// The framebuffer as one sixel image (DCS ... ST) in the 16-colour palette, every pixel exact;
// empty when the framebuffer is empty.
std::string EncodeSixel(const Framebuffer& framebuffer);
// The framebuffer as a kitty graphics image: PNG, base64 in chunks, shown where the cursor is,
// which stays put. Empty when the framebuffer is empty.
std::string EncodeKitty(const Framebuffer& framebuffer, std::uint32_t image_id);

}  // namespace terminal_graphics
