/*
 * Feeds key presses of a window to the translation and compares the codes that land in a
 * keyboard::KeyQueue. Two tests hand it ready-made key symbols with their text; the last one
 * starts from raw key codes and lets libxkbcommon choose the symbol from a Hungarian keymap and a
 * modifier state. The cases of a test share the fixture's queue, so its codes have to be taken out
 * after each case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hosts/window-helper/WindowKeys.h"
#include "platform/Keyboard.h"

namespace {

// The translation of window keys into the program's keys, as the window helper does it on X and
// on Wayland alike; no display needed.
class WindowKeysTest : public ::testing::Test {
 protected:
  // Takes the codes out of the queue as well as returning them, so the next case starts with none.
  // The break flag is left as it is.
  std::vector<int> Codes() {
    std::vector<int> codes(queue.codes.begin(), queue.codes.end());
    queue.codes.clear();
    return codes;
  }

  keyboard::KeyQueue queue;
};

// One press and the codes expected from it. A character gives one code, an extended key gives 0
// and then its scan code, and an empty list means that the press must leave nothing in the queue.
struct KeyCase {
  const char* name;
  xkb_keysym_t sym;
  const char* text;
  bool ctrl;
  std::vector<int> codes;
};

// Both the symbol and the text matter: Del carries the text 0x7F yet must become 0, 83, while
// keypad 8 gives 0, 72 or '8' depending on its symbol. Letters arrive as UTF-8 and leave as one
// byte, so ő becomes 0x8B, and the euro sign, which has no byte there, becomes '?'.
TEST_F(WindowKeysTest, KeysGetTheirReadKeyCodes) {
  const KeyCase cases[] = {
      {"Enter", XKB_KEY_Return, "\r", false, {13}},
      {"keypad Enter", XKB_KEY_KP_Enter, "\r", false, {13}},
      {"Esc", XKB_KEY_Escape, "\x1b", false, {27}},
      {"Backspace", XKB_KEY_BackSpace, "\b", false, {8}},
      {"Tab", XKB_KEY_Tab, "\t", false, {9}},
      {"Shift-Tab", XKB_KEY_ISO_Left_Tab, "", false, {9}},
      {"Up", XKB_KEY_Up, "", false, {0, 72}},
      {"Down", XKB_KEY_Down, "", false, {0, 80}},
      {"Left", XKB_KEY_Left, "", false, {0, 75}},
      {"Right", XKB_KEY_Right, "", false, {0, 77}},
      {"Home", XKB_KEY_Home, "", false, {0, 71}},
      {"End", XKB_KEY_End, "", false, {0, 79}},
      {"PgUp", XKB_KEY_Prior, "", false, {0, 73}},
      {"PgDn", XKB_KEY_Next, "", false, {0, 81}},
      {"Ins", XKB_KEY_Insert, "", false, {0, 82}},
      {"Del", XKB_KEY_Delete, "\x7f", false, {0, 83}},
      {"F1", XKB_KEY_F1, "", false, {0, 59}},
      {"F10", XKB_KEY_F10, "", false, {0, 68}},
      {"F11", XKB_KEY_F11, "", false, {0, keyboard::kUnlisted}},
      {"Pause", XKB_KEY_Pause, "", false, {0, keyboard::kUnlisted}},
      {"keypad 8 without Num Lock", XKB_KEY_KP_Up, "", false, {0, 72}},
      {"keypad Del without Num Lock", XKB_KEY_KP_Delete, "", false, {0, 83}},
      {"keypad 5 without Num Lock", XKB_KEY_KP_Begin, "", false, {}},
      {"keypad 8 with Num Lock", XKB_KEY_KP_8, "8", false, {'8'}},
      {"keypad 0 with Num Lock", XKB_KEY_KP_0, "0", false, {'0'}},
      {"keypad plus", XKB_KEY_KP_Add, "+", false, {'+'}},
      {"a letter", XKB_KEY_a, "a", false, {'a'}},
      {"a capital", XKB_KEY_A, "A", false, {'A'}},
      {"space", XKB_KEY_space, " ", false, {' '}},
      {"a Hungarian letter", XKB_KEY_odoubleacute, "ő", false, {0x8B}},
      {"another", XKB_KEY_eacute, "é", false, {0x82}},
      {"a character the page lacks", XKB_KEY_EuroSign, "€", false, {'?'}},
      {"Shift alone", XKB_KEY_Shift_L, "", false, {}},
      {"AltGr alone", XKB_KEY_ISO_Level3_Shift, "", false, {}},
      {"Num Lock alone", XKB_KEY_Num_Lock, "", false, {}},
      {"a volume key", XKB_KEY_XF86AudioRaiseVolume, "", false, {}},
      {"a dead key", XKB_KEY_dead_acute, "", false, {}},
      {"Ctrl-A", XKB_KEY_a, "\x01", true, {1}},
      {"Ctrl-Shift-Z", XKB_KEY_Z, "\x1a", true, {26}},
      {"Ctrl with a digit", XKB_KEY_1, "1", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TranslateWindowKey(WindowKey{c.sym, c.text, c.ctrl, false}, queue);
    EXPECT_EQ(Codes(), c.codes);
    // Codes() does not reset this flag, so a break raised by one case would show up in the cases
    // after it too.
    EXPECT_FALSE(queue.break_requested);
  }
}

// Unlike Ctrl-A, which is queued as code 1, Ctrl-C leaves no code behind and only raises the flag.
TEST_F(WindowKeysTest, CtrlCIsTheBreak) {
  TranslateWindowKey(WindowKey{XKB_KEY_c, "\x03", true, false}, queue);
  EXPECT_EQ(Codes(), std::vector<int>{});
  EXPECT_TRUE(queue.break_requested);
}

// Keys through a real keymap, as both window halves read them: the level a modifier or a lock
// selects decides what a key means.
TEST_F(WindowKeysTest, AKeymapsLevelsDecide) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  ASSERT_NE(context, nullptr);
  const xkb_rule_names names{"evdev", "pc105", "hu", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  // Without the layout data there is nothing to test, so the case is skipped, not failed. The
  // context is released first because GTEST_SKIP returns from the test.
  if (keymap == nullptr) {
    xkb_context_unref(context);
    GTEST_SKIP() << "no keyboard layouts installed (xkb-data)";
  }
  xkb_state* state = xkb_state_new(keymap);
  // Turns a modifier's name into its bit in this keymap: index 4 gives 1 << 4 = 16. The name must
  // be one the keymap knows.
  const auto mask = [&](const char* name) {
    return xkb_mod_mask_t{1} << xkb_keymap_mod_get_index(keymap, name);
  };
  // XKB key codes: the kernel's plus 8.
  constexpr xkb_keycode_t kKeypad8 = 72 + 8, kTab = 15 + 8, kA = 30 + 8, kLeftBrace = 26 + 8,
                          kDigit1 = 2 + 8;
  // Modifiers held down and modifiers locked on are kept apart, as xkb takes them: Shift and Ctrl
  // go into depressed, Num Lock and Caps Lock into locked.
  struct Press {
    const char* name;
    xkb_keycode_t code;
    xkb_mod_mask_t depressed, locked;
    std::vector<int> codes;
  };
  const Press presses[] = {
      {"keypad 8", kKeypad8, 0, 0, {0, 72}},
      {"keypad 8 with Num Lock", kKeypad8, 0, mask(XKB_MOD_NAME_NUM), {'8'}},
      {"Shift-Tab", kTab, mask(XKB_MOD_NAME_SHIFT), 0, {9}},
      {"the letter right of P: ő", kLeftBrace, 0, 0, {0x8B}},
      {"the same with Caps Lock: Ő", kLeftBrace, 0, mask(XKB_MOD_NAME_CAPS), {0x8A}},
      {"Shift-1: an apostrophe", kDigit1, mask(XKB_MOD_NAME_SHIFT), 0, {'\''}},
      {"Ctrl-A", kA, mask(XKB_MOD_NAME_CTRL), 0, {1}},
  };
  for (const auto& press : presses) {
    SCOPED_TRACE(press.name);
    // Sets the whole modifier state anew, so no Shift or lock carries over from the press before.
    // The zeros stand for latched modifiers and for the layout groups.
    xkb_state_update_mask(state, press.depressed, 0, press.locked, 0, 0, 0);
    TranslateXkbKey(state, press.code, queue);
    EXPECT_EQ(Codes(), press.codes);
  }
  xkb_state_unref(state);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
}

}  // namespace
