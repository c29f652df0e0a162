#pragma once
// The graphics screen as a PNG picture: the kitty graphics image, and the file a failing test
// leaves behind. libpng is loaded at the first picture, not at start-up.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Framebuffer.h"

// False when libpng is not installed (the terminal then gets cells instead of a kitty image).
bool PngEncoderAvailable();

// The framebuffer as an indexed PNG in the VGA palette, in memory; empty when it cannot be made.
std::vector<std::uint8_t> EncodePng(const Framebuffer& framebuffer);

// Writes an indexed PNG in the VGA palette; false (and no file) when it cannot.
bool WritePng(const Framebuffer& framebuffer, const std::string& path);
