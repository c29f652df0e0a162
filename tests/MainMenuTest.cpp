/*
 * Plays scripted keys through MainMenu and the sequence that follows it, and checks which screens
 * the user saw, in which order, and in what state the console is left. A FrameWatcher calls back
 * while the menu runs; each callback turns the console into a short name, and a name is logged
 * only when it differs from the last. A case therefore compares its script with a short list of
 * names, the exit code and the number of keys left unread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flow/MainMenu.h"
#include "flow/ProgramDriver.h"
#include "menukit/CursorShape.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "tests/fakes/ConsoleFixture.h"
#include "tests/fakes/FrameWatcher.h"

namespace {

// Nine empty lines put the frame's top in row 10 and the three items in rows 11 to 13, the rows
// that ScreenName and the colour test look at.
const std::string kMenuScreen = std::string(9, '\n') +
                                "                             ┌─────┤Főmenü├──────┐\n"
                                "                             │ Függvényábrázolás │\n"
                                "                             │ Használat         │\n"
                                "                             │ Vége              │\n"
                                "                             └───────────────────┘\n";
// The text stands in row 12 and ends in column 44, so the cursor is expected at 45,12.
const std::string kGoodbyeScreen =
    std::string(11, '\n') + "                                    Viszlát!\n";

// Text attributes hold the background in the high digit and the foreground in the low one: 0x17 is
// light grey on blue, 0x1E yellow on blue, 0x5E yellow on magenta.
constexpr std::uint8_t kFrameAttr = 0x17, kItemAttr = 0x1E, kChosenAttr = 0x5E;

class MainMenuTest : public ConsoleTest {
 protected:
  void Fresh() override {
    // The old watcher goes before the console is reset, so that it sees nothing of the reset, and
    // the new one starts with an empty list.
    watcher.reset();
    ConsoleTest::Fresh();
    screens.clear();
    watcher.emplace([this](int) {
      const std::string name = ScreenName();
      if (screens.empty() || screens.back() != name) screens.push_back(name);
    });
  }
  void TearDown() override {
    // Removed while the console it watches still stands.
    watcher.reset();
    ConsoleTest::TearDown();
  }

  // The screens the user saw, each named once however many keys it waited for.
  std::vector<std::string> screens;
  // Declared after screens, which its callback writes to, so it is also destroyed first. It is
  // optional so that Fresh and single tests can replace it.
  std::optional<FrameWatcher> watcher;

  // Scripts add up: a second Press continues the first. The two forms take a braced list and a
  // stored vector.
  void Press(std::initializer_list<ScriptKey> script) { keys.Press(script); }
  void Press(const std::vector<ScriptKey>& script) { keys.Press(script); }

  // Gives a known screen a short name, with the cursor position for the goodbye and empty screens,
  // and an unknown screen its whole text. For the menu it lists each item whose first cell has the
  // chosen colour: row 12 gives "menu 2", and two highlighted rows would show as "menu 12" and
  // fail the comparison.
  std::string ScreenName() const {
    const std::string text = ScreenText();
    const std::string cursor = "@" + std::to_string(WhereX()) + "," + std::to_string(WhereY());
    if (text == kMenuScreen) {
      std::string chosen;
      for (int row = 11; row <= 13; ++row) {
        if (CellAt(31, row).attribute == kChosenAttr) chosen += std::to_string(row - 10);
      }
      return "menu " + chosen;
    }
    if (text == kGoodbyeScreen) return "goodbye" + cursor;
    if (text == "\n") return "empty" + cursor;
    return text;
  }

  void ExpectClearedLightGreyOnBlack() const {
    EXPECT_EQ(ScreenText(), "\n");
    for (const auto& cell : console::Text().cells) EXPECT_EQ(cell.attribute, 0x07);
    EXPECT_EQ(console::Text().attribute, 0x07);
  }
};

struct FlowCase {
  const char* name;
  std::vector<ScriptKey> keys;
  int exit_code;  // -1: MainMenu returned
  std::vector<std::string> screens;
};

// Keys a result screen reads and drops: letters, digits, Tab, Backspace, cursor and function keys.
const std::vector<ScriptKey> kIgnored = {'a',
                                         'H',
                                         '5',
                                         ' ',
                                         '\t',
                                         '\b',
                                         kUp,
                                         kDown,
                                         kEnd,
                                         {true, keyboard::kF1},
                                         {true, keyboard::kF1 + 9},
                                         {true, keyboard::kPageUp},
                                         {true, keyboard::kUnlisted}};

// Takes the first part by value and appends to that copy, so the shared kIgnored list can be used
// by several cases.
std::vector<ScriptKey> Then(std::vector<ScriptKey> first, const std::vector<ScriptKey>& middle,
                            const std::vector<ScriptKey>& last) {
  first.insert(first.end(), middle.begin(), middle.end());
  first.insert(first.end(), last.begin(), last.end());
  return first;
}

// In the fourth case Down and Enter open the usage screen, Enter returns to the menu with item 2
// still chosen, Enter opens usage again and Esc goes on. Coming back from the goodbye screen
// chooses item 1 instead.
TEST_F(MainMenuTest, EveryWayThroughTheMenu) {
  const FlowCase cases[] = {
      {"Enter on plotting goes on at once", {kEnter}, -1, {"menu 1"}},
      {"Esc, then Esc goes on", {kEsc, kEsc}, -1, {"menu 1", "goodbye@45,12"}},
      {"Esc, then Enter: the menu again with item 1",
       {kEsc, kEnter, kEnter},
       -1,
       {"menu 1", "goodbye@45,12", "menu 1"}},
      {"usage, then Enter: the menu again with usage chosen",
       {kDown, kEnter, kEnter, kEnter, kEsc},
       -1,
       {"menu 1", "menu 2", "empty@24,5", "menu 2", "empty@24,5"}},
      {"usage, then Esc goes on", {kDown, kEnter, kEsc}, -1, {"menu 1", "menu 2", "empty@24,5"}},
      {"end item from a later showing",
       {kDown, kEnter, kEnter, kDown, kEnter},
       0,
       {"menu 1", "menu 2", "empty@24,5", "menu 2", "menu 3"}},
      {"end item", {kEnd, kEnter}, 0, {"menu 1", "menu 3"}},
      {"letters, digits, arrows and function keys on the goodbye screen",
       Then({kEsc}, kIgnored, {kEsc}),
       -1,
       {"menu 1", "goodbye@45,12"}},
      {"... and on the usage screen",
       Then({kDown, kEnter}, kIgnored, {kEsc}),
       -1,
       {"menu 1", "menu 2", "empty@24,5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Press(c.keys);
    EXPECT_EQ(ExitCodeOf(MainMenu), c.exit_code);
    EXPECT_EQ(screens, c.screens);
    // Nothing left over proves that the ignored keys were really read on their screen and not
    // passed on to what follows.
    EXPECT_EQ(keys.Left(), 0u);
    ExpectClearedLightGreyOnBlack();
    EXPECT_EQ(console::Text().cursor_shape, 0x2000);
  }
}

// The x after Enter must stay in the buffer, where the next reader finds it.
TEST_F(MainMenuTest, PlottingGoesOnWithoutWaitingForAKey) {
  Press({kEnter, 'x'});
  MainMenu();
  EXPECT_EQ(keys.Left(), 1u);
}

TEST_F(MainMenuTest, EndItemEndsOnTheClearedScreenWithTheCursorHiddenAtColumn20Row5) {
  Press({kEnd, kEnter, 'x'});
  EXPECT_EQ(ExitCodeOf(MainMenu), 0);
  EXPECT_EQ(keys.Left(), 1u);
  ExpectClearedLightGreyOnBlack();
  EXPECT_EQ(WhereX(), 20);
  EXPECT_EQ(WhereY(), 5);
  EXPECT_EQ(console::Text().cursor_shape, 0x2000);
}

TEST_F(MainMenuTest, MenuIsLightGreyOnBlueWithYellowItemsAndTheChoiceOnMagenta) {
  std::vector<std::uint8_t> first_frame;
  // The fixture's watcher is replaced by one that copies the colours of the first frame only; by
  // the time MainMenu returns the screen has been cleared.
  watcher.reset();
  watcher.emplace([&](int) {
    if (!first_frame.empty()) return;
    for (const auto& cell : console::Text().cells) first_frame.push_back(cell.attribute);
  });
  Press({kEnter});
  MainMenu();
  // Stops here on a missing frame, since the loop below indexes first_frame by screen position.
  ASSERT_EQ(first_frame.size(), console::Text().cells.size());
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      SCOPED_TRACE(testing::Message() << "column " << column << " row " << row);
      // The areas are nested, so the later test wins: black outside, then the frame, then the
      // items inside it, with the first one chosen.
      std::uint8_t expected = 0x07;
      if (column >= 30 && column <= 50 && row >= 10 && row <= 14) expected = kFrameAttr;
      if (column >= 31 && column <= 49 && row >= 11 && row <= 13) {
        expected = row == 11 ? kChosenAttr : kItemAttr;
      }
      EXPECT_EQ(first_frame[static_cast<std::size_t>((row - 1) * console::kColumns + column - 1)],
                expected);
    }
  }
}

// Once the degree question is up, Enter and Esc belong to its line editor, not to the menu.
TEST_F(MainMenuTest, DriverShowsTheMenuOnceThenTheQuestions) {
  struct DriverCase {
    const char* name;
    std::initializer_list<ScriptKey> keys;
  };
  const DriverCase cases[] = {
      {"through plotting", {kEnter}},
      {"through the goodbye screen", {kEsc, kEsc}},
      {"through the usage screen", {kDown, kEnter, kEsc}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Press(c.keys);
    // The first Esc, Enter and Esc must leave the degree question standing; only 9 with Enter
    // answers it.
    Press({kEsc, kEnter, kEsc, '9', kEnter});
    EXPECT_EQ(ExitCodeOf(MainSequence), 0);
    const std::string question = "Hányadfokú a függvény?:\n";
    const std::string answered = question + "9\n";
    const auto asked = std::find(screens.begin(), screens.end(), question);
    ASSERT_NE(asked, screens.end());
    // Counted from the first question to the end, so a menu that came back after it would show up
    // as an extra screen.
    EXPECT_EQ(std::vector<std::string>(asked, screens.end()),
              (std::vector<std::string>{question, answered}));
    EXPECT_EQ(ScreenText(), answered);
  }
}

}  // namespace
