#include "hosts/window-helper/WindowKeys.h"

#include "hosts/codec/KeyDecoder.h"

namespace {

// The ReadKey scan code of a key that types nothing, 0 when it is none of them. The keypad's
// keys come as their cursor keysyms when Num Lock is off (or Shift inverts it).
std::uint8_t ScanCode(xkb_keysym_t sym) {
  struct CursorKey {
    xkb_keysym_t sym, keypad_sym;
    std::uint8_t code;
  };
  static constexpr CursorKey kCursorKeys[] = {
      {XKB_KEY_Up, XKB_KEY_KP_Up, keyboard::kUp},
      {XKB_KEY_Down, XKB_KEY_KP_Down, keyboard::kDown},
      {XKB_KEY_Left, XKB_KEY_KP_Left, keyboard::kLeft},
      {XKB_KEY_Right, XKB_KEY_KP_Right, keyboard::kRight},
      {XKB_KEY_Home, XKB_KEY_KP_Home, keyboard::kHome},
      {XKB_KEY_End, XKB_KEY_KP_End, keyboard::kEnd},
      {XKB_KEY_Prior, XKB_KEY_KP_Prior, keyboard::kPageUp},
      {XKB_KEY_Next, XKB_KEY_KP_Next, keyboard::kPageDown},
      {XKB_KEY_Insert, XKB_KEY_KP_Insert, keyboard::kInsert},
      {XKB_KEY_Delete, XKB_KEY_KP_Delete, keyboard::kDelete},
  };
  for (const CursorKey& key : kCursorKeys) {
    if (sym == key.sym || sym == key.keypad_sym) return key.code;
  }
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F10) {
    return static_cast<std::uint8_t>(keyboard::kF1 + (sym - XKB_KEY_F1));
  }
  return 0;
}

// Keys that are no key by themselves: modifiers and locks, group and level switches, dead keys
// (their text comes with the next key), media and other special keys.
bool IsNoKey(xkb_keysym_t sym) {
  return sym == XKB_KEY_NoSymbol || (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
         (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Last_Group_Lock) ||
         (sym >= XKB_KEY_dead_grave && sym <= 0xFE8F) || sym == XKB_KEY_Mode_switch ||
         sym == XKB_KEY_Num_Lock || sym == XKB_KEY_Scroll_Lock || sym == XKB_KEY_KP_Begin ||
         (sym >= 0x1008FF00 && sym <= 0x1008FFFF);
}

// The character a key stands for, whatever else is held (Ctrl-A is 'a', keypad 8 is '8'); 0 when
// none.
std::uint32_t Character(xkb_keysym_t sym) {
  const std::uint32_t code = xkb_keysym_to_utf32(xkb_keysym_to_lower(sym));
  return code >= ' ' && code != 0x7F ? code : 0;
}

// Typed text goes through the terminal's own decoder: UTF-8 to code page 852, '?' where the page
// has no character, so a letter means the same in the window and in the terminal.
void TypeText(const char* text, keyboard::KeyQueue& queue) {
  KeyDecoder decoder;
  decoder.Feed(text, queue);
  decoder.Timeout(queue);
}

}  // namespace

void TranslateWindowKey(const WindowKey& key, keyboard::KeyQueue& queue) {
  const xkb_keysym_t sym = key.sym;
  const std::uint32_t character = Character(sym);
  if (key.ctrl && !key.alt && character >= 'a' && character <= 'z') {
    if (character == 'c') {
      queue.break_requested = true;
    } else {
      queue.PushKey(static_cast<std::uint8_t>(character - 'a' + 1));
    }
    return;
  }
  switch (sym) {
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
      queue.PushKey(keyboard::kEnter);
      return;
    case XKB_KEY_Escape:
      queue.PushKey(keyboard::kEscape);
      return;
    case XKB_KEY_BackSpace:
      queue.PushKey(keyboard::kBackspace);
      return;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
      queue.PushKey(9);
      return;
    default:
      break;
  }
  if (const std::uint8_t scan = ScanCode(sym); scan != 0) {
    queue.PushExtended(scan);
    return;
  }
  if (IsNoKey(sym)) return;
  if (character == 0) {
    // The rest of the keyboard (F11, Pause, Help, ...) is a key with no code of its own.
    queue.PushExtended(keyboard::kUnlisted);
    return;
  }
  const auto first = static_cast<unsigned char>(key.text[0]);
  if (!key.ctrl && first >= ' ' && first != 0x7F) TypeText(key.text, queue);
}

void TranslateXkbKey(xkb_state* state, xkb_keycode_t code, keyboard::KeyQueue& queue) {
  char text[64] = {};
  xkb_state_key_get_utf8(state, code, text, sizeof text);
  const auto active = [state](const char* modifier) {
    return xkb_state_mod_name_is_active(state, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  TranslateWindowKey(WindowKey{xkb_state_key_get_one_sym(state, code), text,
                               active(XKB_MOD_NAME_CTRL), active(XKB_MOD_NAME_ALT)},
                     queue);
}
