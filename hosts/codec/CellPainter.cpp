#include "hosts/codec/CellPainter.h"

#include <algorithm>
#include <utility>

#include "hosts/codec/AnsiColor.h"
#include "hosts/codec/AppendNumber.h"
#include "hosts/codec/Charset.h"
#include "hosts/codec/FontCoverage.h"
#include "platform/CodePage852.h"

namespace terminal {
namespace {

// Runs of blanks at least this long are erased (ECH) rather than written out.
constexpr int kEraseRun = 8;
// Gaps up to this many blank cells are skipped with spaces, cheaper than a cursor move.
constexpr int kSpaceGap = 3;
// A glyph no cell has: what the terminal shows is not known.
constexpr char32_t kUnknownGlyph = 0x1FFFFF;  // past Unicode, and the most a cell holds

// Two cells the eye cannot tell apart: blanks differ only by their background.
bool LookAlike(const Cell& a, const Cell& b) {
  if (a.glyph == kUnknownGlyph || b.glyph == kUnknownGlyph) return false;
  if (IsBlank(a) && IsBlank(b)) return a.bg == b.bg;
  return a == b;
}

}  // namespace

CellPainter::CellPainter(std::string_view clear, std::optional<std::uint8_t> cleared_background)
    : clear_(clear),
      cleared_background_(cleared_background),
      cleared_cell_(cleared_background ? Cell{U' ', 0, *cleared_background, false}
                                       : Cell{kUnknownGlyph, 0, 0, false}) {}

void CellPainter::MoveTo(std::string& out, int column, int row) {
  if (row == cursor_row_ && cursor_column_ >= 0 && column >= cursor_column_) {
    const int gap = column - cursor_column_;
    if (gap == 0) return;
    // Spaces over blanks of the current background change nothing the eye can see.
    bool blank = gap <= kSpaceGap;
    for (int c = cursor_column_; blank && c < column; ++c) {
      const Cell& shown = ShownAt(c, row);
      blank = shown.glyph != kUnknownGlyph && IsBlank(shown) && BackgroundSgr(shown.bg) == bg_;
    }
    if (blank) {
      out.append(static_cast<std::size_t>(gap), ' ');
    } else {
      out += "\x1b[";
      if (gap > 1) AppendNumber(out, gap);
      out += 'C';
    }
  } else {
    out += "\x1b[";
    AppendNumber(out, row - first_row_ + 1);
    if (column > 0) {
      out += ';';
      AppendNumber(out, column + 1);
    }
    out += 'H';
  }
  cursor_column_ = column;
  cursor_row_ = row;
}

void CellPainter::SetColors(std::string& out, const Cell& cell) {
  const int bg = BackgroundSgr(cell.bg);
  std::string params;
  const auto add = [&](int n) {
    if (!params.empty()) params += ';';
    AppendNumber(params, n);
  };
  // A blank shows only its background.
  if (!IsBlank(cell)) {
    const int blink = cell.blink ? 1 : 0;
    if (blink != blink_) add(cell.blink ? 5 : 25);
    blink_ = blink;
    const int fg = ForegroundSgr(cell.fg);
    if (fg != fg_) {
      if (bright_as_bold_) {
        add(fg >= 90 ? 1 : 22);
        add(fg >= 90 ? fg - 60 : fg);
      } else {
        add(fg);
      }
    }
    fg_ = fg;
  }
  if (bg != bg_) add(bg);
  bg_ = bg;
  if (params.empty()) return;
  out += "\x1b[";
  out += params;
  out += 'm';
}

void CellPainter::Restart(std::string& out, int columns, int rows, int first_row) {
  out += clear_;
  fg_ = -1;
  blink_ = 0;
  bg_ = cleared_background_ ? BackgroundSgr(*cleared_background_) : -1;
  cursor_column_ = 0;
  cursor_row_ = first_row;
  first_row_ = first_row;
  // Only the size: the cells are the clear's until a frame is drawn.
  shown_.columns = columns;
  shown_.rows = rows;
  blank_ = true;
  took_ = false;
  valid_ = true;
}

std::string CellPainter::StartOver(int columns, int rows) {
  std::string out;
  Restart(out, columns, rows, 0);
  return out;
}

std::string CellPainter::Paint(const CellGrid& grid, int first_row, int terminal_columns,
                               int terminal_rows) {
  std::string out;
  if (!valid_ || shown_.columns != grid.columns || shown_.rows != grid.rows ||
      first_row != first_row_) {
    Restart(out, grid.columns, grid.rows, first_row);
  }
  if (blank_) {
    // This grid is kept cell by cell: what the clear left, written out now.
    shown_.Resize(grid.columns, grid.rows, cleared_cell_);
    blank_ = false;
  }
  took_ = false;
  PaintRows(out, grid, terminal_columns, terminal_rows);
  return out;
}

std::string CellPainter::PaintTaking(CellGrid& grid, int terminal_columns, int terminal_rows) {
  if (grid.columns > terminal_columns || grid.rows > terminal_rows) {
    // Cropped: what the terminal shows is not the grid, so it is kept cell by cell.
    return Paint(grid, 0, terminal_columns, terminal_rows);
  }
  std::string out;
  if (!valid_ || shown_.columns != grid.columns || shown_.rows != grid.rows || first_row_ != 0) {
    Restart(out, grid.columns, grid.rows, 0);
  }
  PaintRows(out, grid, terminal_columns, terminal_rows);
  // Every cell of the grid now shows (or looks like what the terminal shows).
  const bool had_cells = !blank_;
  std::swap(shown_, grid);
  if (!had_cells) {
    // Storage of another size, or none: an empty grid that keeps its capacity.
    grid.cells.clear();
    grid.columns = 0;
    grid.rows = 0;
  }
  blank_ = false;
  took_ = true;
  return out;
}

void CellPainter::GiveBack(CellGrid& grid) {
  if (took_) std::swap(shown_, grid);
  took_ = false;
  valid_ = false;
}

void CellPainter::PaintRows(std::string& out, const CellGrid& grid, int terminal_columns,
                            int terminal_rows) {
  terminal_columns_ = terminal_columns;
  const int columns = std::min(grid.columns, terminal_columns);
  const int last_row = std::min(grid.rows, first_row_ + terminal_rows);
  // Kept cells are updated as they are sent; while blank_ there are none to update.
  const bool keep = !blank_;
  const std::uint32_t cleared = Bits(cleared_cell_);
  for (int row = first_row_; row < last_row; ++row) {
    int column = 0;
    const Cell* wanted = &grid.At(0, row);
    const Cell* showing = keep ? &shown_.At(0, row) : nullptr;
    while (column < columns) {
      // Most cells of a frame are as the terminal shows them: skip those word by word.
      if (keep) {
        while (column < columns && Bits(wanted[column]) == Bits(showing[column])) ++column;
      } else {
        while (column < columns && Bits(wanted[column]) == cleared) ++column;
      }
      if (column == columns) break;
      const Cell& cell = wanted[column];
      if (LookAlike(cell, ShownAt(column, row))) {
        ++column;
        continue;
      }
      // A run of blanks on one background is erased in one go.
      int run = 0;
      while (column + run < columns) {
        const Cell& c = wanted[column + run];
        if (!IsBlank(c) || c.bg != cell.bg) break;
        ++run;
      }
      MoveTo(out, column, row);
      SetColors(out, cell);
      if (run >= kEraseRun) {
        out += "\x1b[";
        AppendNumber(out, run);
        out += 'X';  // leaves the cursor where it is
        if (keep) {
          for (int k = 0; k < run; ++k) shown_.At(column + k, row) = wanted[column + k];
        }
        column += run;
        continue;
      }
      const char32_t glyph = font_ != nullptr ? font_->Nearest(cell.glyph) : cell.glyph;
      if (charset_ != nullptr) {
        charset_->AppendGlyph(out, glyph);
      } else {
        codepage852::AppendUtf8(out, glyph);
      }
      if (keep) shown_.At(column, row) = cell;
      ++column;
      // After the terminal's last column the cursor position is in doubt (pending wrap).
      cursor_column_ = column < terminal_columns ? column : -1;
    }
  }
}

}  // namespace terminal
