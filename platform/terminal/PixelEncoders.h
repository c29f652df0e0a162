#pragma once
// The graphics framebuffer as a terminal's real pixels: a sixel image or a kitty graphics image.
// Pure: the bytes are returned, nothing is sent.

#include <cstdint>
#include <string>

#include "platform/Framebuffer.h"

namespace terminal_graphics {

// The framebuffer as one sixel image (DCS ... ST) in the 16-colour palette; empty when the
// framebuffer is empty or the encoder fails.
std::string EncodeSixel(const Framebuffer& framebuffer);
// The framebuffer as a kitty graphics image: PNG, base64 in chunks, shown where the cursor is,
// which stays put. Empty when the framebuffer is empty.
std::string EncodeKitty(const Framebuffer& framebuffer, std::uint32_t image_id);

}  // namespace terminal_graphics
