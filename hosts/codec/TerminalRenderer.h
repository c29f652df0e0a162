#pragma once
// Draws the text screen model onto an ANSI terminal through the cell painter: only the cells that
// look different are sent, the cursor is placed and shown as the model has it, and a terminal
// with fewer rows shows the rows that hold the cursor. Pure: it returns the bytes to send.

#include <string>

#include "hosts/codec/CellPainter.h"
#include "platform/Console.h"

class TerminalRenderer {
 public:
  TerminalRenderer();
  // The terminal's size in cells; a change makes the next frame a full redraw.
  void Resize(int columns, int rows);
  // Forget what the terminal shows, the cursor's visibility included (it was drawn over, or the
  // terminal was used by someone else meanwhile).
  void Invalidate();
  // The bytes that make the terminal show the screen.
  std::string Render(const console::TextScreen& screen);
  // The bytes that leave the terminal sane: colours reset, cursor shown, cursor on the line
  // below everything shown, so the shell's prompt comes after the last screen.
  std::string Leave(const console::TextScreen& screen);

  int TopRow() const { return top_row_; }
  // Glyphs in the terminal's own set (nullptr: UTF-8); the charset must outlive the renderer.
  void SetCharset(const Charset* charset) { painter_.SetCharset(charset); }
  // What the console's font lacks and how its colours go out (CellPainter).
  void SetFont(const FontCoverage* font) { painter_.SetFont(font); }
  void SetBrightAsBold(bool on) { painter_.SetBrightAsBold(on); }

 private:
  int ChooseTopRow(const console::TextScreen& screen) const;

  int columns_ = console::kColumns;
  int rows_ = console::kRows;
  int top_row_ = 0;
  terminal::CellPainter painter_;
  terminal::CellGrid cells_;  // the model as cells, kept to spare an allocation per frame
  int cursor_visible_ = -1;   // -1 when unknown
};
