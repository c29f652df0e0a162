// The graphics screen as terminal cells: dots, half and full blocks, the mode sizes and the
// detection replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/codec/FontCoverage.h"
#include "hosts/terminal/TerminalDisplay.h"
#include "hosts/terminal/TerminalGraphics.h"

namespace {

using terminal_graphics::Cell;
using terminal_graphics::CellGrid;
using terminal_graphics::Method;

// A braille cell covers 2 by 4 pixels, and the glyph is 0x2800 plus one bit for a lit dot. The
// bits run down the left column (0x01, 0x02, 0x04), then down the right (0x08, 0x10, 0x20), and
// the bottom row comes last as 0x40 and 0x80. So pixel (0, 3) is 0x2840 and not 0x2808, which a
// plain column-by-column count would give.
TEST(BrailleCellsTest, EachPixelIsOneDot) {
  struct DotCase {
    int x, y;
    char32_t glyph;
  };
  const DotCase cases[] = {{0, 0, 0x2801}, {0, 1, 0x2802}, {0, 2, 0x2804}, {1, 0, 0x2808},
                           {1, 1, 0x2810}, {1, 2, 0x2820}, {0, 3, 0x2840}, {1, 3, 0x2880}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dot " << c.x << "," << c.y);
    // The same dot in the second cell of the second row of cells too.
    Framebuffer framebuffer(4, 8);
    framebuffer.Set(c.x, c.y, 15);
    // Adding one cell's width and height (2, 4) must give the same glyph in cell (1, 1), which
    // shows that the dot depends on the position within the cell alone.
    framebuffer.Set(2 + c.x, 4 + c.y, 3);
    const CellGrid grid = terminal_graphics::PictureCells(Method::kBraille, framebuffer);
    ASSERT_EQ(grid.columns, 2);
    ASSERT_EQ(grid.rows, 2);
    // A Cell reads glyph, foreground, background. Braille leaves the background at 0 and carries
    // the pixel's colour in the foreground.
    EXPECT_EQ(grid.At(0, 0), (Cell{c.glyph, 15, 0}));
    EXPECT_EQ(grid.At(1, 1), (Cell{c.glyph, 3, 0}));
    // The two cells without a lit pixel must equal a default Cell, so a dot may not spill into its
    // neighbours.
    EXPECT_EQ(grid.At(1, 0), Cell{});
    EXPECT_EQ(grid.At(0, 1), Cell{});
  }
}

// A braille cell has one foreground colour for up to eight pixels, so pixels of different colours
// must share it, and the largest number wins whatever the order of drawing. The size is rounded up
// to whole cells: 5 by 6 pixels need 3 columns and 2 rows.
TEST(BrailleCellsTest, CellTakesTheHighestLitColourNumber) {
  Framebuffer framebuffer(5, 6);  // partial cells at the right and bottom edges
  framebuffer.Set(0, 0, 9);
  framebuffer.Set(1, 3, 12);
  framebuffer.Set(0, 2, 3);
  framebuffer.Set(4, 5, 4);
  framebuffer.Set(4, 4, 1);
  const CellGrid grid = terminal_graphics::PictureCells(Method::kBraille, framebuffer);
  ASSERT_EQ(grid.columns, 3);
  ASSERT_EQ(grid.rows, 2);
  // Pixels (0, 0), (1, 3) and (0, 2) give the bits 0x01, 0x80 and 0x04. Of their colours 9, 12 and
  // 3 the cell takes 12.
  EXPECT_EQ(grid.At(0, 0), (Cell{0x2800 + 0x01 + 0x80 + 0x04, 12, 0}));
  // Pixels (4, 4) and (4, 5) are the top two left-hand dots of the corner cell. Its right column
  // and lower half lie outside the picture and count as unlit.
  EXPECT_EQ(grid.At(2, 1), (Cell{0x2800 + 0x01 + 0x02, 4, 0}));
}

// A half-block cell holds two pixels, one above the other, and can show both colours: one as the
// foreground of the block glyph, the other as the background. 0x2580 fills the upper half, 0x2584
// the lower half and 0x2588 the whole cell.
TEST(HalfBlockCellsTest, TopAndBottomColoursAreExact) {
  struct BlockCase {
    const char* name;
    std::uint8_t top, bottom;
    Cell cell;
  };
  // When just one of the two colours is bright (8 or more), it goes in front, and the choice of
  // glyph follows from that: 3 above 15 becomes a lower half in 15 on 3, while 15 above 3 becomes
  // an upper half in 15 on 3. Otherwise two different lit colours use the upper half, so with 9
  // above 12 a bright colour does end up behind.
  const BlockCase cases[] = {
      {"both black", 0, 0, {U' ', 0, 0}},
      {"both cyan", 3, 3, {0x2588, 3, 0}},
      {"top only", 15, 0, {0x2580, 15, 0}},
      {"bottom only", 0, 9, {0x2584, 9, 0}},
      {"bright below dark: bright in front", 3, 15, {0x2584, 15, 3}},
      {"bright above dark", 15, 3, {0x2580, 15, 3}},
      {"two dark", 4, 2, {0x2580, 4, 2}},
      {"two bright", 9, 12, {0x2580, 9, 12}},
      {"both black after colours", 0, 0, {U' ', 0, 0}},
  };
  // The order of the cases matters for this grid. The last case is black after a cell of 9 on 12,
  // so it fails if the overload that fills an existing grid skips blank cells and leaves the old
  // contents there.
  CellGrid kept;  // the display's grid, kept from frame to frame
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer framebuffer(1, 2);
    framebuffer.Set(0, 0, c.top);
    framebuffer.Set(0, 1, c.bottom);
    const CellGrid grid = terminal_graphics::PictureCells(Method::kHalfBlocks, framebuffer);
    ASSERT_EQ(grid.cells.size(), 1u);
    EXPECT_EQ(grid.At(0, 0), c.cell);
    terminal_graphics::PictureCells(Method::kHalfBlocks, framebuffer, kept);
    EXPECT_EQ(kept.At(0, 0), c.cell);
  }
  // Three pixel rows make two rows of cells. Pixel (0, 2) is the upper half of the second one, and
  // the absent lower half is treated as colour 0.
  Framebuffer odd(1, 3);  // the last row of cells has no lower pixel
  odd.Set(0, 2, 14);
  const CellGrid grid = terminal_graphics::PictureCells(Method::kHalfBlocks, odd);
  ASSERT_EQ(grid.rows, 2);
  EXPECT_EQ(grid.At(0, 1), (Cell{0x2580, 14, 0}));
}

