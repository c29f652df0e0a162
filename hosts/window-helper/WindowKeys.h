#pragma once
// Keys pressed in the window as the program's keys (helper side). Both window halves describe a
// key the same way, as their xkb keymap gives it, so a key means the same on X and on Wayland.
// Enter, Esc, Backspace, Tab, the cursor block and F1-F10 get their ReadKey codes, text goes
// through code page 852 ('?' where it has no character), Ctrl with a letter is its control code
// and Ctrl-C the break.

#include <xkbcommon/xkbcommon.h>

#include "platform/Keyboard.h"

// A key pressed, as the keyboard's keymap gives it.
struct WindowKey {
  xkb_keysym_t sym;  // at the current level (shift, Num Lock, the layout's group applied)
  const char* text;  // what it types, UTF-8; "" when none
  bool ctrl;
  bool alt;
};

// Adds what key means to queue.
void TranslateWindowKey(const WindowKey& key, keyboard::KeyQueue& queue);

// The key with XKB key code code pressed in state, translated.
void TranslateXkbKey(xkb_state* state, xkb_keycode_t code, keyboard::KeyQueue& queue);
