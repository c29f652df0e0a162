#include "platform/Console.h"

#include <algorithm>

namespace console {
namespace {

TextScreen screen;
ConsoleView* view = nullptr;

void ScrollUp() {
  std::copy(screen.cells.begin() + kColumns, screen.cells.end(), screen.cells.begin());
  std::fill(screen.cells.end() - kColumns, screen.cells.end(), TextCell{' ', screen.attribute});
}

void LineFeed() {
  if (screen.cursor_row + 1 < kRows) {
    ++screen.cursor_row;
  } else {
    ScrollUp();
  }
}

}  // namespace

const TextScreen& Text() { return screen; }

void ResetScreen() {
  screen = TextScreen{};
  view = nullptr;
}

void AttachView(ConsoleView* new_view) { view = new_view; }

void Flush() {
  if (view != nullptr) view->Present(screen);
}

void PutByte(std::uint8_t byte) {
  switch (byte) {
    case '\r':
      screen.cursor_column = 0;
      return;
    case '\n':
      LineFeed();
      return;
    case 8:
      if (screen.cursor_column > 0) --screen.cursor_column;
      return;
    case 7:
      return;
    default:
      break;
  }
  screen.At(screen.cursor_column, screen.cursor_row) = TextCell{byte, screen.attribute};
  if (++screen.cursor_column == kColumns) {
    screen.cursor_column = 0;
    LineFeed();
  }
}

void NewLine() {
  PutByte('\r');
  PutByte('\n');
}

void EraseBack() {
  // A typed line may have wrapped: rubbing out goes back over the row edge.
  if (screen.cursor_column == 0 && screen.cursor_row > 0) {
    screen.cursor_column = kColumns - 1;
    --screen.cursor_row;
    screen.At(screen.cursor_column, screen.cursor_row) = TextCell{' ', screen.attribute};
    return;
  }
  PutByte(8);
  PutByte(' ');
  PutByte(8);
}

void ClearWith(std::uint8_t attribute) {
  screen.cells.fill(TextCell{' ', attribute});
  screen.cursor_column = 0;
  screen.cursor_row = 0;
}

std::uint16_t CursorShape() { return screen.cursor_shape; }

void SetCursorShape(std::uint16_t shape) { screen.cursor_shape = shape; }

}  // namespace console

void ClrScr() { console::ClearWith(console::Text().attribute); }

void GotoXY(std::uint8_t column, std::uint8_t row) {
  if (column < 1 || column > console::kColumns || row < 1 || row > console::kRows) return;
  auto& s = console::screen;
  s.cursor_column = static_cast<std::uint8_t>(column - 1);
  s.cursor_row = static_cast<std::uint8_t>(row - 1);
}

void TextColor(std::uint8_t color) {
  auto& s = console::screen;
  const unsigned blink = color > 15 ? 0x80u : 0u;
  s.attribute = static_cast<std::uint8_t>((s.attribute & 0x70u) | (color & 0x0Fu) | blink);
}

void TextBackground(std::uint8_t color) {
  auto& s = console::screen;
  s.attribute = static_cast<std::uint8_t>((s.attribute & 0x8Fu) | ((color & 0x07u) << 4));
}

std::uint8_t WhereX() { return static_cast<std::uint8_t>(console::screen.cursor_column + 1); }
std::uint8_t WhereY() { return static_cast<std::uint8_t>(console::screen.cursor_row + 1); }
