#pragma once
// How the terminal encodes characters: UTF-8, or the single-byte set its locale names. The cell
// painter writes each glyph through it and the key decoder reads typed bytes back.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Charset {
 public:
  // Box drawing in a single-byte set: the terminal's line-drawing set, or plain + - |.
  enum class Lines { kLineDrawingSet, kAscii };

  Charset() = default;  // UTF-8
  // A codeset by its iconv name ("ISO-8859-2"); UTF-8 for "UTF-8" and for a name iconv lacks.
  static Charset ForCodeset(std::string_view codeset, Lines lines = Lines::kLineDrawingSet);
  // The codeset of the user's locale. UTF-8 also for the plain C locale and a locale that is not
  // installed: those say nothing about the terminal, and UTF-8 is what terminals speak today.
  static Charset FromLocale();

  bool Utf8() const { return utf8_; }
  // The bytes that show a glyph (a code point) in this terminal: its own byte, the line-drawing
  // set or plain ASCII for box drawing and blocks, '*' for braille dots, '?' for what it cannot
  // show.
  void AppendGlyph(std::string& out, char32_t glyph) const;
  // A typed byte of a single-byte set as a code page 852 byte; -1 when the page lacks it.
  int Decode(std::uint8_t byte) const { return typed_[byte]; }

 private:
  bool utf8_ = true;
  Lines lines_ = Lines::kLineDrawingSet;
  std::vector<std::pair<char32_t, std::uint8_t>> bytes_;  // the set's upper half, by code point
  std::array<std::int16_t, 256> typed_{};
};

// The codeset name the locale's LC_CTYPE gives, or "" when the locale cannot be set. The
// process's own locale is left as it was.
std::string LocaleCodeset();
