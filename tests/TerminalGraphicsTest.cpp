// The graphics screen as terminal bytes: cells of dots, sixel and kitty images, the mode sizes and
// the detection replies.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "hosts/codec/FontCoverage.h"
#include "hosts/terminal/PixelEncoders.h"
#include "hosts/terminal/PngWriter.h"
#include "hosts/terminal/TerminalDisplay.h"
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
    framebuffer.Set(2 + c.x, 4 + c.y, 3);
    const CellGrid grid = terminal_graphics::PictureCells(Method::kBraille, framebuffer);
    ASSERT_EQ(grid.columns, 2);
    ASSERT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.At(0, 0), (Cell{c.glyph, 15, 0}));
    EXPECT_EQ(grid.At(1, 1), (Cell{c.glyph, 3, 0}));
    EXPECT_EQ(grid.At(1, 0), Cell{});
    EXPECT_EQ(grid.At(0, 1), Cell{});
  }
}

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
  EXPECT_EQ(grid.At(0, 0), (Cell{0x2800 + 0x01 + 0x80 + 0x04, 12, 0}));
  EXPECT_EQ(grid.At(2, 1), (Cell{0x2800 + 0x01 + 0x02, 4, 0}));
}

TEST(HalfBlockCellsTest, TopAndBottomColoursAreExact) {
  struct BlockCase {
    const char* name;
    std::uint8_t top, bottom;
    Cell cell;
  };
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
  Framebuffer odd(1, 3);  // the last row of cells has no lower pixel
  odd.Set(0, 2, 14);
  const CellGrid grid = terminal_graphics::PictureCells(Method::kHalfBlocks, odd);
  ASSERT_EQ(grid.rows, 2);
  EXPECT_EQ(grid.At(0, 1), (Cell{0x2580, 14, 0}));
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
  terminal::Size size;
  size.columns = 80;
  size.rows = 25;
  const auto mode = terminal_graphics::ChooseMode(Method::kFullBlocks, size);
  EXPECT_EQ(mode.width, 80);
  EXPECT_EQ(mode.height, 25);
}

TEST(DetectionTest, ConsoleFontDecidesHalfOrFullBlocks) {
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

// The pixels and palette of a sixel image, decoded independently of the encoder.
struct SixelImage {
  int width = 0;
  int height = 0;
  std::map<int, std::string> palette;  // number -> "r;g;b" in percent
  std::map<std::pair<int, int>, int> pixels;
};

SixelImage DecodeSixel(std::string_view data) {
  SixelImage image;
  std::size_t i = data.find('q') + 1;
  auto number = [&] {
    int n = 0;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9') n = n * 10 + (data[i++] - '0');
    return n;
  };
  int x = 0, band = 0, color = 0;
  while (i < data.size() && data[i] != '\x1b') {
    const char c = data[i];
    if (c == '"') {  // raster attributes: aspect, aspect, width, height
      ++i;
      number(), ++i, number(), ++i;
      image.width = number();
      ++i;
      image.height = number();
    } else if (c == '#') {
      ++i;
      color = number();
      if (i < data.size() && data[i] == ';') {
        const std::size_t start = i + 3;  // skip ";2;"
        i = start;
        number(), ++i, number(), ++i, number();
        image.palette[color] = std::string(data.substr(start, i - start));
      }
    } else if (c == '$') {
      x = 0, ++i;
    } else if (c == '-') {
      x = 0, band += 6, ++i;
    } else {
      int repeat = 1;
      if (c == '!') {
        ++i;
        repeat = number();
      }
      const int bits = data[i++] - '?';
      for (int r = 0; r < repeat; ++r, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          if (bits & (1 << bit)) image.pixels[{x, band + bit}] = color;
        }
      }
    }
  }
  return image;
}

