#pragma once
// The one screen-diff painter: a picture of character cells drawn at the terminal's top-left,
// sending only the cells that look different from what the terminal shows. The text view (the
// console model as cells) and the graphics drawn in cells (braille, half blocks) both paint here.
// Pure: it returns the bytes and remembers what the terminal shows.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Charset;
class FontCoverage;

namespace terminal {

// One character cell; colours are PC colour numbers (foreground 0-15, background 0-7 for text,
// 0-15 for graphics), shown through the terminal's 16 ANSI colours.
// Four bytes, since a large terminal's graphics hold tens of thousands of them twice over: a
// glyph takes 21 bits (every Unicode character), a colour 4.
struct Cell {
  constexpr Cell(char32_t glyph_ = U' ', unsigned fg_ = 0, unsigned bg_ = 0, bool blink_ = false)
      : glyph(glyph_ & 0x1FFFFFu), fg(fg_ & 0x0Fu), bg(bg_ & 0x0Fu), blink(blink_) {}
  std::uint32_t glyph : 21;
  std::uint32_t fg : 4;
  std::uint32_t bg : 4;
  std::uint32_t blink : 1;
  std::uint32_t spare : 2 = 0;  // every bit defined, so that cells compare as whole words
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 4);

// A cell as one word, for scanning a row for its first change. Copied rather than bit_cast: the
// page's compiler has no std::bit_cast yet; both compile to one load.
inline std::uint32_t Bits(const Cell& cell) {
  std::uint32_t bits;
  std::memcpy(&bits, &cell, sizeof bits);
  return bits;
}

struct CellGrid {
  int columns = 0;
  int rows = 0;
  std::vector<Cell> cells;  // row by row

  void Resize(int new_columns, int new_rows, Cell fill = Cell{}) {
    columns = new_columns;
    rows = new_rows;
    cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), fill);
  }
  const Cell& At(int column, int row) const { return cells[Index(column, row)]; }
  Cell& At(int column, int row) { return cells[Index(column, row)]; }

 private:
  std::size_t Index(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(column);
  }
};

class CellPainter {
 public:
  // A fresh start sends clear. When cleared_background is a colour, the clear leaves every cell
  // blank on it (and blank cells of that colour need not be sent); otherwise what it leaves is
  // not known and every cell is sent.
  CellPainter(std::string_view clear, std::optional<std::uint8_t> cleared_background);

  // The terminal was drawn over: the next Paint starts with the clear.
  void Invalidate() { valid_ = false; }
  bool Valid() const { return valid_; }
  // The bytes that make the terminal show rows first_row... of grid from its top row on, cropped
  // to a terminal of this size. A new grid size or first row starts over.
  std::string Paint(const CellGrid& grid, int first_row, int terminal_columns, int terminal_rows);
  // For a caller that draws every frame anew into one grid (graphics in cells), from the top
  // row. Where the grid fits the terminal whole, the painter keeps grid's cells as what the
  // terminal shows by taking its storage rather than copying it, and leaves grid with an earlier
  // frame's storage, its cells unspecified, to be drawn over: a new display's first frame then
  // touches one grid, not two. GiveBack returns the picture kept.
  std::string PaintTaking(CellGrid& grid, int terminal_columns, int terminal_rows);
  // Starts over (as Invalidate) and puts the last picture PaintTaking kept back into grid, for
  // a frame to be drawn again; grid is left as it is when the painter kept none.
  void GiveBack(CellGrid& grid);
  // The clear, after which the terminal shows a blank grid of this size, known without cells
  // being written for it (the next frame compares against the clear itself).
  std::string StartOver(int columns, int rows);
  // Moves the terminal's cursor to a cell of the last painted grid (grid coordinates).
  void MoveTo(std::string& out, int column, int row);
  // Glyphs in the terminal's own set (nullptr: UTF-8); the charset must outlive the painter.
  void SetCharset(const Charset* charset) { charset_ = charset; }
  // Glyphs the font lacks go out as their nearest stand-in (nullptr: the font has everything);
  // the coverage must outlive the painter.
  void SetFont(const FontCoverage* font) { font_ = font; }
  // The Linux console: its bright foregrounds (SGR 90-97) also set bold, and bold stays for the
  // colours after. Bright goes out as bold with 30-37, normal with bold off, every time.
  void SetBrightAsBold(bool on) { bright_as_bold_ = on; }

 private:
  void SetColors(std::string& out, const Cell& cell);
  void Restart(std::string& out, int columns, int rows, int first_row);
  void PaintRows(std::string& out, const CellGrid& grid, int terminal_columns, int terminal_rows);
  // What the terminal shows at a cell of the grid.
  const Cell& ShownAt(int column, int row) const {
    return blank_ ? cleared_cell_ : shown_.At(column, row);
  }

  std::string clear_;
  std::optional<std::uint8_t> cleared_background_;
  bool valid_ = false;
  // The terminal shows cleared_cell_ everywhere since the clear; shown_'s cells are not kept.
  bool blank_ = false;
  // shown_ holds the storage PaintTaking took, the whole last picture.
  bool took_ = false;
  Cell cleared_cell_;  // what the clear leaves in every cell
  CellGrid shown_;     // its size is the grid's, also while blank_
  int first_row_ = 0;
  int terminal_columns_ = 0;
  int cursor_column_ = -1;  // -1: unknown (after the last column a wrap is pending)
  int cursor_row_ = -1;
  int fg_ = -1;  // the terminal's current SGR parameters, -1 when unknown
  int bg_ = -1;
  int blink_ = -1;
  const Charset* charset_ = nullptr;
  const FontCoverage* font_ = nullptr;
  bool bright_as_bold_ = false;
};

// True for a cell that shows nothing but its background.
constexpr bool IsBlank(const Cell& cell) { return cell.glyph == U' ' || cell.glyph == U'\u00A0'; }

}  // namespace terminal
