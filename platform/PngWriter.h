#pragma once
// The graphics screen as a picture file, so that a failing test can leave behind what it saw.

#include <string>

#include "platform/Framebuffer.h"

// Writes an indexed PNG in the VGA palette; false (and no file) when it cannot.
bool WritePng(const Framebuffer& framebuffer, const std::string& path);
