#pragma once
// The six frame styles, each ten box-drawing codes of code page 437 by position: top-left,
// top edge, top-right, right edge, bottom-right, bottom edge, bottom-left, left edge, and the
// brackets left and right of the title. The codes go to the console unchanged.

#include <array>
#include <string_view>

#include "platform/ShortString.h"

using FrameStyle = ShortString<10>;

inline constexpr std::array<FrameStyle, 6> kFrameStyles = {
    FrameStyle(std::string_view("\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20")),  // blanks only
    FrameStyle(std::string_view("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3\xB4\xC3")),  // single line
    FrameStyle(std::string_view("\xDC\xDB\xDC\xDB\xDF\xDB\xDF\xDB\xDD\xDE")),  // blocks
    FrameStyle(std::string_view("\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA\xB5\xC6")),  // double line
    FrameStyle(std::string_view("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3\xB5\xC6")),  // double across
    FrameStyle(std::string_view("\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA\xB4\xC3")),  // double down
};
