#pragma once
// The 80 x 25 text screen as a model in memory, and the text console's operations over it. Only
// these operations change the screen; a host's view (the terminal, a web page's terminal widget)
// is shown the model. One lives in each Machine.

#include <array>
#include <cstdint>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr std::uint8_t kStartAttribute = 0x07;  // light grey on black
inline constexpr std::uint16_t kStartCursorShape = 0x0607;
inline constexpr std::uint16_t kHiddenCursorBit = 0x2000;

// One character position: a code page 852 byte and its attribute (foreground, background, blink).
struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = kStartAttribute;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

struct TextScreen {
  std::array<TextCell, kColumns * kRows> cells{};
  std::uint8_t cursor_column = 0;  // 0-based
  std::uint8_t cursor_row = 0;     // 0-based
  std::uint8_t attribute = kStartAttribute;
  std::uint16_t cursor_shape = kStartCursorShape;

  TextCell& At(int column, int row) {
    return cells[static_cast<std::size_t>(row * kColumns + column)];
  }
  const TextCell& At(int column, int row) const {
    return cells[static_cast<std::size_t>(row * kColumns + column)];
  }
};

// Something that shows the model: the terminal, a web page, or a test recorder.
class ConsoleView {
 public:
  virtual ~ConsoleView() = default;
  // Brings the view up to date with the screen.
  virtual void Present(const TextScreen& screen) = 0;
};

class TextConsole {
 public:
  const TextScreen& Screen() const { return screen_; }

  // nullptr detaches the view.
  void AttachView(ConsoleView* view) { view_ = view; }
  // Shows the text screen in the view, if one is attached.
  void Flush() {
    if (view_ != nullptr) view_->Present(screen_);
  }

  // Writes one byte at the cursor: CR, LF and BS move the cursor, BEL does nothing (the screen
  // has no bell, and a terminal bell would be a control byte on the wire), every other code is a
  // glyph; the cursor wraps after column 80 and the screen scrolls up below the last row.
  void PutByte(std::uint8_t byte);
  void NewLine();  // to column 1 of the next row, scrolling at the bottom
  // The line editor's rub-out: one cell back, across a row edge, left blank in the attribute.
  void EraseBack();
  // Every cell blank in attribute, the cursor at the top-left; the current attribute stays.
  void ClearWith(std::uint8_t attribute);
  // 1-based; a position off the screen is ignored.
  void MoveCursor(std::uint8_t column, std::uint8_t row);
  void SetForeground(std::uint8_t color);  // above 15 also sets blink
  void SetBackground(std::uint8_t color);
  std::uint16_t CursorShape() const { return screen_.cursor_shape; }
  void SetCursorShape(std::uint16_t shape) { screen_.cursor_shape = shape; }

 private:
  void ScrollUp();
  void LineFeed();

  TextScreen screen_;
  ConsoleView* view_ = nullptr;
};

}  // namespace console
