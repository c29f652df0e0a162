#include "hosts/terminal/TerminalGraphics.h"

#include <algorithm>
#include <array>

#include "hosts/codec/FontCoverage.h"

namespace terminal_graphics {
namespace {

// Braille dot bits by row (0-3) and column (0-1) inside the cell.
constexpr std::array<std::array<std::uint8_t, 2>, 4> kBrailleDot = {
    {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}}};
constexpr char32_t kBrailleBlank = 0x2800;
constexpr char32_t kUpperHalf = 0x2580;
constexpr char32_t kLowerHalf = 0x2584;
constexpr char32_t kFullBlock = 0x2588;

// Colour numbers beyond 15 wrap, as a 16-colour palette does.
std::uint8_t ColorAt(const Framebuffer& framebuffer, int x, int y) {
  return static_cast<std::uint8_t>(framebuffer.At(x, y) & 0x0F);
}

// A terminal that tells its pixel size tells at least one pixel per cell.
bool PixelsKnown(const terminal::Size& size) {
  return size.pixel_width >= size.columns && size.pixel_height >= size.rows && size.columns > 0 &&
         size.rows > 0;
}

// The pixels of whole cells: a terminal may count its inner border in (xterm: 2 pixels a side),
// and an image drawn that wide would lose its right and bottom edges.
int CellPixelWidth(const terminal::Size& size) {
  return size.pixel_width / size.columns * size.columns;
}

// Pixel rows an image may cover. A sixel image moves the cursor below itself, so it keeps off
// the bottom text row, which would scroll; a kitty image leaves the cursor where it is.
int UsablePixelHeight(Method method, const terminal::Size& size) {
  const int cell_height = size.pixel_height / size.rows;
  return cell_height * (method == Method::kSixel ? size.rows - 1 : size.rows);
}

Visible CellArea(Method method, const terminal::Size& size) {
  const std::int64_t columns = std::max(size.columns, 0);
  const std::int64_t rows = std::max(size.rows, 0);
  if (method == Method::kFullBlocks) {
    return {static_cast<int>(std::min<std::int64_t>(columns, kMaxWidth)),
            static_cast<int>(std::min<std::int64_t>(rows, kMaxHeight))};
  }
  if (method == Method::kHalfBlocks) {
    return {static_cast<int>(std::min<std::int64_t>(columns, kMaxWidth)),
            static_cast<int>(std::min<std::int64_t>(rows * 2, kMaxHeight))};
  }
  return {static_cast<int>(std::min<std::int64_t>(columns * 2, kMaxWidth)),
          static_cast<int>(std::min<std::int64_t>(rows * 4, kMaxHeight))};
}

// The parameters of the first primary device attributes reply (ESC [ ? p;p;... c), if any.
std::optional<std::vector<int>> DeviceAttributes(std::string_view replies) {
  std::size_t start = 0;
  while ((start = replies.find("\x1b[?", start)) != std::string_view::npos) {
    std::vector<int> params{0};
    std::size_t i = start + 3;
    for (; i < replies.size(); ++i) {
      const char c = replies[i];
      if (c >= '0' && c <= '9') {
        params.back() = std::min(params.back() * 10 + (c - '0'), 100000);
      } else if (c == ';') {
        params.push_back(0);
      } else {
        break;
      }
    }
    if (i < replies.size() && replies[i] == 'c') return params;
    start += 3;
  }
  return std::nullopt;
}

}  // namespace

Mode ChooseMode(Method method, const terminal::Size& size) {
  if (method == Method::kSixel || method == Method::kKitty) {
    if (!PixelsKnown(size) || UsablePixelHeight(method, size) <= 0) {
      method = Method::kBraille;
    } else {
      return {method, std::min(CellPixelWidth(size), kMaxWidth),
              std::min(UsablePixelHeight(method, size), kMaxHeight)};
    }
  }
  const Visible cells = CellArea(method, size);
  return {method, cells.width, cells.height};
}

Visible VisibleArea(const Mode& mode, const terminal::Size& size) {
  Visible area;
  if (mode.method == Method::kSixel || mode.method == Method::kKitty) {
    // A terminal that stopped telling its pixels is taken to show the whole image.
    if (!PixelsKnown(size)) return {mode.width, mode.height};
    area = {CellPixelWidth(size), std::max(UsablePixelHeight(mode.method, size), 0)};
  } else {
    area = CellArea(mode.method, size);
  }
  return {std::min(area.width, mode.width), std::min(area.height, mode.height)};
}

std::optional<Method> MethodWithoutQuery(std::string_view term, bool inside_tmux) {
  // tmux passes no sixel through and a multiplexer answers the queries itself: cells.
  if (inside_tmux || term.starts_with("screen") || term.starts_with("tmux")) {
    return Method::kBraille;
  }
  if (term == "linux") return Method::kHalfBlocks;  // its font has block elements, no braille
  return std::nullopt;
}

bool DetectionComplete(std::string_view replies) { return DeviceAttributes(replies).has_value(); }

Method MethodFromReplies(std::string_view replies) {
  if (replies.find("\x1b_Gi=31;OK") != std::string_view::npos) return Method::kKitty;
  if (const auto params = DeviceAttributes(replies)) {
    // The first parameter is the terminal's class; the features follow it.
    if (std::find(params->begin() + 1, params->end(), 4) != params->end()) return Method::kSixel;
  }
  return Method::kBraille;
}

