#pragma once
// A column of items in a frame with a title, picked with the cursor keys: Up, Down, Home, End
// move the choice, Enter takes it, Esc gives 0.

#include <array>
#include <cstdint>

#include "platform/ShortString.h"

struct MenuColors {
  std::uint8_t ItemColor = 0;
  std::uint8_t ItemBackground = 0;
  std::uint8_t FrameColor = 0;
  std::uint8_t FrameBackground = 0;
  std::uint8_t ChosenColor = 0;
  std::uint8_t ChosenBackground = 0;
};

using MenuItem = ShortString<80>;
// Items 1 to 25; item i is Items[i - 1].
using MenuItems = std::array<MenuItem, 25>;

// Draws the frame with its top-left corner at column X, row Y in frame style Style (0 to 5) and
// items 1 to Count (0 to 25) inside it, then lets the user pick. Choice: on entry the item shown
// as chosen (0 means 1), on return the item picked with Enter, or 0 after Esc. The text cursor
// is hidden while the menu waits and restored before it returns; the picture stays on screen.
void FramedMenu(std::uint8_t X, std::uint8_t Y, std::uint8_t Style, MenuColors Colors,
                MenuItems Items, std::uint8_t Count, String Title, std::uint8_t& Choice);
