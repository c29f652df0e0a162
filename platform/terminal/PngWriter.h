#pragma once
// The graphics screen as a picture file, so that a failing test can leave behind what it saw.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Framebuffer.h"

// The framebuffer as an indexed PNG in the VGA palette, in memory; empty when it cannot be made.
std::vector<std::uint8_t> EncodePng(const Framebuffer& framebuffer);

// Writes an indexed PNG in the VGA palette; false (and no file) when it cannot.
bool WritePng(const Framebuffer& framebuffer, const std::string& path);
