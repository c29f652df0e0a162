#include "hosts/window-helper/WindowKeys.h"

#include <cstring>

#include "hosts/codec/KeyDecoder.h"

namespace {

// The ReadKey scan code of a key without a character, 0 when it is none of them.
std::uint8_t ScanCode(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP:
    case SDLK_KP_8:
      return keyboard::kUp;
    case SDLK_DOWN:
    case SDLK_KP_2:
      return keyboard::kDown;
    case SDLK_LEFT:
    case SDLK_KP_4:
      return keyboard::kLeft;
    case SDLK_RIGHT:
    case SDLK_KP_6:
      return keyboard::kRight;
    case SDLK_HOME:
    case SDLK_KP_7:
      return keyboard::kHome;
    case SDLK_END:
    case SDLK_KP_1:
      return keyboard::kEnd;
    case SDLK_PAGEUP:
    case SDLK_KP_9:
      return keyboard::kPageUp;
    case SDLK_PAGEDOWN:
    case SDLK_KP_3:
      return keyboard::kPageDown;
    case SDLK_INSERT:
    case SDLK_KP_0:
      return keyboard::kInsert;
    case SDLK_DELETE:
    case SDLK_KP_PERIOD:
      return keyboard::kDelete;
    default:
      break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    return static_cast<std::uint8_t>(keyboard::kF1 + (key - SDLK_F1));
  }
  return 0;
}

bool IsKeypad(SDL_Keycode key) { return key >= SDLK_KP_DIVIDE && key <= SDLK_KP_PERIOD; }

bool IsModifier(SDL_Scancode scan) {
  return (scan >= SDL_SCANCODE_LCTRL && scan <= SDL_SCANCODE_RGUI) || scan == SDL_SCANCODE_MODE ||
         scan == SDL_SCANCODE_CAPSLOCK || scan == SDL_SCANCODE_NUMLOCKCLEAR ||
         scan == SDL_SCANCODE_SCROLLLOCK;
}

void KeyDown(const SDL_KeyboardEvent& event, keyboard::KeyQueue& queue) {
  const SDL_Keycode key = event.keysym.sym;
  const Uint16 mod = event.keysym.mod;
  const bool ctrl = (mod & KMOD_CTRL) != 0 && (mod & (KMOD_ALT | KMOD_MODE)) == 0;
  if (ctrl && key >= SDLK_a && key <= SDLK_z) {
    if (key == SDLK_c) {
      queue.break_requested = true;
    } else {
      queue.PushKey(static_cast<std::uint8_t>(key - SDLK_a + 1));
    }
    return;
  }
  switch (key) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      queue.PushKey(keyboard::kEnter);
      return;
    case SDLK_ESCAPE:
      queue.PushKey(keyboard::kEscape);
      return;
    case SDLK_BACKSPACE:
      queue.PushKey(keyboard::kBackspace);
      return;
    case SDLK_TAB:
      queue.PushKey(9);
      return;
    default:
      break;
  }
  // With Num Lock on the keypad types digits, which come as text.
  const bool keypad_text = IsKeypad(key) && (mod & KMOD_NUM) != 0;
  if (!keypad_text) {
    if (const std::uint8_t scan = ScanCode(key); scan != 0) {
      queue.PushExtended(scan);
      return;
    }
  }
  // Keys with a character arrive again as text input; the rest of the keyboard is a key with no
  // code of its own (F11, Pause, ...), while modifiers and media keys alone are no key at all.
  const bool has_text =
      keypad_text || IsKeypad(key) || ((key & SDLK_SCANCODE_MASK) == 0 && key >= ' ');
  const SDL_Scancode scan = event.keysym.scancode;
  if (!has_text && !IsModifier(scan) && scan != SDL_SCANCODE_UNKNOWN && scan < SDL_SCANCODE_MUTE) {
    queue.PushExtended(keyboard::kUnlisted);
  }
}

// Typed text goes through the terminal's own decoder: UTF-8 to code page 852, '?' where the page
// has no character, so a letter means the same in the window and in the terminal.
void TextInput(const char* text, keyboard::KeyQueue& queue) {
  KeyDecoder decoder;
  decoder.Feed(text, queue);
  decoder.Timeout(queue);
}

}  // namespace

