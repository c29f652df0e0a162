// What a console font lacks and the glyph it has nearest.
#include <gtest/gtest.h>

#include <cstdint>

#include "hosts/codec/FontCoverage.h"

namespace {

TEST(FontCoverageTest, WhatTheFontLacksTakesTheNearestItHas) {
  const FontCoverage kernel_font({U'o', U'u', U'O', U'U', U'A', U'\u00F6', U'\u00FC', U'\u00D6',
                                  U'\u00DC', U'+', U'-', U'|', 0x2500, 0x2502, 0x250C});
  const FontCoverage bare({U'o', U'A', U'+'});
  const struct {
    const FontCoverage& font;
    char32_t glyph;
    char32_t want;
  } cases[] = {
      {kernel_font, U'\u0151', U'\u00F6'},  // ő as ö
      {kernel_font, U'\u0171', U'\u00FC'},  // ű as ü
      {kernel_font, U'\u0150', U'\u00D6'},  // Ő as Ö
      {kernel_font, U'\u0170', U'\u00DC'},  // Ű as Ü
      {kernel_font, U'\u00F6', U'\u00F6'},  // what the font has stays
      {kernel_font, U'\u00C1', U'A'},       // Á as A, only because Á is missing
      {bare, U'\u0151', U'o'},              // ő without ö either
      {kernel_font, 0x2554, 0x250C},        // ╔ as ┌
      {bare, 0x2554, U'+'},                 // ... as + without ┌
      {bare, 0x2550, U'-'},                 // ═ as - : ASCII needs no listing
      {kernel_font, 0x4E00, U'?'},          // nothing near
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<std::uint32_t>(c.glyph));
    EXPECT_EQ(c.font.Nearest(c.glyph), c.want);
  }
  EXPECT_EQ(FontCoverage().Nearest(0x4E00), 0x4E00u);  // no font known: everything goes out
}

}  // namespace
