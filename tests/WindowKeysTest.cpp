#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Keyboard.h"
#include "hosts/window-helper/WindowKeys.h"

namespace {

// The translation of window events into keys, as the window helper does it; no display needed.
class WindowKeysTest : public ::testing::Test {
 protected:
  void Translate(const SDL_Event& event) {
    if (TranslateWindowEvent(event, queue)) ++redraws;
  }
  void KeyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    // Keys without a character carry their scan code in the key code; the keyboard map that
    // gives it for the others exists only with a display.
    event.key.keysym.scancode = (key & SDLK_SCANCODE_MASK) != 0
                                    ? static_cast<SDL_Scancode>(key & ~SDLK_SCANCODE_MASK)
                                    : SDL_SCANCODE_A;
    Translate(event);
  }
  void Text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    Translate(event);
  }
  void Window(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    Translate(event);
  }
  std::vector<int> Codes() {
    std::vector<int> codes(queue.codes.begin(), queue.codes.end());
    queue.codes.clear();
    return codes;
  }

  int redraws = 0;
  keyboard::KeyQueue queue;
};

struct KeyCase {
  const char* name;
  SDL_Keycode key;
  Uint16 mod;
  std::vector<int> codes;
};

TEST_F(WindowKeysTest, KeysWithoutCharactersGetTheirReadKeyCodes) {
  const KeyCase cases[] = {
      {"Enter", SDLK_RETURN, KMOD_NONE, {13}},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, {13}},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, {27}},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, {8}},
      {"Tab", SDLK_TAB, KMOD_NONE, {9}},
      {"Up", SDLK_UP, KMOD_NONE, {0, 72}},
      {"Down", SDLK_DOWN, KMOD_NONE, {0, 80}},
      {"Left", SDLK_LEFT, KMOD_NONE, {0, 75}},
      {"Right", SDLK_RIGHT, KMOD_NONE, {0, 77}},
      {"Home", SDLK_HOME, KMOD_NONE, {0, 71}},
      {"End", SDLK_END, KMOD_NONE, {0, 79}},
      {"PgUp", SDLK_PAGEUP, KMOD_NONE, {0, 73}},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
      {"Ins", SDLK_INSERT, KMOD_NONE, {0, 82}},
      {"Del", SDLK_DELETE, KMOD_NONE, {0, 83}},
      {"F1", SDLK_F1, KMOD_NONE, {0, 59}},
      {"F10", SDLK_F10, KMOD_NONE, {0, 68}},
      {"F11", SDLK_F11, KMOD_NONE, {0, keyboard::kUnlisted}},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, {0, 72}},
      {"keypad 8 with Num Lock: text follows", SDLK_KP_8, KMOD_NUM, {}},
      {"a letter: text follows", SDLK_a, KMOD_NONE, {}},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, {}},
      {"a volume key", SDLK_VOLUMEUP, KMOD_NONE, {}},
      {"Ctrl-A", SDLK_a, KMOD_LCTRL, {1}},
      {"Ctrl-Z", SDLK_z, KMOD_RCTRL, {26}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDown(c.key, c.mod);
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_FALSE(queue.break_requested);
  }
}

TEST_F(WindowKeysTest, TextArrivesInCodePage852) {
  Text("7");
  EXPECT_EQ(Codes(), (std::vector<int>{'7'}));
  Text("ő");
  EXPECT_EQ(Codes(), (std::vector<int>{0x8B}));
  Text("aé€");  // the euro sign is not in the page
  EXPECT_EQ(Codes(), (std::vector<int>{'a', 0x82, '?'}));
}