bool TranslateWindowEvent(const SDL_Event& event, keyboard::KeyQueue& queue) {
  switch (event.type) {
    case SDL_KEYDOWN:
      KeyDown(event.key, queue);
      return false;
    case SDL_TEXTINPUT:
      TextInput(event.text.text, queue);
      return false;
    case SDL_QUIT:
      queue.PushKey(keyboard::kEscape);
      return false;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          queue.PushKey(keyboard::kEscape);
          return false;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

namespace {

SDL_Keycode SdlKeycode(xkb_keysym_t sym) {
  switch (sym) {
    case XKB_KEY_Return:
      return SDLK_RETURN;
    case XKB_KEY_KP_Enter:
      return SDLK_KP_ENTER;
    case XKB_KEY_Escape:
      return SDLK_ESCAPE;
    case XKB_KEY_BackSpace:
      return SDLK_BACKSPACE;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
      return SDLK_TAB;
    case XKB_KEY_Up:
      return SDLK_UP;
    case XKB_KEY_Down:
      return SDLK_DOWN;
    case XKB_KEY_Left:
      return SDLK_LEFT;
    case XKB_KEY_Right:
      return SDLK_RIGHT;
    case XKB_KEY_Home:
      return SDLK_HOME;
    case XKB_KEY_End:
      return SDLK_END;
    case XKB_KEY_Prior:
      return SDLK_PAGEUP;
    case XKB_KEY_Next:
      return SDLK_PAGEDOWN;
    case XKB_KEY_Insert:
      return SDLK_INSERT;
    case XKB_KEY_Delete:
      return SDLK_DELETE;
    case XKB_KEY_KP_Up:
      return SDLK_KP_8;
    case XKB_KEY_KP_Down:
      return SDLK_KP_2;
    case XKB_KEY_KP_Left:
      return SDLK_KP_4;
    case XKB_KEY_KP_Right:
      return SDLK_KP_6;
    case XKB_KEY_KP_Home:
      return SDLK_KP_7;
    case XKB_KEY_KP_End:
      return SDLK_KP_1;
    case XKB_KEY_KP_Prior:
      return SDLK_KP_9;
    case XKB_KEY_KP_Next:
      return SDLK_KP_3;
    case XKB_KEY_KP_Begin:
      return SDLK_KP_5;
    case XKB_KEY_KP_Insert:
    case XKB_KEY_KP_0:
      return SDLK_KP_0;
    case XKB_KEY_KP_Delete:
    case XKB_KEY_KP_Decimal:
      return SDLK_KP_PERIOD;
    case XKB_KEY_KP_Add:
      return SDLK_KP_PLUS;
    case XKB_KEY_KP_Subtract:
      return SDLK_KP_MINUS;
    case XKB_KEY_KP_Multiply:
      return SDLK_KP_MULTIPLY;
    case XKB_KEY_KP_Divide:
      return SDLK_KP_DIVIDE;
    case XKB_KEY_Shift_L:
      return SDLK_LSHIFT;
    case XKB_KEY_Shift_R:
      return SDLK_RSHIFT;
    case XKB_KEY_Control_L:
      return SDLK_LCTRL;
    case XKB_KEY_Control_R:
      return SDLK_RCTRL;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Meta_L:
      return SDLK_LALT;
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_R:
      return SDLK_RALT;
    case XKB_KEY_Super_L:
      return SDLK_LGUI;
    case XKB_KEY_Super_R:
      return SDLK_RGUI;
    case XKB_KEY_ISO_Level3_Shift:
    case XKB_KEY_Mode_switch:
      return SDLK_MODE;
    case XKB_KEY_Caps_Lock:
      return SDLK_CAPSLOCK;
    case XKB_KEY_Num_Lock:
      return SDLK_NUMLOCKCLEAR;
    case XKB_KEY_Scroll_Lock:
      return SDLK_SCROLLLOCK;
    default:
      break;
  }
  if (sym >= XKB_KEY_KP_1 && sym <= XKB_KEY_KP_9) {
    return static_cast<SDL_Keycode>(SDLK_KP_1 + static_cast<int>(sym - XKB_KEY_KP_1));
  }
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12) {
    return static_cast<SDL_Keycode>(SDLK_F1 + static_cast<int>(sym - XKB_KEY_F1));
  }
  // Media and other special keys of the XF86 range are no key, as on X.
  if (sym >= 0x1008FF00 && sym <= 0x1008FFFF) return SDLK_VOLUMEUP;
  // Dead keys wait for the next key; the text of both comes as one.
  if (sym >= XKB_KEY_dead_grave && sym <= 0xFE8F) return SDLK_UNKNOWN;
  const std::uint32_t code = xkb_keysym_to_utf32(xkb_keysym_to_lower(sym));
  if (code >= ' ' && code != 0x7F) return static_cast<SDL_Keycode>(code);
  // Anything else on the keyboard (F13, Pause, Help, ...) is a key with no code of its own.
  return SDLK_F13;
}

}  // namespace

void TranslateWaylandKey(const WaylandKey& key, keyboard::KeyQueue& queue) {
  const SDL_Keycode sym = SdlKeycode(key.sym);
  if (sym != SDLK_UNKNOWN) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.sym = sym;
    down.key.keysym.mod = static_cast<Uint16>(
        (key.ctrl ? KMOD_LCTRL : 0) | (key.alt ? KMOD_LALT : 0) | (key.num_lock ? KMOD_NUM : 0));
    // What SDL's keyboard map gives: keys without a character carry their scan code in the key
    // code; for the rest any letter's stands in.
    down.key.keysym.scancode = (sym & SDLK_SCANCODE_MASK) != 0
                                   ? static_cast<SDL_Scancode>(sym & ~SDLK_SCANCODE_MASK)
                                   : SDL_SCANCODE_A;
    TranslateWindowEvent(down, queue);
  }
  const auto first = static_cast<unsigned char>(key.text[0]);
  if (!key.ctrl && first >= ' ' && first != 0x7F) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strncpy(text.text.text, key.text, sizeof text.text.text - 1);
    TranslateWindowEvent(text, queue);
  }
}
