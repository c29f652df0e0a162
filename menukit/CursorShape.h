#pragma once
// Hiding the text cursor while a menu is up, and giving back the shape it had before.

#include <cstdint>

// The shape in use before the cursor was hidden; 0 until the first HideCursor saves one.
extern std::uint16_t SavedCursorShape;

inline constexpr std::uint16_t kHiddenCursorShape = 0x2000;

// Saves the current shape unless the cursor is already hidden (shape 0x2000), then hides it.
void HideCursor();
// Sets the saved shape, every time, without looking at the current one.
void RestoreCursor();