TEST_F(WindowKeysTest, CtrlCIsTheBreakAndClosingTheWindowIsAKey) {
  KeyDown(SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(Codes(), std::vector<int>{});
  EXPECT_TRUE(queue.break_requested);
  queue.break_requested = false;
  Window(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(Codes(), std::vector<int>{27});
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Translate(quit);
  EXPECT_EQ(Codes(), std::vector<int>{27});
}

TEST_F(WindowKeysTest, ExposedWindowIsDrawnAgainAndOtherEventsAreNoKeys) {
  Window(SDL_WINDOWEVENT_EXPOSED);
  Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  Window(SDL_WINDOWEVENT_ENTER);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  Translate(motion);
  EXPECT_EQ(Codes(), std::vector<int>{});
  EXPECT_EQ(redraws, 1);
  // A window manager that gives the window another size: the picture is fitted in again.
  Window(SDL_WINDOWEVENT_SIZE_CHANGED);
  EXPECT_EQ(redraws, 2);
}

struct WaylandCase {
  const char* name;
  xkb_keysym_t sym;
  const char* text;
  bool ctrl;
  bool num_lock;
  std::vector<int> codes;
};

// A key in a Wayland window means what the same key means in the X window.
TEST_F(WindowKeysTest, WaylandKeysMeanWhatTheyMeanOnX) {
  const WaylandCase cases[] = {
      {"Enter", XKB_KEY_Return, "\r", false, false, {13}},
      {"keypad Enter", XKB_KEY_KP_Enter, "\r", false, false, {13}},
      {"Esc", XKB_KEY_Escape, "\x1b", false, false, {27}},
      {"Backspace", XKB_KEY_BackSpace, "\b", false, false, {8}},
      {"Tab", XKB_KEY_Tab, "\t", false, false, {9}},
      {"Shift-Tab", XKB_KEY_ISO_Left_Tab, "", false, false, {9}},
      {"Up", XKB_KEY_Up, "", false, false, {0, 72}},
      {"PgDn", XKB_KEY_Next, "", false, false, {0, 81}},
      {"Del", XKB_KEY_Delete, "\x7f", false, false, {0, 83}},
      {"F1", XKB_KEY_F1, "", false, false, {0, 59}},
      {"F10", XKB_KEY_F10, "", false, false, {0, 68}},
      {"F11", XKB_KEY_F11, "", false, false, {0, keyboard::kUnlisted}},
      {"Pause", XKB_KEY_Pause, "", false, false, {0, keyboard::kUnlisted}},
      {"keypad 8 without Num Lock", XKB_KEY_KP_Up, "", false, false, {0, 72}},
      {"keypad 8 with Num Lock", XKB_KEY_KP_8, "8", false, true, {'8'}},
      {"keypad 0 with Num Lock", XKB_KEY_KP_0, "0", false, true, {'0'}},
      {"a letter", XKB_KEY_a, "a", false, false, {'a'}},
      {"a capital", XKB_KEY_A, "A", false, false, {'A'}},
      {"space", XKB_KEY_space, " ", false, false, {' '}},
      {"a Hungarian letter", XKB_KEY_odoubleacute, "ő", false, false, {0x8B}},
      {"a character the page lacks", XKB_KEY_EuroSign, "€", false, false, {'?'}},
      {"Shift alone", XKB_KEY_Shift_L, "", false, false, {}},
      {"Num Lock alone", XKB_KEY_Num_Lock, "", false, false, {}},
      {"a volume key", XKB_KEY_XF86AudioRaiseVolume, "", false, false, {}},
      {"a dead key", XKB_KEY_dead_acute, "", false, false, {}},
      {"Ctrl-A", XKB_KEY_a, "\x01", true, false, {1}},
      {"Ctrl-Z", XKB_KEY_z, "\x1a", true, false, {26}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TranslateWaylandKey(WaylandKey{c.sym, c.text, c.ctrl, false, c.num_lock}, queue);
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_FALSE(queue.break_requested);
  }
  TranslateWaylandKey(WaylandKey{XKB_KEY_c, "\x03", true, false, false}, queue);
  EXPECT_EQ(Codes(), std::vector<int>{});
  EXPECT_TRUE(queue.break_requested);
}

}  // namespace
