#include "hosts/codec/TerminalRenderer.h"

#include <algorithm>

#include "hosts/codec/AppendNumber.h"
#include "hosts/codec/ScreenGlyph.h"

namespace {

using console::kColumns;
using console::kRows;
using console::TextCell;

// The terminal's own background, not a colour of ours: what the clear leaves is not known, so
// every cell of the model is sent after it.
constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";

terminal::Cell CellOf(const TextCell& cell) {
  return {ScreenGlyph(cell.character), static_cast<std::uint8_t>(cell.attribute & 0x0F),
          static_cast<std::uint8_t>((cell.attribute >> 4) & 0x07), (cell.attribute & 0x80) != 0};
}

bool IsBlankText(const TextCell& cell) { return cell.character == ' ' || cell.character == 0xFF; }

}  // namespace

TerminalRenderer::TerminalRenderer() : painter_(kClear, std::nullopt) {
  cells_.Resize(kColumns, kRows);
}

void TerminalRenderer::Resize(int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  if (columns != columns_ || rows != rows_) painter_.Invalidate();
  columns_ = columns;
  rows_ = rows;
}

void TerminalRenderer::Invalidate() {
  painter_.Invalidate();
  cursor_visible_ = -1;
}

int TerminalRenderer::ChooseTopRow(const console::TextScreen& screen) const {
  if (rows_ >= kRows) return 0;
  // Keep the current window while the cursor is inside it, else scroll just enough.
  int top = std::clamp(top_row_, 0, kRows - rows_);
  if (screen.cursor_row < top) top = screen.cursor_row;
  if (screen.cursor_row >= top + rows_) top = screen.cursor_row - rows_ + 1;
  return top;
}

std::string TerminalRenderer::Render(const console::TextScreen& screen) {
  top_row_ = ChooseTopRow(screen);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      cells_.At(column, row) = CellOf(screen.At(column, row));
    }
  }
  std::string out = painter_.Paint(cells_, top_row_, columns_, rows_);
  // The cursor is hidden while cells are drawn, so it never flickers across the screen.
  if (!out.empty() && cursor_visible_ != 0) {
    out.insert(0, "\x1b[?25l");
    cursor_visible_ = 0;
  }
  // The cursor where the model has it, shown unless its shape is the hidden one.
  const int last_row = std::min(kRows, top_row_ + rows_);
  const bool in_view = screen.cursor_row >= top_row_ && screen.cursor_row < last_row &&
                       screen.cursor_column < std::min(columns_, kColumns);
  if (in_view) painter_.MoveTo(out, screen.cursor_column, screen.cursor_row);
  const int want_visible = in_view && (screen.cursor_shape & console::kHiddenCursorBit) == 0;
  if (want_visible != cursor_visible_) {
    out += want_visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = want_visible;
  }
  return out;
}

std::string TerminalRenderer::Leave(const console::TextScreen& screen) {
  std::string out = Render(screen);
  // The prompt goes on the first row below everything shown: the cursor's row counts when
  // something stands left of the cursor.
  int below = screen.cursor_column > 0 ? screen.cursor_row + 1 : screen.cursor_row;
  for (int row = kRows - 1; row >= below; --row) {
    bool used = false;
    for (int column = 0; column < kColumns && !used; ++column) {
      const TextCell& c = screen.At(column, row);
      used = !IsBlankText(c) || (c.attribute & 0x70) != 0;
    }
    if (used) {
      below = row + 1;
      break;
    }
  }
  out += "\x1b[0m\x1b[?25h\x1b[";
  const int last_row = top_row_ + rows_;  // one past the terminal's last row, in model rows
  if (below < last_row) {
    AppendNumber(out, below - top_row_ + 1);
    out += ";1H";
  } else {
    AppendNumber(out, rows_);
    out += ";1H\r\n";
  }
  // Only blank rows are below: the shell gets them back in its own colours.
  out += "\x1b[J";
  painter_.Invalidate();
  cursor_visible_ = 1;
  return out;
}
