// The cell painter: a grid of cells as the bytes that bring a terminal from its last frame to
// this one.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "hosts/codec/CellPainter.h"
#include "hosts/terminal/TerminalGraphics.h"
#include "tests/fakes/FakeTerminal.h"

namespace {

using terminal_graphics::Cell;
using terminal_graphics::CellGrid;
using terminal_graphics::Method;

// PC colour number -> ANSI colour number, as the terminal is expected to show it.
constexpr std::array<int, 16> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// Every visible cell of the terminal shows the grid: glyph, colours (foreground where there is a
// glyph), black elsewhere.
void ExpectShows(const FakeTerminal& terminal, const CellGrid& grid, int columns, int rows) {
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      SCOPED_TRACE(testing::Message() << "cell " << column << "," << row);
      const bool inside = column < grid.columns && row < grid.rows;
      const Cell want = inside ? grid.At(column, row) : Cell{};
      const auto& got = terminal.At(column, row);
      EXPECT_EQ(got.glyph, want.glyph);
      EXPECT_EQ(got.bg, kAnsi[want.bg]);
      if (want.glyph != U' ') {
        EXPECT_EQ(got.fg, kAnsi[want.fg]);
      }
    }
  }
}

CellGrid Grid(int columns, int rows) {
  CellGrid grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.cells.assign(static_cast<std::size_t>(columns * rows), Cell{});
  return grid;
}

TEST(CellPainterTest, TerminalShowsEachFrameAndOnlyChangesAreSent) {
  // The grid fills the terminal, so the last column and the bottom-right cell are drawn too.
  constexpr int kColumns = 12;
  constexpr int kRows = 3;
  CellGrid first = Grid(kColumns, kRows);
  first.At(0, 0) = {0x2801, 15, 0};
  first.At(1, 0) = {0x2803, 15, 0};
  first.At(3, 0) = {0x2588, 3, 0};
  first.At(11, 0) = {0x28FF, 9, 0};
  first.At(0, 1) = {0x2584, 15, 3};
  first.At(3, 1) = {0x2580, 9, 12};  // the gap before it must not take the cyan ground
  first.At(11, 2) = {0x2840, 14, 0};
  for (int column = 0; column < 10; ++column) first.At(column, 2) = {0x2812, 3, 0};

  terminal::CellPainter painter(terminal_graphics::kCellClear, 0);
  FakeTerminal terminal(kColumns, kRows);
  const std::string full = painter.Paint(first, 0, kColumns, kRows);
  EXPECT_TRUE(full.starts_with("\x1b[0;40m\x1b[H\x1b[2J"));
  terminal.Feed(full);
  ExpectShows(terminal, first, kColumns, kRows);

  EXPECT_EQ(painter.Paint(first, 0, kColumns, kRows), "");

  CellGrid second = first;
  second.At(1, 0) = Cell{};
  second.At(2, 0) = {0x2801, 15, 0};
  second.At(5, 0) = {0x2802, 15, 0};  // a short hop over the unchanged block at 3
  second.At(0, 1) = Cell{};
  for (int column = 0; column < 10; ++column) second.At(column, 2) = Cell{};  // erased in one go
  second.At(11, 2) = {0x2841, 14, 0};
  const std::string update = painter.Paint(second, 0, kColumns, kRows);
  EXPECT_FALSE(update.find("\x1b[2J") != std::string::npos);
  EXPECT_EQ(Count(update, "X"), 1u);
  terminal.Feed(update);
  ExpectShows(terminal, second, kColumns, kRows);
  EXPECT_EQ(painter.Paint(second, 0, kColumns, kRows), "");

  // A smaller terminal shows the top-left part; an invalidated painter starts over.
  painter.Invalidate();
  FakeTerminal small(7, 2);
  small.Feed(painter.Paint(second, 0, 7, 2));
  ExpectShows(small, second, 7, 2);
}

