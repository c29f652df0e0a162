#include "platform/terminal/TerminalRenderer.h"

#include <algorithm>
#include <cstdio>

#include "platform/CodePage852.h"
#include "platform/terminal/AnsiColor.h"

namespace {

using console::kColumns;
using console::kRows;
using console::TextCell;

// Runs of blanks at least this long are erased (ECH) rather than written out.
constexpr int kEraseRun = 8;

void AppendNumber(std::string& out, int n) {
  char text[12];
  std::snprintf(text, sizeof text, "%d", n);
  out += text;
}

bool IsBlank(const TextCell& cell) { return cell.character == ' ' || cell.character == 0xFF; }

}  // namespace

std::string AttributeSgr(std::uint8_t attribute) {
  std::string out = "0;";
  if (attribute & 0x80) out += "5;";
  AppendNumber(out, ForegroundSgr(attribute & 0x0F));
  out += ';';
  AppendNumber(out, BackgroundSgr((attribute >> 4) & 0x07));
  return out;
}

void TerminalRenderer::Resize(int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  if (columns != columns_ || rows != rows_) valid_ = false;
  columns_ = columns;
  rows_ = rows;
}

void TerminalRenderer::Invalidate() { valid_ = false; }

int TerminalRenderer::ChooseTopRow(const console::TextScreen& screen) const {
  if (rows_ >= kRows) return 0;
  // Keep the current window while the cursor is inside it, else scroll just enough.
  int top = std::clamp(top_row_, 0, kRows - rows_);
  if (screen.cursor_row < top) top = screen.cursor_row;
  if (screen.cursor_row >= top + rows_) top = screen.cursor_row - rows_ + 1;
  return top;
}

void TerminalRenderer::MoveTo(std::string& out, int column, int row) {
  if (column == cursor_column_ && row == cursor_row_) return;
  out += "\x1b[";
  AppendNumber(out, row - top_row_ + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
  cursor_column_ = column;
  cursor_row_ = row;
}

void TerminalRenderer::SetAttribute(std::string& out, std::uint8_t attribute) {
  if (attribute == attribute_) return;
  out += "\x1b[";
  out += AttributeSgr(attribute);
  out += 'm';
  attribute_ = attribute;
}

std::string TerminalRenderer::Render(const console::TextScreen& screen) {
  std::string out;
  const int top = ChooseTopRow(screen);
  if (top != top_row_) valid_ = false;
  top_row_ = top;
  if (!valid_) {
    // Start from a cleared terminal; the cells below are then all sent as changed.
    out += "\x1b[0m\x1b[H\x1b[2J";
    attribute_ = -1;
    cursor_column_ = 0;
    cursor_row_ = top_row_;
    shown_.fill(TextCell{0, 0});  // matches no real cell
    valid_ = true;
  }
  const int visible_columns = std::min(columns_, kColumns);
  const int last_row = std::min(kRows, top_row_ + rows_);
  for (int row = top_row_; row < last_row; ++row) {
    int column = 0;
    while (column < visible_columns) {
      const TextCell& cell = screen.At(column, row);
      auto& shown = shown_[static_cast<std::size_t>(row * kColumns + column)];
      if (cell == shown) {
        ++column;
        continue;
      }
      // A run of changed blanks in one attribute is erased in one go.
      int run = 0;
      while (column + run < visible_columns) {
        const TextCell& c = screen.At(column + run, row);
        if (!IsBlank(c) || c.attribute != cell.attribute) break;
        ++run;
      }
      MoveTo(out, column, row);
      SetAttribute(out, cell.attribute);
      if (run >= kEraseRun) {
        out += "\x1b[";
        AppendNumber(out, run);
        out += 'X';
        for (int k = 0; k < run; ++k) {
          shown_[static_cast<std::size_t>(row * kColumns + column + k)] =
              screen.At(column + k, row);
        }
        column += run;
        cursor_column_ = -1;  // ECH leaves the cursor; make the next move explicit
        continue;
      }
      codepage852::AppendGlyph(out, cell.character);
      shown = cell;
      ++column;
      // After the terminal's last column the cursor position is in doubt (pending wrap).
      cursor_column_ = column < columns_ ? column : -1;
    }
  }
  // The cursor is hidden while cells are drawn, so it never flickers across the screen.
  if (!out.empty() && cursor_visible_ != 0) {
    out.insert(0, "\x1b[?25l");
    cursor_visible_ = 0;
  }
  // The cursor where the model has it, shown unless its shape is the hidden one.
  const bool in_view = screen.cursor_row >= top_row_ && screen.cursor_row < last_row &&
                       screen.cursor_column < visible_columns;
  if (in_view) MoveTo(out, screen.cursor_column, screen.cursor_row);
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
      used = !IsBlank(c) || (c.attribute & 0x70) != 0;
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
  valid_ = false;
  cursor_visible_ = 1;
  return out;
}
