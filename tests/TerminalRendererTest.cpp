// The text screen model on a terminal: what a replayed terminal shows after the renderer's bytes.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "hosts/codec/Charset.h"
#include "hosts/codec/FontCoverage.h"
#include "hosts/codec/ScreenGlyph.h"
#include "hosts/codec/TerminalRenderer.h"
#include "platform/Console.h"
#include "tests/fakes/FakeTerminal.h"

namespace {

// PC colour number -> ANSI colour number, as the terminal is expected to show it.
constexpr std::array<int, 16> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The terminal shows model rows top.. in its rows 0..: glyph, colours (foreground where there is
// a glyph), blink, and the cursor where the model has it.
void ExpectShows(const FakeTerminal& terminal, const console::TextScreen& screen, int columns,
                 int rows, int top = 0) {
  for (int row = 0; row < rows && top + row < console::kRows; ++row) {
    for (int column = 0; column < columns && column < console::kColumns; ++column) {
      SCOPED_TRACE(testing::Message() << "cell " << column << "," << top + row);
      const console::TextCell& want = screen.At(column, top + row);
      const auto& got = terminal.At(column, row);
      // A no-break space shows as the blank it is.
      const bool blank = want.character == ' ' || want.character == 0xFF;
      if (blank) {
        EXPECT_TRUE(got.glyph == U' ' || got.glyph == U'\u00A0');
      } else {
        EXPECT_EQ(got.glyph, ScreenGlyph(want.character));
      }
      EXPECT_EQ(got.bg, kAnsi[(want.attribute >> 4) & 0x07]);
      if (!blank) {
        EXPECT_EQ(got.fg, kAnsi[want.attribute & 0x0F]);
        EXPECT_EQ(got.blink, (want.attribute & 0x80) != 0);
      }
    }
  }
  if (terminal.CursorVisible()) {
    EXPECT_EQ(terminal.CursorColumn(), screen.cursor_column);
    EXPECT_EQ(terminal.CursorRow(), screen.cursor_row - top);
  }
}

console::TextScreen MenuLikeScreen() {
  console::TextScreen screen;
  const auto put = [&](int column, int row, std::string_view text, std::uint8_t attribute) {
    for (char c : text) screen.At(column++, row) = {static_cast<std::uint8_t>(c), attribute};
  };
  for (int column = 29; column < 52; ++column) screen.At(column, 9) = {0xC4, 0x17};
  screen.At(29, 9) = {0xDA, 0x17};      // frame corner
  put(31, 10, "F\x81ggv\x82ny", 0x1E);  // yellow on blue
  put(31, 11, "Haszn\xA0lat", 0x5E);    // the chosen item on magenta
  put(0, 24, "\x8B\x1B\xFF", 0x8C);     // ő, ESC as its arrow glyph, a blinking light red
  screen.cursor_column = 40;
  screen.cursor_row = 12;
  return screen;
}

TEST(TerminalRendererTest, TerminalShowsTheModelAndOnlyChangesAreSent) {
  console::TextScreen screen = MenuLikeScreen();
  TerminalRenderer renderer;
  renderer.Resize(80, 25);
  FakeTerminal terminal(80, 25);
  const std::string first = renderer.Render(screen);
  terminal.Feed(first);
  ExpectShows(terminal, screen, 80, 25);
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_LT(first.size(), 700u) << "blank runs are erased, not written out";
  EXPECT_EQ(renderer.Render(screen), "") << "nothing changed, nothing sent";

  screen.At(4, 2) = {'x', 0x1E};
  screen.At(31, 11) = {'h', 0x1E};
  const std::string change = renderer.Render(screen);
  terminal.Feed(change);
  ExpectShows(terminal, screen, 80, 25);
  EXPECT_LT(change.size(), 60u) << "two cells and the cursor's way back";

  // Drawn over from outside: the next frame starts again from a cleared terminal.
  FakeTerminal other(80, 25);
  renderer.Invalidate();
  other.Feed(renderer.Render(screen));
  ExpectShows(other, screen, 80, 25);
}

TEST(TerminalRendererTest, SmallerTerminalsShowTheTopLeftAndTheRowsWithTheCursor) {
  console::TextScreen screen = MenuLikeScreen();
  struct Case {
    const char* name;
    int columns, rows, cursor_row, top;
  };
  const Case cases[] = {
      {"80 x 24, cursor on the last row", 80, 24, 24, 1},
      {"80 x 24, cursor on the first row", 80, 24, 0, 0},
      {"40 x 10, cursor in the middle", 40, 10, 12, 3},
      {"132 x 43", 132, 43, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer renderer;
    renderer.Resize(c.columns, c.rows);
    FakeTerminal terminal(c.columns, c.rows);
    screen.cursor_row = static_cast<std::uint8_t>(c.cursor_row);
    screen.cursor_column = 10;
    terminal.Feed(renderer.Render(screen));
    EXPECT_EQ(renderer.TopRow(), c.top);
    ExpectShows(terminal, screen, c.columns, c.rows, c.top);
  }
}

TEST(TerminalRendererTest, CursorFollowsItsShape) {
  console::TextScreen screen;
  TerminalRenderer renderer;
  renderer.Resize(80, 25);
  FakeTerminal terminal(80, 25);
  const struct {
    std::uint16_t shape;
    bool visible;
  } steps[] = {{0x0607, true}, {0x2000, false}, {0x2607, false}, {0x0000, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.shape);
    screen.cursor_shape = step.shape;
    terminal.Feed(renderer.Render(screen));
    EXPECT_EQ(terminal.CursorVisible(), step.visible);
  }
  // The terminal was used by someone else (a stop, a suspend): shown or not, the next frame says.
  terminal.Feed("\x1b[?25h");
  screen.cursor_shape = 0x2000;
  renderer.Invalidate();
  terminal.Feed(renderer.Render(screen));
  EXPECT_FALSE(terminal.CursorVisible());
}

TEST(TerminalRendererTest, LeavePutsThePromptBelowTheLastScreenInPlainColours) {
  console::TextScreen screen;
  screen.At(0, 4) = {'a', 0x1F};
  screen.cursor_row = 2;
  screen.cursor_shape = 0x2000;
  TerminalRenderer renderer;
  renderer.Resize(80, 40);
  FakeTerminal tall(80, 40);
  tall.Feed(renderer.Leave(screen));
  EXPECT_EQ(tall.Row(4), "a");
  EXPECT_TRUE(tall.CursorVisible());
  EXPECT_EQ(tall.CursorRow(), 5);
  EXPECT_EQ(tall.CursorColumn(), 0);
  EXPECT_EQ(tall.CurrentFg(), -1);
  EXPECT_EQ(tall.CurrentBg(), -1);

  // On a terminal exactly as tall as the screen the last row makes room by scrolling.
  screen.At(0, 24) = {'b', 0x07};
  TerminalRenderer exact;
  exact.Resize(80, 25);
  FakeTerminal terminal(80, 25);
  terminal.Feed(exact.Leave(screen));
  EXPECT_EQ(terminal.Row(23), "b");
  EXPECT_EQ(terminal.Row(24), "");
  EXPECT_EQ(terminal.CursorRow(), 24);
  EXPECT_TRUE(terminal.CursorVisible());
}

// A Latin-2 terminal gets the frame in its line-drawing set and the letters as its own bytes.
TEST(TerminalRendererTest, DrawsInTheTerminalsCharset) {
  const Charset latin2 = Charset::ForCodeset("ISO-8859-2");
  TerminalRenderer renderer;
  renderer.SetCharset(&latin2);
  renderer.Resize(80, 25);
  console::TextScreen screen;
  renderer.Render(screen);
  screen.At(0, 0) = {0xDA, 0x07};
  screen.At(1, 0) = {0xC4, 0x07};
  screen.At(2, 0) = {0x8B, 0x07};
  const std::string out = renderer.Render(screen);
  EXPECT_NE(out.find("\x1b(0lq\x1b(B\xF5"), std::string::npos);
  EXPECT_EQ(out.find("\xe2"), std::string::npos);  // no UTF-8 left
}

// A soft hyphen would take no cell of its own in many terminals and shift the rest of the row:
// every charset gets the hyphen, as the screen's readers see it.
TEST(TerminalRendererTest, SoftHyphenShowsAsAHyphenInEveryCharset) {
  for (const char* codeset : {"UTF-8", "ISO-8859-2"}) {
    SCOPED_TRACE(codeset);
    const Charset charset = Charset::ForCodeset(codeset);
    TerminalRenderer renderer;
    renderer.SetCharset(&charset);
    renderer.Resize(80, 25);
    console::TextScreen screen;
    renderer.Render(screen);
    screen.At(0, 0) = {'a', 0x07};
    screen.At(1, 0) = {0xF0, 0x07};  // the page's soft hyphen
    screen.At(2, 0) = {'b', 0x07};
    const std::string out = renderer.Render(screen);
    EXPECT_NE(out.find("a-b"), std::string::npos);
  }
}

// The screen drawn with the console font's own glyphs: the title and the frame, no replacement.
TEST(TerminalRendererTest, GlyphsTheFontLacksGoOutAsTheNearestItHas) {
  std::vector<char32_t> ascii;
  for (char32_t c = 0x20; c < 0x7F; ++c) ascii.push_back(c);
  ascii.insert(ascii.end(), {U'\u00F6', U'\u00FC', 0x250C, 0x2500});  // no ő, no double lines
  const FontCoverage font(ascii);
  TerminalRenderer renderer;
  renderer.SetFont(&font);
  renderer.Resize(80, 25);
  console::TextScreen screen;
  const std::uint8_t title[] = {0xC9, 0xCD, 'F', 0x8B, 'm', 'e', 'n', 0x81};  // ╔═Főmenü
  for (std::size_t i = 0; i < sizeof title; ++i) screen.At(static_cast<int>(i), 0) = {title[i], 7};
  FakeTerminal terminal(80, 25);
  terminal.Feed(renderer.Render(screen));
  EXPECT_EQ(terminal.Row(0), "\u250C\u2500F\u00F6men\u00FC");
}

}  // namespace
