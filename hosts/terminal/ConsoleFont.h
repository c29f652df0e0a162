#pragma once
// The glyphs of the font a Linux virtual console has loaded, from the kernel's Unicode map.

#include <optional>

#include "hosts/codec/FontCoverage.h"

namespace terminal {

// The font of the virtual console behind fd; nullopt when fd is no virtual console.
std::optional<FontCoverage> ReadConsoleFont(int fd);

}  // namespace terminal
