#pragma once
// What a console font can show, and for what it cannot, the nearest glyph it has: a letter as its
// nearest letter (ő as ö, then o), a double frame line as a single one, then plain ASCII. So the
// console never shows its replacement glyph. Pure: the font's list comes from the host.

#include <vector>

class FontCoverage {
 public:
  FontCoverage() = default;  // a font with every glyph
  explicit FontCoverage(std::vector<char32_t> glyphs);

  bool Has(char32_t glyph) const;
  // The glyph itself when the font has it, else the nearest stand-in it has, else '?'.
  char32_t Nearest(char32_t glyph) const;

 private:
  bool everything_ = true;
  std::vector<char32_t> glyphs_;  // sorted
};