Method FitToFont(Method method, const FontCoverage* font) {
  if (method != Method::kHalfBlocks || font == nullptr) return method;
  const bool halves = font->Has(kUpperHalf) && font->Has(kLowerHalf);
  return !halves && font->Has(kFullBlock) ? Method::kFullBlocks : method;
}

GridSize CellsOf(Method method, int width, int height) {
  if (method == Method::kFullBlocks) return {width, height};
  if (method == Method::kHalfBlocks) return {width, (height + 1) / 2};
  return {(width + 1) / 2, (height + 3) / 4};
}

namespace {

// The grid a cell method makes of a picture of this size, every cell blank.
void BlankCells(Method method, int width, int height, CellGrid& grid) {
  const GridSize size = CellsOf(method, width, height);
  grid.Resize(size.columns, size.rows);
}

void BrailleCells(const Framebuffer& framebuffer, CellGrid& grid) {
  BlankCells(Method::kBraille, framebuffer.Width(), framebuffer.Height(), grid);
  for (int y = 0; y < framebuffer.Height(); ++y) {
    const auto& dots = kBrailleDot[static_cast<std::size_t>(y % 4)];
    for (int x = 0; x < framebuffer.Width(); ++x) {
      const std::uint8_t color = ColorAt(framebuffer, x, y);
      if (color == 0) continue;
      Cell& cell = grid.At(x / 2, y / 4);
      const std::uint32_t bits = (cell.glyph == U' ' ? 0u : cell.glyph - kBrailleBlank) |
                                 dots[static_cast<std::size_t>(x % 2)];
      cell = Cell(kBrailleBlank + bits, std::max<unsigned>(cell.fg, color));
    }
  }
}

// The half-block cell for an upper and a lower pixel colour.
constexpr Cell HalfBlock(std::uint8_t top, std::uint8_t bottom) {
  if (top == bottom) return top != 0 ? Cell{kFullBlock, top, 0} : Cell{};
  if (bottom == 0) return {kUpperHalf, top, 0};
  if (top == 0) return {kLowerHalf, bottom, 0};
  // Backgrounds 0-7 are the ones every terminal has: the bright colour goes in front.
  if (top < 8 && bottom >= 8) return {kLowerHalf, bottom, top};
  return {kUpperHalf, top, bottom};
}

// Every pair of colours worked out once: a cell is then one look-up.
constexpr auto kHalfBlocks = [] {
  std::array<Cell, 256> cells{};
  for (unsigned pair = 0; pair < cells.size(); ++pair) {
    cells[pair] = HalfBlock(static_cast<std::uint8_t>(pair >> 4), pair & 0x0Fu);
  }
  return cells;
}();

// Every cell is written, so a grid of the right size is reused as it is, and any other is
// built a row at a time: no blank fill first over memory a new grid has never touched.
void HalfBlockCells(const Framebuffer& framebuffer, CellGrid& grid) {
  const int width = framebuffer.Width();
  const int height = framebuffer.Height();
  const GridSize size = CellsOf(Method::kHalfBlocks, width, height);
  const auto row_length = static_cast<std::size_t>(width);
  std::array<Cell, kMaxWidth> built;
  const bool reuse = grid.columns == size.columns && grid.rows == size.rows;
  if (!reuse && row_length > built.size()) {
    BlankCells(Method::kHalfBlocks, width, height, grid);  // wider than any mode
    HalfBlockCells(framebuffer, grid);
    return;
  }
  if (!reuse) {
    grid.cells.clear();
    grid.cells.reserve(static_cast<std::size_t>(size.columns) *
                       static_cast<std::size_t>(size.rows));
    grid.columns = size.columns;
    grid.rows = size.rows;
  }
  const std::uint8_t* pixels = framebuffer.Pixels().data();
  for (int row = 0; row < size.rows; ++row) {
    const std::uint8_t* upper = pixels + static_cast<std::size_t>(row) * 2 * row_length;
    Cell* cells = reuse ? &grid.At(0, row) : built.data();
    // Colour numbers beyond 15 wrap, as a 16-colour palette does.
    if (row * 2 + 1 < height) {
      const std::uint8_t* lower = upper + row_length;
      for (std::size_t x = 0; x < row_length; ++x) {
        cells[x] = kHalfBlocks[(upper[x] & 0x0Fu) << 4 | (lower[x] & 0x0Fu)];
      }
    } else {
      for (std::size_t x = 0; x < row_length; ++x) cells[x] = kHalfBlocks[(upper[x] & 0x0Fu) << 4];
    }
    if (!reuse) grid.cells.insert(grid.cells.end(), cells, cells + row_length);
  }
}

void FullBlockCells(const Framebuffer& framebuffer, CellGrid& grid) {
  BlankCells(Method::kFullBlocks, framebuffer.Width(), framebuffer.Height(), grid);
  for (int y = 0; y < framebuffer.Height(); ++y) {
    for (int x = 0; x < framebuffer.Width(); ++x) {
      const std::uint8_t color = ColorAt(framebuffer, x, y);
      if (color != 0) grid.At(x, y) = {kFullBlock, color, 0};
    }
  }
}

}  // namespace

void PictureCells(Method method, const Framebuffer& framebuffer, CellGrid& grid) {
  if (method == Method::kFullBlocks) {
    FullBlockCells(framebuffer, grid);
  } else if (method == Method::kHalfBlocks) {
    HalfBlockCells(framebuffer, grid);
  } else {
    BrailleCells(framebuffer, grid);
  }
}

CellGrid PictureCells(Method method, const Framebuffer& framebuffer) {
  CellGrid grid;
  PictureCells(method, framebuffer, grid);
  return grid;
}

}  // namespace terminal_graphics
