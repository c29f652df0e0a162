#pragma once
// Window events as the program's keys (helper side). Enter, Esc, Backspace, Tab, the cursor block
// and F1-F10 get their ReadKey codes, text goes through code page 852 ('?' where it has no
// character), Ctrl with a letter is its control code and Ctrl-C the break; closing the window
// counts as Esc.

#include <SDL.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/Keyboard.h"

// Adds what event means to queue; true when the picture has to be drawn again.
bool TranslateWindowEvent(const SDL_Event& event, keyboard::KeyQueue& queue);

// A key pressed in a Wayland window, as the keyboard's keymap gives it (the keysym at the current
// level, the text it types), turned into the events SDL gives on X and translated the same way.
struct WaylandKey {
  xkb_keysym_t sym;
  const char* text;  // UTF-8, "" when none
  bool ctrl;
  bool alt;
  bool num_lock;
};
void TranslateWaylandKey(const WaylandKey& key, keyboard::KeyQueue& queue);
