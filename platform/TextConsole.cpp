/*
 * Changes one in-memory screen. Bytes enter through PutByte, which stores a cell in the current
 * attribute and steps the cursor, while LineFeed scrolls when the cursor is already on the last
 * row. The cursor is 0-based and stays inside the grid between calls, so cells are indexed without
 * a check. A view sees the result only at the next Flush.
 */
#include "platform/TextConsole.h"

#include <algorithm>

namespace console {

void TextConsole::ScrollUp() {
  // The ranges overlap, but copying towards the front reads each cell before it is overwritten.
  std::copy(screen_.cells.begin() + kColumns, screen_.cells.end(), screen_.cells.begin());
  std::fill(screen_.cells.end() - kColumns, screen_.cells.end(), TextCell{' ', screen_.attribute});
}

void TextConsole::LineFeed() {
  if (screen_.cursor_row + 1 < kRows) {
    ++screen_.cursor_row;
  } else {
    ScrollUp();
  }
}

void TextConsole::PutByte(std::uint8_t byte) {
  switch (byte) {
    case '\r':
      screen_.cursor_column = 0;
      return;
    case '\n':
      LineFeed();
      return;
    case 8:
      if (screen_.cursor_column > 0) --screen_.cursor_column;
      return;
    case 7:
      return;
    default:
      break;
  }
  screen_.At(screen_.cursor_column, screen_.cursor_row) = TextCell{byte, screen_.attribute};
  // The wrap comes at once, not with the next glyph: a byte put in the bottom-right cell already
  // scrolls the screen.
  if (++screen_.cursor_column == kColumns) {
    screen_.cursor_column = 0;
    LineFeed();
  }
}

void TextConsole::NewLine() {
  PutByte('\r');
  PutByte('\n');
}

void TextConsole::EraseBack() {
  // A typed line may have wrapped: rubbing out goes back over the row edge.
  if (screen_.cursor_column == 0 && screen_.cursor_row > 0) {
    screen_.cursor_column = kColumns - 1;
    --screen_.cursor_row;
    // Stored directly, because PutByte in the last column would wrap the cursor forward again.
    screen_.At(screen_.cursor_column, screen_.cursor_row) = TextCell{' ', screen_.attribute};
    return;
  }
  PutByte(8);
  PutByte(' ');
  PutByte(8);
}

void TextConsole::ClearWith(std::uint8_t attribute) {
  screen_.cells.fill(TextCell{' ', attribute});
  screen_.cursor_column = 0;
  screen_.cursor_row = 0;
}

void TextConsole::MoveCursor(std::uint8_t column, std::uint8_t row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  screen_.cursor_column = static_cast<std::uint8_t>(column - 1);
  screen_.cursor_row = static_cast<std::uint8_t>(row - 1);
}

void TextConsole::SetForeground(std::uint8_t color) {
  const unsigned blink = color > 15 ? 0x80u : 0u;
  // Only the background bits survive, so a colour up to 15 clears blink: 20 on 0x17 gives 0x10 |
  // 0x04 | 0x80 = 0x94.
  screen_.attribute =
      static_cast<std::uint8_t>((screen_.attribute & 0x70u) | (color & 0x0Fu) | blink);
}

void TextConsole::SetBackground(std::uint8_t color) {
  screen_.attribute =
      static_cast<std::uint8_t>((screen_.attribute & 0x8Fu) | ((color & 0x07u) << 4));
}

}  // namespace console
