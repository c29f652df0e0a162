#pragma once
// The 80 x 25 text screen as a model in memory, and the text console operations over it. All
// console behaviour lives here; a terminal is only a view of the model (ConsoleView).

#include <array>
#include <cstdint>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr std::uint8_t kStartAttribute = 0x07;  // light grey on black
inline constexpr std::uint16_t kStartCursorShape = 0x0607;
inline constexpr std::uint16_t kHiddenCursorBit = 0x2000;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = kStartAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct TextScreen {
  std::array<Cell, kColumns * kRows> cells{};
  std::uint8_t cursor_column = 0;  // 0-based
  std::uint8_t cursor_row = 0;     // 0-based
  std::uint8_t attribute = kStartAttribute;
  std::uint16_t cursor_shape = kStartCursorShape;

  Cell& At(int column, int row) { return cells[static_cast<std::size_t>(row * kColumns + column)]; }
  const Cell& At(int column, int row) const {
    return cells[static_cast<std::size_t>(row * kColumns + column)];
  }
};

// Something that shows the model: the terminal, or a test recorder.
class ConsoleView {
 public:
  virtual ~ConsoleView() = default;
  // Brings the view up to date with the screen.
  virtual void Present(const TextScreen& screen) = 0;
};

TextScreen& Screen();
// Puts the model back to its start-up state (tests start every case from here).
void ResetScreen();

void AttachView(ConsoleView* view);
// Shows what was written so far; called before every wait for input and at the end.
void Flush();
// Runs at every Flush before the view: the graphics screen shows its latest pixels there.
void SetFlushHook(void (*hook)());

// Writes one byte at the cursor: CR, LF, BS and BEL act, every other code is a glyph; the cursor
// wraps after column 80 and the screen scrolls up below the last row.
void PutByte(std::uint8_t byte);
void NewLine();  // to column 1 of the next row, scrolling at the bottom
void Bell();

}  // namespace console

void ClrScr();
void GotoXY(std::uint8_t column, std::uint8_t row);
void TextColor(std::uint8_t color);
void TextBackground(std::uint8_t color);
std::uint8_t WhereX();
std::uint8_t WhereY();

// Waits for a key; an extended key gives 0 and then its scan code at the next call.
std::uint8_t ReadKey();
// True while a key is waiting; does not take it. May sleep a few milliseconds when none is.
bool KeyPressed();