TEST(SixelTest, ImageCarriesEveryPixelInThePalette) {
  Framebuffer framebuffer(9, 8);  // two bands, the second partial
  for (int x = 0; x < 9; ++x) framebuffer.Set(x, 4, 3);
  for (int y = 0; y < 8; ++y) framebuffer.Set(4, y, 3);
  framebuffer.Set(2, 1, 15);
  framebuffer.Set(8, 7, 15);
  framebuffer.Set(0, 6, 4 + 16);  // out-of-palette numbers wrap, never read past the palette
  const std::string bytes = terminal_graphics::EncodeSixel(framebuffer);
  ASSERT_TRUE(bytes.starts_with("\x1bP")) << bytes;
  ASSERT_TRUE(bytes.ends_with("\x1b\\"));
  SixelImage image = DecodeSixel(bytes);
  EXPECT_EQ(image.width, 9);
  EXPECT_EQ(image.height, 8);
  EXPECT_EQ(image.palette[0], "0;0;0");
  EXPECT_EQ(image.palette[3], "0;67;67");
  EXPECT_EQ(image.palette[4], "67;0;0");
  EXPECT_EQ(image.palette[15], "100;100;100");
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 9; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      const auto it = image.pixels.find({x, y});
      EXPECT_EQ(it == image.pixels.end() ? 0 : it->second, framebuffer.At(x, y) & 0x0F);
    }
  }
  EXPECT_EQ(terminal_graphics::EncodeSixel(Framebuffer()), "");
}

std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = group << 6 | static_cast<std::uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return bytes;
}

// The kitty payload's PNG read back as RGB, three bytes a pixel.
std::vector<std::uint8_t> DecodePngRgb(const std::vector<std::uint8_t>& png, int& width,
                                       int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

TEST(KittyTest, TinyImageIsOneCommand) {
  Framebuffer framebuffer(2, 1);
  framebuffer.Set(0, 0, 15);
  framebuffer.Set(1, 0, 3);
  const std::string bytes = terminal_graphics::EncodeKitty(framebuffer, 7);
  const std::string_view head = "\x1b_Ga=T,f=100,i=7,C=1,q=2,m=0;";
  ASSERT_TRUE(bytes.starts_with(head)) << bytes;
  ASSERT_TRUE(bytes.ends_with("\x1b\\"));
  int width = 0, height = 0;
  const auto rgb = DecodePngRgb(
      DecodeBase64(bytes.substr(head.size(), bytes.size() - head.size() - 2)), width, height);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(rgb, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0xAA, 0xAA}));
  EXPECT_EQ(terminal_graphics::EncodeKitty(Framebuffer(), 7), "");
}

TEST(KittyTest, PayloadIsSentInChunksOf4096) {
  struct ChunkCase {
    int width, height;
    std::size_t chunks;
  };
  // Noise compresses poorly, so the larger pictures need several chunks (0: more than one).
  const ChunkCase cases[] = {{8, 8, 1}, {128, 128, 0}, {640, 480, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Framebuffer framebuffer(c.width, c.height);
    std::uint32_t noise = 1;
    for (int i = 0; i < c.width * c.height; ++i) {
      noise = noise * 1103515245u + 12345u;
      framebuffer.Set(i % c.width, i / c.width, static_cast<std::uint8_t>((noise >> 16) & 15u));
    }
    const std::string bytes = terminal_graphics::EncodeKitty(framebuffer, 1);
    std::vector<std::string_view> commands;
    for (std::size_t at = 0; at < bytes.size();) {
      ASSERT_EQ(bytes.compare(at, 3, "\x1b_G"), 0);
      const std::size_t end = bytes.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos);
      commands.push_back(std::string_view(bytes).substr(at + 3, end - at - 3));
      at = end + 2;
    }
    if (c.chunks > 0) {
      ASSERT_EQ(commands.size(), c.chunks);
    } else {
      ASSERT_GT(commands.size(), 1u);
    }
    std::string payload;
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const std::size_t semicolon = commands[k].find(';');
      const std::string_view keys = commands[k].substr(0, semicolon);
      const std::string_view data = commands[k].substr(semicolon + 1);
      const bool last = k + 1 == commands.size();
      EXPECT_TRUE(keys.ends_with(last ? "m=0" : "m=1")) << keys;
      EXPECT_EQ(keys.find("a=T") != std::string_view::npos, k == 0) << keys;
      if (!last) {
        EXPECT_EQ(data.size(), 4096u);
      }
      payload += data;
    }
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = DecodePngRgb(DecodeBase64(payload), width, height);
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(c.width * c.height * 3));
    for (std::size_t i = 0; i < framebuffer.Pixels().size(); i += 97) {
      const std::uint32_t color = kVgaPalette[framebuffer.Pixels()[i]];
      EXPECT_EQ(rgb[i * 3], color >> 16);
      EXPECT_EQ(rgb[i * 3 + 1], (color >> 8) & 0xFF);
      EXPECT_EQ(rgb[i * 3 + 2], color & 0xFF);
    }
  }
}

