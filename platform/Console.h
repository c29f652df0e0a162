#pragma once
// The text console as the program and its hosts call it: each operation acts on the current
// machine's console (TextConsole.h holds the model and its rules).

#include <cstdint>

#include "platform/TextConsole.h"

namespace console {

// The screen as it is now, for views and tests to read.
const TextScreen& Text();
void AttachView(ConsoleView* view);
void Flush();
void PutByte(std::uint8_t byte);
void NewLine();
void EraseBack();
void ClearWith(std::uint8_t attribute);
std::uint16_t CursorShape();
void SetCursorShape(std::uint16_t shape);

}  // namespace console

void ClrScr();
void GotoXY(std::uint8_t column, std::uint8_t row);
void TextColor(std::uint8_t color);
void TextBackground(std::uint8_t color);
std::uint8_t WhereX();
std::uint8_t WhereY();
