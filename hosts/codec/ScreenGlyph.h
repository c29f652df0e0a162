#pragma once
// The glyph a text screen byte shows: the one decision, made for the terminal, the page's
// terminal widget and every reader of the screen in the tests alike.

#include <cstdint>
#include <string>

#include "platform/CodePage852.h"

// The code point shown for a code page 852 byte. Soft hyphen and no-break space have no width of
// their own in many terminals, so they show as the hyphen and the blank, whatever the charset.
constexpr char32_t ScreenGlyph(std::uint8_t byte) {
  const char32_t cp = codepage852::kGlyphs[byte];
  if (cp == 0x00AD) return U'-';
  if (cp == 0x00A0) return U' ';
  return cp;
}

// The glyph of a byte as UTF-8 appended to out.
inline void AppendScreenGlyph(std::string& out, std::uint8_t byte) {
  codepage852::AppendUtf8(out, ScreenGlyph(byte));
}