// A plot's picture: cyan axes through the centre, a white sine, black elsewhere.
Framebuffer PlotLike(int width, int height) {
  Framebuffer picture(width, height);
  for (int x = 0; x < width; ++x) picture.Set(x, height / 2, 3);
  for (int y = 0; y < height; ++y) picture.Set(width / 2, y, 3);
  for (int x = 1; x < width - 10; ++x) {
    const int y =
        height / 2 - static_cast<int>(std::lround(20.0 * std::sin((x - width / 2) / 19.0)));
    picture.Set(x, y, 15);
  }
  return picture;
}

TEST(PngTest, EveryPictureReadsBackPixelForPixel) {
  struct PngCase {
    const char* name;
    Framebuffer picture;
    std::size_t largest;  // bytes; 0: no bound
  };
  std::vector<PngCase> cases;
  Framebuffer one(1, 1);
  one.Set(0, 0, 15);
  cases.push_back({"one pixel", one, 0});
  Framebuffer odd(3, 2);  // half a byte left over in each row
  odd.Set(2, 0, 9);
  odd.Set(2, 1, 12);
  odd.Set(0, 1, 7 + 16);  // numbers past the palette wrap
  cases.push_back({"odd width", odd, 0});
  cases.push_back({"all black 640 x 480", Framebuffer(640, 480), 1500});
  // Far longer than the 32 KB a match may reach back.
  cases.push_back({"plot 640 x 480", PlotLike(640, 480), 6000});
  Framebuffer noise(257, 300);
  std::uint32_t state = 7;
  for (int y = 0; y < noise.Height(); ++y) {
    for (int x = 0; x < noise.Width(); ++x) {
      state = state * 1103515245u + 12345u;
      noise.Set(x, y, static_cast<std::uint8_t>((state >> 16) & 15u));
    }
  }
  cases.push_back({"noise", noise, 0});
  // Rows that repeat just beyond the window: 16,385 bytes a row, the same row two rows back.
  Framebuffer wide(32767, 6);
  for (int y = 0; y < wide.Height(); ++y) {
    for (int x = 0; x < wide.Width(); ++x) {
      wide.Set(x, y, static_cast<std::uint8_t>((x * 7 + (y % 2) * 3 + x / 5) & 15));
    }
  }
  cases.push_back({"repeats past the window", wide, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> png = EncodePng(c.picture);
    if (c.largest > 0) {
      EXPECT_LE(png.size(), c.largest);
    }
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = DecodePngRgb(png, width, height);
    ASSERT_EQ(width, c.picture.Width());
    ASSERT_EQ(height, c.picture.Height());
    ASSERT_EQ(rgb.size(), c.picture.Pixels().size() * 3);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < c.picture.Pixels().size(); ++i) {
      const Rgb want = PaletteColor(c.picture.Pixels()[i]);
      wrong +=
          rgb[i * 3] != want.red || rgb[i * 3 + 1] != want.green || rgb[i * 3 + 2] != want.blue;
    }
    EXPECT_EQ(wrong, 0u);
  }
  EXPECT_TRUE(EncodePng(Framebuffer()).empty());
}

TEST(SixelTest, PlotIsSmallAndExact) {
  const Framebuffer picture = PlotLike(640, 480);
  const std::string bytes = terminal_graphics::EncodeSixel(picture);
  EXPECT_LE(bytes.size(), 5900u);
  const SixelImage image = DecodeSixel(bytes);
  std::size_t wrong = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const auto it = image.pixels.find({x, y});
      wrong += (it == image.pixels.end() ? 0 : it->second) != picture.At(x, y);
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_TRUE(std::none_of(image.pixels.begin(), image.pixels.end(), [](const auto& p) {
    return p.first.second >= 480;
  })) << "the last band paints nothing below the picture";
}

TEST(ModeSizeTest, TerminalSizeGivesTheModeSize) {
  struct SizeCase {
    const char* name;
    Method method;
    terminal::Size size;
    Method mode_method;
    int width, height;
  };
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

TEST(DetectionTest, RepliesChooseTheMethod) {
  struct ReplyCase {
    const char* name;
    std::string_view replies;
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
