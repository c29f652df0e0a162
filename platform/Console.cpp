/*
 * Forwards each free console call to the console of whichever machine is current, keeping no state
 * here, so callers need no machine of their own.
 */
#include "platform/Console.h"

#include "platform/Machine.h"

namespace console {
namespace {

// Looked up anew at each call; a reference kept across a change of machine would still act on the
// old one's console.
TextConsole& Current() { return CurrentMachine().console; }

}  // namespace

const TextScreen& Text() { return Current().Screen(); }
void AttachView(ConsoleView* view) { Current().AttachView(view); }
void Flush() { Current().Flush(); }
void PutByte(std::uint8_t byte) { Current().PutByte(byte); }
void NewLine() { Current().NewLine(); }
void EraseBack() { Current().EraseBack(); }
void ClearWith(std::uint8_t attribute) { Current().ClearWith(attribute); }
std::uint16_t CursorShape() { return Current().CursorShape(); }
void SetCursorShape(std::uint16_t shape) { Current().SetCursorShape(shape); }

}  // namespace console

// Clears with the attribute the screen holds at this moment.
void ClrScr() { console::ClearWith(console::Text().attribute); }
void GotoXY(std::uint8_t column, std::uint8_t row) {
  CurrentMachine().console.MoveCursor(column, row);
}
void TextColor(std::uint8_t color) { CurrentMachine().console.SetForeground(color); }
void TextBackground(std::uint8_t color) { CurrentMachine().console.SetBackground(color); }
// The stored column counts from 0 and the result from 1: cursor_column 0 gives 1, 79 gives 80.
std::uint8_t WhereX() { return static_cast<std::uint8_t>(console::Text().cursor_column + 1); }
std::uint8_t WhereY() { return static_cast<std::uint8_t>(console::Text().cursor_row + 1); }