// Here a pixel is a cell, so the grid has the framebuffer's own size and nothing is merged or
// rounded. Unlit pixels must come out as default cells.
TEST(FullBlockCellsTest, OneDotACellTheModeTheConsolesSize) {
  Framebuffer framebuffer(3, 2);
  framebuffer.Set(0, 0, 3);
  framebuffer.Set(2, 1, 15);
  const CellGrid grid = terminal_graphics::PictureCells(Method::kFullBlocks, framebuffer);
  ASSERT_EQ(grid.columns, 3);
  ASSERT_EQ(grid.rows, 2);
  EXPECT_EQ(grid.At(0, 0), (Cell{0x2588, 3, 0}));
  EXPECT_EQ(grid.At(2, 1), (Cell{0x2588, 15, 0}));
  EXPECT_EQ(grid.At(1, 0), Cell{});
  EXPECT_EQ(grid.At(1, 1), Cell{});
  // Just the cell counts are set, as the mode follows from them alone: 80 by 25 cells give 80 by
  // 25 pixels, without the doubling of half blocks.
  terminal::Size size;
  size.columns = 80;
  size.rows = 25;
  const auto mode = terminal_graphics::ChooseMode(Method::kFullBlocks, size);
  EXPECT_EQ(mode.width, 80);
  EXPECT_EQ(mode.height, 25);
}