TEST(CellPainterTest, BlanksAreSkippedAndColoursSetOncePerChange) {
  CellGrid grid = Grid(80, 2);
  grid.At(0, 0) = {0x2801, 15, 0};
  grid.At(1, 0) = {0x2801, 15, 0};
  grid.At(2, 0) = {0x2801, 3, 0};
  grid.At(3, 0) = {0x2801, 3, 0};
  grid.At(70, 0) = {0x2801, 3, 0};
  grid.At(4, 1) = {0x2801, 15, 0};
  terminal::CellPainter painter(terminal_graphics::kCellClear, 0);
  const std::string bytes = painter.Paint(grid, 0, 80, 2);
  const std::string clear = "\x1b[0;40m\x1b[H\x1b[2J";
  ASSERT_TRUE(bytes.starts_with(clear));
  const std::string_view drawing = std::string_view(bytes).substr(clear.size());
  EXPECT_EQ(Count(drawing, "m"), 3u) << "white, cyan, white";
  EXPECT_LT(drawing.size(), 45u) << "six glyphs of three bytes, three colours, two moves";

  terminal::CellPainter empty(terminal_graphics::kCellClear, 0);
  EXPECT_EQ(empty.Paint(Grid(80, 2), 0, 80, 2), clear);
}

// The Linux console brightens 30-37 while bold is on, and 90-97 turn bold on: after a white cell
// the cyan axes would turn light cyan unless bold goes off with them.
TEST(CellPainterTest, LinuxConsoleKeepsDarkColoursDarkAfterBrightOnes) {
  CellGrid grid = Grid(6, 1);
  const std::uint8_t colours[] = {15, 3, 3, 14, 7, 8};
  for (int x = 0; x < 6; ++x) grid.At(x, 0) = {0x2588, colours[x], 0};
  for (bool bright_as_bold : {true, false}) {
    SCOPED_TRACE(bright_as_bold ? "bright as bold" : "bright codes");
    terminal::CellPainter painter(terminal_graphics::kCellClear, 0);
    painter.SetBrightAsBold(bright_as_bold);
    FakeTerminal console(6, 1);
    console.ActAsLinuxConsole();
    console.Feed(painter.Paint(grid, 0, 6, 1));
    for (int x = 0; x < 6; ++x) {
      const int want = kAnsi[colours[x]];
      if (bright_as_bold) {
        EXPECT_EQ(console.At(x, 0).fg, want) << "cell " << x;
      } else if (x == 1) {
        EXPECT_NE(console.At(x, 0).fg, want) << "the fault the option mends";
      }
    }
  }
}

// The graphics' way: each frame drawn anew into the grid the painter hands back. The terminal
// must show every frame, with only changes sent after the first, whether the painter kept the
// grid (it fits) or copied it (cropped); after GiveBack a redraw must bring the last picture
// back, not what the painter handed out.
TEST(CellPainterTest, TakenGridsShowEachFrameAndComeBackForARedraw) {
  constexpr int kColumns = 10;
  constexpr int kRows = 3;
  std::vector<CellGrid> frames(3, Grid(kColumns, kRows));
  frames[0].At(0, 0) = {0x2588, 15, 0};
  frames[0].At(9, 2) = {0x2580, 3, 12};
  frames[1] = frames[0];
  frames[1].At(0, 0) = Cell{};
  frames[1].At(4, 1) = {0x2584, 14, 0};
  frames[2] = frames[1];
  frames[2].At(9, 2) = {0x2588, 3, 0};
  struct Case {
    int columns, rows;
    bool kept;
  };
  for (const Case& c : {Case{kColumns, kRows, true}, Case{7, 2, false}}) {
    SCOPED_TRACE(testing::Message() << "terminal " << c.columns << " x " << c.rows);
    terminal::CellPainter painter(terminal_graphics::kCellClear, 0);
    FakeTerminal terminal(c.columns, c.rows);
    const std::string clear = painter.StartOver(kColumns, kRows);
    EXPECT_EQ(clear, terminal_graphics::kCellClear);
    terminal.Feed(clear);
    CellGrid grid;
    for (std::size_t n = 0; n < frames.size(); ++n) {
      grid = frames[n];  // drawn anew over whatever storage came back
      const std::string bytes = painter.PaintTaking(grid, c.columns, c.rows);
      EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "frame " << n;
      terminal.Feed(bytes);
      ExpectShows(terminal, frames[n], c.columns, c.rows);
      grid = frames[n];
      EXPECT_EQ(painter.PaintTaking(grid, c.columns, c.rows), "") << "frame " << n << " again";
    }
    if (c.kept) grid = Grid(1, 1);  // what came back is the caller's to draw over
    painter.GiveBack(grid);
    const std::string redraw = painter.PaintTaking(grid, c.columns, c.rows);
    EXPECT_TRUE(redraw.starts_with(terminal_graphics::kCellClear));
    terminal.Feed(redraw);
    ExpectShows(terminal, frames.back(), c.columns, c.rows);
  }
}

}  // namespace
