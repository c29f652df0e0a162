#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Keyboard.h"
#include "platform/window/WindowDisplay.h"

namespace {

// SDL's event queue without any display: the translation of window events into keys.
class WindowKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }

  static void KeyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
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
    SDL_PushEvent(&event);
  }
  static void Text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
  }
  static void Window(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    SDL_PushEvent(&event);
  }
  std::vector<int> Codes() {
    keys.Pump(queue, 0);
    std::vector<int> codes(queue.codes.begin(), queue.codes.end());
    queue.codes.clear();
    return codes;
  }

  int redraws = 0;
  WindowKeys keys{[this] { ++redraws; }};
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
  SDL_PushEvent(&quit);
  EXPECT_EQ(Codes(), std::vector<int>{27});
}

TEST_F(WindowKeysTest, ExposedWindowIsDrawnAgainAndOtherEventsAreNoKeys) {
  Window(SDL_WINDOWEVENT_EXPOSED);
  Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  Window(SDL_WINDOWEVENT_ENTER);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  SDL_PushEvent(&motion);
  EXPECT_EQ(Codes(), std::vector<int>{});
  EXPECT_EQ(redraws, 1);
}

TEST_F(WindowKeysTest, AWaitEndsAtItsTimeoutOrAtTheFirstKey) {
  const Uint64 start = SDL_GetTicks64();
  keys.Pump(queue, 30);
  const Uint64 waited = SDL_GetTicks64() - start;
  EXPECT_GE(waited, 25u);
  EXPECT_LT(waited, 500u);
  Text("x");
  keys.Pump(queue, -1);
  EXPECT_EQ(queue.codes.size(), 1u);
}

}  // namespace