// FitToFont changes the method in one case here: half blocks become full blocks when the font has
// 0x2588 but lacks at least one of the halves. Without a full block to fall back on, the half
// blocks stay, and a null font means that nothing is known and nothing changes.
TEST(DetectionTest, ConsoleFontDecidesHalfOrFullBlocks) {
  // A FontCoverage built without a list counts as having every glyph.
  const FontCoverage all;
  const FontCoverage lat2({U'A', 0x2588, 0x2591});  // a full block, no halves
  const FontCoverage halves_only({0x2580, 0x2584});
  const FontCoverage one_half({0x2580, 0x2588});
  const struct {
    const char* name;
    Method method;
    const FontCoverage* font;
    Method want;
  } cases[] = {
      {"no font known", Method::kHalfBlocks, nullptr, Method::kHalfBlocks},
      {"every glyph", Method::kHalfBlocks, &all, Method::kHalfBlocks},
      {"full block only", Method::kHalfBlocks, &lat2, Method::kFullBlocks},
      {"one half and the full block", Method::kHalfBlocks, &one_half, Method::kFullBlocks},
      {"no full block either", Method::kHalfBlocks, &halves_only, Method::kHalfBlocks},
      {"braille stays", Method::kBraille, &lat2, Method::kBraille},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminal_graphics::FitToFont(c.method, c.font), c.want);
  }
}

