#pragma once
// Just enough of a terminal to replay what the renderer and the cell painter send: cursor moves,
// SGR colours and blink, erase, cursor visibility, UTF-8 glyphs, line ends, and the pending wrap
// after the last column. Anything else, and any scroll, is a test failure: so a test checks what
// the user would see, not which bytes were chosen.

#include <string>
#include <string_view>
#include <vector>

class FakeTerminal {
 public:
  struct Shown {
    char32_t glyph = U' ';
    int fg = -1;  // ANSI colour, -1 the terminal's default
    int bg = -1;
    bool blink = false;
  };

  FakeTerminal(int columns, int rows);

  void Feed(std::string_view bytes);
  // SGR as the Linux console has it: 90-97 set bold as well as the colour, 1 and 22 set and clear
  // bold, bold brightens 30-37 until cleared, and 100-107 give the dark backgrounds.
  void ActAsLinuxConsole() { linux_console_ = true; }

  const Shown& At(int column, int row) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  // Row as UTF-8 with trailing blanks removed.
  std::string Row(int row) const;
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  bool CursorVisible() const { return cursor_visible_; }
  // The colours the next glyph would get.
  int CurrentFg() const { return fg_; }
  int CurrentBg() const { return bg_; }

 private:
  void Print(char32_t glyph);
  std::size_t Escape(std::string_view bytes, std::size_t i);

  int columns_;
  int rows_;
  std::vector<Shown> cells_;
  int column_ = 0;
  int row_ = 0;
  bool wrap_pending_ = false;
  int fg_ = -1;
  int bg_ = -1;
  bool blink_ = false;
  bool cursor_visible_ = true;
  bool linux_console_ = false;
  bool bold_ = false;
  int base_fg_ = -1;  // the Linux console's colour before bold
};
