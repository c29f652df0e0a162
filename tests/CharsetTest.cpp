// The terminal's character set: the glyphs a text screen shows, in the bytes the locale's set
// has for them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hosts/codec/Charset.h"
#include "hosts/codec/ScreenGlyph.h"

namespace {

// The terminal's own single-byte set: its bytes for the letters it has, the line-drawing set
// for the frame.
std::string Shown(const Charset& charset, std::string_view cp852) {
  std::string out;
  for (char c : cp852) {
    charset.AppendGlyph(out, ScreenGlyph(static_cast<std::uint8_t>(c)));
  }
  return out;
}

TEST(CharsetTest, SingleByteSetsShowTheirOwnBytes) {
  struct Case {
    const char* codeset;
    Charset::Lines lines;
    std::string_view cp852;
    std::string shown;
  };
  const Case cases[] = {
      {"ISO-8859-2", Charset::Lines::kLineDrawingSet, "A\x8B\xA0\xFB", "A\xF5\xE1\xFB"},  // ő á ű
      {"CP1250", Charset::Lines::kLineDrawingSet, "\x8B\x8A", "\xF5\xD5"},                // ő Ő
      {"KOI8-R", Charset::Lines::kLineDrawingSet, "a\x8B", "a?"},  // no ő in Cyrillic
      {"ISO-8859-2", Charset::Lines::kLineDrawingSet, "\xDA\xC4\xC4\xBF",
       "\x1b(0lqqk\x1b(B"},  // one switch for a run of frame
      {"ISO-8859-2", Charset::Lines::kLineDrawingSet, "\xC9\xBA x", "\x1b(0lx\x1b(B x"},
      {"ISO-8859-2", Charset::Lines::kAscii, "\xDA\xC4\xBF\xB3\xCD\xBA", "+-+|=|"},
      {"ISO-8859-2", Charset::Lines::kLineDrawingSet, "\xDB\x01\x1B", "#??"},  // block, symbols
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + std::string(c.shown));
    const Charset charset = Charset::ForCodeset(c.codeset, c.lines);
    EXPECT_FALSE(charset.Utf8());
    EXPECT_EQ(Shown(charset, c.cp852), c.shown);
  }
}

TEST(CharsetTest, GraphCellsInASingleByteSetAreMarks) {
  const Charset latin2 = Charset::ForCodeset("ISO-8859-2");
  std::string out;
  for (char32_t glyph : {U'\u2800', U'\u2847', U'\u28FF', U'\u2580', U'\u2584'}) {
    latin2.AppendGlyph(out, glyph);
  }
  EXPECT_EQ(out, " **##");
}

TEST(CharsetTest, Utf8AndUnknownSetsStayUtf8) {
  for (const char* codeset : {"UTF-8", "utf8", "", "ANSI_X3.4-1968", "NO-SUCH-SET"}) {
    SCOPED_TRACE(codeset);
    const Charset charset = Charset::ForCodeset(codeset);
    EXPECT_TRUE(charset.Utf8());
    EXPECT_EQ(Shown(charset, "\xDA\x8B"), "┌ő");
  }
}

}  // namespace