// Text methods multiply the cell counts by the pixels in a cell: braille on 80 by 24 gives 160 by
// 96. Pixel methods first divide the pixel size by the cell counts, dropping the remainder, and
// multiply back: 604 / 100 is 6, so the width is 600. Sixel also gives up a row: 394 / 30 is 13,
// and 29 rows make 377. Each result is capped at 640 by 480, width and height separately.
TEST(ModeSizeTest, TerminalSizeGivesTheModeSize) {
  struct SizeCase {
    const char* name;
    Method method;
    terminal::Size size;
    // The method the mode ends up with. It differs from the one asked for when a pixel method
    // would have no usable area, and braille takes over: 1 pixel over 80 columns is a cell of
    // width 0, and one row less the row kept free leaves sixel no height.
    Method mode_method;
    int width, height;
  };
  // A size lists columns, rows, pixel width and pixel height, with 0, 0 where the pixels are
  // unknown. In the last case 65535 times 65535 would not fit a signed 32-bit int.
  const SizeCase cases[] = {
      {"braille 80x24", Method::kBraille, {80, 24, 0, 0}, Method::kBraille, 160, 96},
      {"braille 200x50", Method::kBraille, {200, 50, 1600, 800}, Method::kBraille, 400, 200},
      {"braille capped", Method::kBraille, {400, 150, 0, 0}, Method::kBraille, 640, 480},
      {"half blocks 80x25", Method::kHalfBlocks, {80, 25, 0, 0}, Method::kHalfBlocks, 80, 50},
      {"half blocks capped", Method::kHalfBlocks, {700, 300, 0, 0}, Method::kHalfBlocks, 640, 480},
      {"kitty pixels", Method::kKitty, {80, 24, 640, 384}, Method::kKitty, 640, 384},
      {"kitty capped", Method::kKitty, {240, 67, 1920, 1080}, Method::kKitty, 640, 480},
      {"sixel keeps off the bottom row",
       Method::kSixel,
       {80, 24, 800, 480},
       Method::kSixel,
       640,
       460},
      {"sixel capped", Method::kSixel, {240, 67, 1920, 1080}, Method::kSixel, 640, 480},
      // xterm counts its 2-pixel inner border in: 100 columns of 6 pixels tell 604.
      {"whole cells only", Method::kSixel, {100, 30, 604, 394}, Method::kSixel, 600, 377},
      {"pixels unknown: cells", Method::kSixel, {80, 24, 0, 0}, Method::kBraille, 160, 96},
      {"pixels implausible: cells", Method::kKitty, {80, 24, 1, 1}, Method::kBraille, 160, 96},
      {"one row gives sixel nothing", Method::kSixel, {80, 1, 640, 16}, Method::kBraille, 160, 4},
      {"huge pixel size, no overflow",
       Method::kSixel,
       {65535, 65535, 65535, 65535},
       Method::kSixel,
       640,
       480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mode = terminal_graphics::ChooseMode(c.method, c.size);
    EXPECT_EQ(mode.method, c.mode_method);
    EXPECT_EQ(mode.width, c.width);
    EXPECT_EQ(mode.height, c.height);
  }
}

// The mode is fixed once chosen, and VisibleArea tells how much of it the present terminal can
// show: the smaller of the two in each direction. Sixel keeps its free row here too: 300 / 20 is
// 15, and 19 rows make 285, where kitty uses the full 300. If the pixel size is no longer told,
// there is nothing to crop by and the whole mode counts as visible.
TEST(ModeSizeTest, AResizeCropsButNeverGrowsTheMode) {
  struct VisibleCase {
    const char* name;
    terminal_graphics::Mode mode;
    terminal::Size size;
    int width, height;
  };
  const VisibleCase cases[] = {
      {"braille, smaller", {Method::kBraille, 160, 96}, {60, 20, 0, 0}, 120, 80},
      {"braille, larger", {Method::kBraille, 160, 96}, {100, 40, 0, 0}, 160, 96},
      {"half blocks, smaller", {Method::kHalfBlocks, 80, 48}, {50, 10, 0, 0}, 50, 20},
      {"sixel, smaller", {Method::kSixel, 640, 460}, {50, 20, 400, 300}, 400, 285},
      {"sixel, a border counted in", {Method::kSixel, 640, 460}, {50, 20, 404, 304}, 400, 285},
      {"kitty, smaller", {Method::kKitty, 640, 384}, {50, 20, 400, 300}, 400, 300},
      {"pixels no longer told", {Method::kKitty, 640, 384}, {50, 20, 0, 0}, 640, 384},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto visible = terminal_graphics::VisibleArea(c.mode, c.size);
    EXPECT_EQ(visible.width, c.width);
    EXPECT_EQ(visible.height, c.height);
  }
}

// An empty optional means that the name settles nothing and the terminal must be asked. The tmux
// flag outranks the name: xterm-256color is undecided by itself but braille inside tmux.
TEST(DetectionTest, EnvironmentDecidesWithoutAQuery) {
  struct EnvCase {
    std::string_view term;
    bool tmux;
    std::optional<Method> method;
  };
  const EnvCase cases[] = {
      {"xterm-256color", true, Method::kBraille}, {"screen-256color", false, Method::kBraille},
      {"tmux-256color", false, Method::kBraille}, {"linux", false, Method::kHalfBlocks},
      {"xterm-256color", false, std::nullopt},    {"foot", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.term << (c.tmux ? " in tmux" : ""));
    EXPECT_EQ(terminal_graphics::MethodWithoutQuery(c.term, c.tmux), c.method);
  }
}

// A kitty reply of OK selects kitty. Otherwise the device attributes reply (ESC [ ? ... c)
// decides: its first number is the terminal's class, and a 4 among the later numbers means sixel.
// Numbers must be compared whole, so 14 does not count, and neither does the class 4 in "?4;6c".
// Braille is what remains.
TEST(DetectionTest, RepliesChooseTheMethod) {
  struct ReplyCase {
    const char* name;
    std::string_view replies;
    // True once the attributes reply has its closing c. A cut reply that already shows a 4 is
    // still incomplete and must not select sixel.
    bool complete;
    Method method;
  };
  const ReplyCase cases[] = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, Method::kKitty},
      {"kitty error reply", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", true, Method::kBraille},
      {"sixel listed", "\x1b[?62;4;22c", true, Method::kSixel},
      {"sixel among many", "\x1b[?63;1;2;4;6;9;15;22;29c", true, Method::kSixel},
      {"no sixel", "\x1b[?64;1;2;6;9;15;18;21;22c", true, Method::kBraille},
      {"14 is not 4", "\x1b[?62;14;22c", true, Method::kBraille},
      {"class 4 is no feature", "\x1b[?4;6c", true, Method::kBraille},
      {"keys typed around the reply", "1\x1b[A\x1b[?62;4c2", true, Method::kSixel},
      {"reply cut short", "\x1b[?62;4", false, Method::kBraille},
      {"no reply", "", false, Method::kBraille},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminal_graphics::DetectionComplete(c.replies), c.complete);
    EXPECT_EQ(terminal_graphics::MethodFromReplies(c.replies), c.method);
  }
}

TEST(TerminalDisplayTest, NoTerminalNoDisplay) { EXPECT_EQ(ProbeTerminalDisplay(), nullptr); }

}  // namespace
