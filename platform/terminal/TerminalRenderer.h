#pragma once
// Draws the text screen model onto an ANSI terminal, sending only the cells that changed since
// the last frame. Pure: it returns the bytes to send and keeps what the terminal shows.

#include <array>
#include <cstdint>
#include <string>

#include "platform/Console.h"

class TerminalRenderer {
 public:
  // The terminal's size in cells; a change makes the next frame a full redraw.
  void Resize(int columns, int rows);
  // Forget what the terminal shows (it was drawn over, or is new).
  void Invalidate();
  // The bytes that make the terminal show the screen.
  std::string Render(const console::TextScreen& screen);
  // The bytes that leave the terminal sane: colours reset, cursor shown, cursor on the line
  // below everything shown, so the shell's prompt comes after the last screen.
  std::string Leave(const console::TextScreen& screen);

  int TopRow() const { return top_row_; }

 private:
  void MoveTo(std::string& out, int column, int row);  // model coordinates
  void SetAttribute(std::string& out, std::uint8_t attribute);
  int ChooseTopRow(const console::TextScreen& screen) const;

  int columns_ = console::kColumns;
  int rows_ = console::kRows;
  int top_row_ = 0;
  bool valid_ = false;
  std::array<console::TextCell, console::kColumns * console::kRows> shown_{};
  int cursor_column_ = -1;  // where the terminal's cursor is, -1 when unknown
  int cursor_row_ = -1;
  int attribute_ = -1;
  int cursor_visible_ = -1;
};

// The SGR parameters of a text attribute, e.g. "0;93;44" (the ANSI colour of each PC colour).
std::string AttributeSgr(std::uint8_t attribute);
