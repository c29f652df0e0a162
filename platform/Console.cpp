#include "platform/Console.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Keyboard.h"
#include "platform/RunTime.h"

namespace console {
namespace {

TextScreen screen;
ConsoleView* view = nullptr;
void (*flush_hook)() = nullptr;

void ScrollUp() {
  std::copy(screen.cells.begin() + kColumns, screen.cells.end(), screen.cells.begin());
  std::fill(screen.cells.end() - kColumns, screen.cells.end(), Cell{' ', screen.attribute});
}

void LineFeed() {
  if (screen.cursor_row + 1 < kRows) {
    ++screen.cursor_row;
  } else {
    ScrollUp();
  }
}

}  // namespace

TextScreen& Screen() { return screen; }

void ResetScreen() { screen = TextScreen{}; }

void AttachView(ConsoleView* new_view) { view = new_view; }

void Flush() {
  if (flush_hook != nullptr) flush_hook();
  if (view != nullptr) view->Present(screen);
}

void SetFlushHook(void (*hook)()) { flush_hook = hook; }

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
      Bell();
      return;
    default:
      break;
  }
  screen.At(screen.cursor_column, screen.cursor_row) = Cell{byte, screen.attribute};
  if (++screen.cursor_column == kColumns) {
    screen.cursor_column = 0;
    LineFeed();
  }
}

void NewLine() {
  PutByte('\r');
  PutByte('\n');
}

// The screen has no bell of its own to ring; a terminal bell would be a control byte on the wire.
void Bell() {}

}  // namespace console

namespace {

// Ctrl-C while the console waits: shown as ^C on its own line, then the break exit code.
[[noreturn]] void Break() {
  keyboard::Queue().break_requested = false;
  console::PutByte('^');
  console::PutByte('C');
  console::NewLine();
  Halt(255);
}

}  // namespace

void ClrScr() {
  auto& s = console::Screen();
  s.cells.fill(console::Cell{' ', s.attribute});
  s.cursor_column = 0;
  s.cursor_row = 0;
}

void GotoXY(std::uint8_t column, std::uint8_t row) {
  if (column < 1 || column > console::kColumns || row < 1 || row > console::kRows) return;
  auto& s = console::Screen();
  s.cursor_column = static_cast<std::uint8_t>(column - 1);
  s.cursor_row = static_cast<std::uint8_t>(row - 1);
}

void TextColor(std::uint8_t color) {
  auto& s = console::Screen();
  const unsigned blink = color > 15 ? 0x80u : 0u;
  s.attribute = static_cast<std::uint8_t>((s.attribute & 0x70u) | (color & 0x0Fu) | blink);
}

void TextBackground(std::uint8_t color) {
  auto& s = console::Screen();
  s.attribute = static_cast<std::uint8_t>((s.attribute & 0x8Fu) | ((color & 0x07u) << 4));
}

std::uint8_t WhereX() { return static_cast<std::uint8_t>(console::Screen().cursor_column + 1); }
std::uint8_t WhereY() { return static_cast<std::uint8_t>(console::Screen().cursor_row + 1); }

std::uint8_t ReadKey() {
  auto& queue = keyboard::Queue();
  for (;;) {
    // Keys typed before Ctrl-C are taken first; the break comes where it was typed.
    if (!queue.codes.empty()) {
      const std::uint8_t code = queue.codes.front();
      queue.codes.pop_front();
      return code;
    }
    if (queue.break_requested) Break();
    if (!keyboard::HasSources()) throw std::logic_error("ReadKey with no keyboard attached");
    console::Flush();
    keyboard::PumpSources(-1);
  }
}

bool KeyPressed() {
  auto& queue = keyboard::Queue();
  if (!queue.codes.empty()) return true;
  if (queue.break_requested) Break();
  console::Flush();
  // A short sleep keeps the callers' busy polls off the processor.
  keyboard::PumpSources(10);
  if (queue.codes.empty() && queue.break_requested) Break();
  return !queue.codes.empty();
}
