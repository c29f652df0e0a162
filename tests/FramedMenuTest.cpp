/*
 * Runs FramedMenu on scripted keys and checks the drawn frame, its colours, the returned choice
 * and the cursor. Run() copies a Menu into the fixed item table and hands back the choice the menu
 * leaves. Keys must be queued before the call, because the menu comes back only after Enter or
 * Esc. Tests that look at the screen while the menu waits hook in through a FrameWatcher, whose
 * callback runs before each key code is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menukit/CursorShape.h"
#include "menukit/FrameStyles.h"
#include "menukit/FramedMenu.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "tests/fakes/ConsoleFixture.h"
#include "tests/fakes/FrameWatcher.h"

namespace {

// The six values all differ, so a cell's attribute tells which part of the menu coloured it.
constexpr MenuColors kColors{.ItemColor = 2,
                             .ItemBackground = 3,
                             .FrameColor = 4,
                             .FrameBackground = 5,
                             .ChosenColor = 6,
                             .ChosenBackground = 7};
// Background in the high four bits, text colour in the low four: items 3 and 2 give 0x32.
constexpr std::uint8_t kItemAttr = 0x32, kFrameAttr = 0x54, kChosenAttr = 0x76;

String Text(std::string_view ascii) { return String(ascii); }

struct Menu {
  std::uint8_t x = 1;
  std::uint8_t y = 1;
  std::uint8_t style = 1;
  String title;
  std::vector<String> items;
  // Kept apart from items.size(), so that a case can pass items the menu must not draw.
  std::uint8_t count = 0;
};

class FramedMenuTest : public ConsoleTest {
 protected:
  void Press(std::initializer_list<ScriptKey> script) { keys.Press(script); }

  // The menu changes its choice argument in place; here that is the local copy, which is then
  // returned.
  std::uint8_t Run(const Menu& m, std::uint8_t choice) {
    MenuItems items{};
    // Slots past the given items stay empty. The list must fit in MenuItems, as nothing here
    // checks its length.
    for (std::size_t i = 0; i < m.items.size(); ++i) items[i] = m.items[i];
    FramedMenu(m.x, m.y, m.style, kColors, items, m.count, m.title, choice);
    return choice;
  }

  std::string Rows(int first, int last) const {
    std::string text;
    for (int row = first; row <= last; ++row) text += Row(row) + "\n";
    return text;
  }

  // Items whose rows show in the chosen colours.
  std::vector<int> ChosenRows(const Menu& m) const {
    std::vector<int> rows;
    for (int i = 1; i <= m.count; ++i) {
      // Item i stands i rows below the top line, and x + 1 is the first cell inside the left edge.
      // That cell is a blank, but it carries the colours of the whole row.
      if (CellAt(m.x + 1, m.y + i).attribute == kChosenAttr) rows.push_back(i);
    }
    return rows;
  }
};

// Takes a string, not a char, because a line-drawing character is several bytes long in UTF-8.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

struct GeometryCase {
  const char* name;
  Menu menu;
  int first_row;
  // May lie below the frame, to show that nothing was drawn there.
  int last_row;
  std::string expected;
};

TEST_F(FramedMenuTest, FrameTitleAndItemsStandWhereTheirLengthsPutThem) {
  const std::string digits = Repeat("0123456789", 8);
  // Width is the longest of title and items plus 2, the cells between the two edges. In the main
  // menu that is 17 + 2 = 19; the title with its brackets takes 8, and the remaining 11 split into
  // 5 on the left and 6 on the right. Lengths count bytes, so the Hungarian texts are in code page
  // 852, where each letter is one byte.
  const GeometryCase cases[] = {
      {"main menu: odd remainder puts the title half a column left",
       {30,
        10,
        1,
        Cp852("Főmenü"),
        {Cp852("Függvényábrázolás"), Cp852("Használat"), Cp852("Vége")},
        3},
       10,
       15,
       "                             ┌─────┤Főmenü├──────┐\n"
       "                             │ Függvényábrázolás │\n"
       "                             │ Használat         │\n"
       "                             │ Vége              │\n"
       "                             └───────────────────┘\n"
       "\n"},
      {"no items: the bottom line right under the top, items not read",
       {1, 1, 1, Text("Ab"), {Text("longer item")}, 0},
       1,
       3,
       "┌┤Ab├┐\n"
       "└────┘\n"
       "\n"},
      {"empty title: brackets side by side at X + Width / 2",
       {5, 2, 1, Text(""), {Text("abc"), Text("de")}, 2},
       2,
       5,
       "    ┌─┤├──┐\n"
       "    │ abc │\n"
       "    │ de  │\n"
       "    └─────┘\n"},
      {"title as long as the longest item fills the top line",
       {2, 1, 1, Text("Menu"), {Text("Menu"), Text("ab")}, 2},
       1,
       4,
       " ┌┤Menu├┐\n"
       " │ Menu │\n"
       " │ ab   │\n"
       " └──────┘\n"},
      // Width 79: the top and bottom lines lose their right corners after 80 characters and
      // wrap their last two; the right edge goes off the screen, so it lands at the cursor and
      // the item row, written whole, covers it and wraps its last character and blank.
      {"77-character item: only the top and bottom lines are cut",
       {3, 1, 1, Text("T"), {String(std::string(76, 'a') + "z")}, 1},
       1,
       5,
       "  ┌" + Repeat("─", 38) + "┤T├" + Repeat("─", 36) + "\n" + "──│ " + std::string(76, 'a') +
           "\n" + "z └" + Repeat("─", 77) + "\n" + "──\n" + "\n"},
      // Width 82 from the first 80 characters: the item row is 82 cells and wraps 3 blanks over
      // the start of the bottom line; a width from all 90 would wrap 13.
      {"title over 80 characters: only the first 80 count",
       {1, 1, 1, String(digits + "##########"), {Text("x")}, 1},
       1,
       4,
       "┌┤" + digits.substr(0, 78) + "\n" + "│ x\n" + "   " + Repeat("─", 77) + "\n" + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    keys.Key(13);
    Run(c.menu, 1);
    EXPECT_EQ(Rows(c.first_row, c.last_row), c.expected);
    // Only the tail of the overlong title contains '#', so finding one would mean that more than
    // 80 characters were drawn.
    EXPECT_EQ(ScreenText().find('#'), std::string::npos);
  }
}

TEST_F(FramedMenuTest, EveryStyleDrawsItsTenCodesInPlace) {
  // top-left, top edge, top-right, right edge, bottom-right, bottom edge, bottom-left, left edge,
  // left bracket, right bracket
  const std::uint8_t codes[6][10] = {
      {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
      {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3, 0xB4, 0xC3},
      {0xDC, 0xDB, 0xDC, 0xDB, 0xDF, 0xDB, 0xDF, 0xDB, 0xDD, 0xDE},
      {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA, 0xB5, 0xC6},
      {0xD5, 0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3, 0xB5, 0xC6},
      {0xD6, 0xC4, 0xB7, 0xBA, 0xBD, 0xC4, 0xD3, 0xBA, 0xB4, 0xC3},
  };
  // Empty title and a 2-character item at (2, 2): Width 4, brackets in columns 4 and 5.
  struct Place {
    int column, row;
  };
  // The first and last cell of each part, in the order of the codes above; a part of one cell is
  // listed twice. The right edge is at 2 + 4 + 1 = 7. The top edge is checked at columns 3 and 6,
  // because the brackets stand between them.
  const Place places[10][2] = {
      {{2, 2}, {2, 2}}, {{3, 2}, {6, 2}}, {{7, 2}, {7, 2}}, {{7, 3}, {7, 3}}, {{7, 4}, {7, 4}},
      {{3, 4}, {6, 4}}, {{2, 4}, {2, 4}}, {{2, 3}, {2, 3}}, {{4, 2}, {4, 2}}, {{5, 2}, {5, 2}}};
  for (std::uint8_t style = 0; style < 6; ++style) {
    SCOPED_TRACE(testing::Message() << "style " << int{style});
    Fresh();
    EXPECT_EQ(kFrameStyles[style].Length(), 10);
    keys.Key(13);
    Run({2, 2, style, Text(""), {Text("ab")}, 1}, 1);
    for (int part = 0; part < 10; ++part) {
      for (const Place& p : places[part]) {
        SCOPED_TRACE(testing::Message() << "part " << part + 1);
        EXPECT_EQ(CellAt(p.column, p.row).character, codes[style][part]);
      }
    }
  }
  // The loop checks single cells; this compares the whole picture once.
  Fresh();
  keys.Key(13);
  Run({2, 2, 1, Text(""), {Text("ab")}, 1}, 1);
  EXPECT_EQ(Rows(2, 4),
            " ┌─┤├─┐\n"
            " │ ab │\n"
            " └────┘\n");
}

TEST_F(FramedMenuTest, FrameItemAndChosenRowsTakeTheirColoursEdgeToEdge) {
  const Menu m{2, 2, 1, Text("Ti"), {Text("one"), Text("two"), Text("three")}, 3};  // Width 7
  keys.Key(13);
  Run(m, 2);
  // Covers the whole screen, so colour spilled outside the frame fails too.
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      SCOPED_TRACE(testing::Message() << "column " << column << " row " << row);
      std::uint8_t expected = console::kStartAttribute;
      // Width 7 puts the right edge at 2 + 7 + 1 = 10, and three items put the bottom line at row
      // 2 + 3 + 1 = 6.
      const bool inside = column >= 2 && column <= 10 && row >= 2 && row <= 6;
      if (inside) expected = kFrameAttr;
      if (inside && row >= 3 && row <= 5 && column >= 3 && column <= 9) {
        // Choice 2 is two rows below the top line, on row 4.
        expected = row == 4 ? kChosenAttr : kItemAttr;
      }
      EXPECT_EQ(CellAt(column, row).attribute, expected);
    }
  }
  // The last item row's colours stay current.
  EXPECT_EQ(console::Text().attribute, kItemAttr);
}

TEST_F(FramedMenuTest, WithNoItemsTheFrameColoursStayCurrent) {
  keys.Key(13);
  EXPECT_EQ(Run({1, 1, 1, Text("T"), {}, 0}, 0), 1);
  // No item row was drawn after the frame, so nothing replaced its colours.
  EXPECT_EQ(console::Text().attribute, kFrameAttr);
}

struct KeyCase {
  const char* name;
  std::uint8_t entry;
  std::uint8_t count;
  std::initializer_list<ScriptKey> keys;
  std::uint8_t choice;
  std::vector<int> shown;  // item rows in the chosen colours at the end
};

// Up turns 1 into Count and otherwise subtracts 1; Down turns Count into 1 and otherwise adds 1.
// Only these exact matches wrap, so a choice above Count walks on in a byte: 254, 255, 0, 1. A 0
// on entry becomes 1 before any key is read.
TEST_F(FramedMenuTest, KeysMoveTheChoiceInEightBits) {
  // The first field marks an extended key, which reaches the program as two codes.
  const ScriptKey kF1{true, keyboard::kF1}, kPageUp{true, keyboard::kPageUp},
      kLeft{true, keyboard::kLeft}, kDelete{true, keyboard::kDelete},
      kUnknown{true, keyboard::kUnlisted};
  // In the last case H, P, G and O have the same numbers as the scan codes of Up, Down, Home and
  // End, and extended 13 and 27 those of Enter and Esc. Only the extended flag tells them apart.
  const KeyCase cases[] = {
      {"Enter keeps the entry choice", 2, 3, {kEnter}, 2, {2}},
      {"0 on entry is taken as 1", 0, 3, {kEnter}, 1, {1}},
      {"Up from the first wraps to the last", 1, 3, {kUp, kEnter}, 3, {3}},
      {"Up from 0 on entry wraps too", 0, 3, {kUp, kEnter}, 3, {3}},
      {"Down from the last wraps to the first", 3, 3, {kDown, kEnter}, 1, {1}},
      {"Down and Up walk one row at a time", 1, 5, {kDown, kDown, kDown, kUp, kEnter}, 3, {3}},
      {"one item: Up stays", 1, 1, {kUp, kEnter}, 1, {1}},
      {"one item: Down stays", 1, 1, {kDown, kDown, kEnter}, 1, {1}},
      {"above Count: left alone, nothing shown", 7, 3, {kEnter}, 7, {}},
      {"above Count: Up lowers one at a time", 5, 3, {kUp, kEnter}, 4, {}},
      {"above Count: Up reaches Count", 5, 3, {kUp, kUp, kEnter}, 3, {3}},
      {"above Count: Down goes on to 255", 254, 3, {kDown, kEnter}, 255, {}},
      {"above Count: Down from 255 gives 0", 254, 3, {kDown, kDown, kEnter}, 0, {}},
      {"above Count: Down from 0 gives 1", 254, 3, {kDown, kDown, kDown, kEnter}, 1, {1}},
      {"Home goes to the first", 3, 5, {kHome, kEnter}, 1, {1}},
      {"End goes to the last", 1, 5, {kEnd, kEnter}, 5, {5}},
      {"Home from above Count", 200, 5, {kHome, kEnter}, 1, {1}},
      {"End from above Count", 200, 5, {kEnd, kEnter}, 5, {5}},
      {"Esc gives 0 and leaves the last chosen row shown", 1, 3, {kDown, kEsc}, 0, {2}},
      {"Esc at once", 0, 3, {kEsc}, 0, {1}},
      {"no items: Enter gives 1", 0, 0, {kEnter}, 1, {}},
      {"no items: Up gives Count", 0, 0, {kUp, kEnter}, 0, {}},
      {"no items: Down raises", 1, 0, {kDown, kEnter}, 2, {}},
      {"unlisted keys are dropped; plain codes of the scan codes are not moves",
       2,
       3,
       {{false, 'H'},
        {false, 'P'},
        {false, 'G'},
        {false, 'O'},
        {false, 'a'},
        {false, '5'},
        {false, ' '},
        {false, 9},
        {false, 8},
        kF1,
        kPageUp,
        kLeft,
        kDelete,
        kUnknown,
        {true, 13},
        {true, 27},
        kEnter},
       2,
       {2}},
  };
  const std::vector<String> items = {Text("i1"), Text("i2"), Text("i3"), Text("i4"), Text("i5")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Press(c.keys);
    const Menu m{1, 1, 1, Text("T"), items, c.count};
    EXPECT_EQ(Run(m, c.entry), c.choice);
    EXPECT_EQ(ChosenRows(m), c.shown);
    // A menu that ended before the last key would leave some unread.
    EXPECT_EQ(keys.Left(), 0u);
  }
}

// A mark put on the screen at one moment shows whether the menu drew over it afterwards.
TEST_F(FramedMenuTest, OnlyMovementKeysRedrawAndOnlyTheItemRows) {
  const Menu m{1, 1, 1, Text("T"), {Text("i1"), Text("i2")}, 2};
  struct RedrawCase {
    const char* name;
    std::initializer_list<ScriptKey> keys;
    int mark_at_frame;  // frames come before every key code read
    bool item_redrawn;
  };
  // Frames count from 1, and an extended key takes two. In the End case frame 3 comes after the
  // first End, so the mark shows that the second End redraws although the choice stays 2.
  const RedrawCase cases[] = {
      {"unlisted keys", {{false, 'x'}, {true, keyboard::kF1}, {false, 'H'}, kEnter}, 1, false},
      {"Down", {kDown, kEnter}, 1, true},
      {"End onto the same row", {kEnd, kEnd, kEnter}, 3, true},
      {"Esc", {kDown, kEsc}, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Press(c.keys);
    FrameWatcher watcher([&](int frame) {
      if (frame != c.mark_at_frame) return;
      // With the frame at column 1, the item text starts at column 3, after the edge and a blank.
      GotoXY(3, 2);
      console::PutByte('#');  // item row 1
      GotoXY(1, 2);
      console::PutByte('#');  // left edge
    });
    Run(m, 1);
    EXPECT_EQ(CellAt(3, 2).character == '#', !c.item_redrawn);
    // The edge mark survives in every case: moving redraws item rows but not the frame.
    EXPECT_EQ(CellAt(1, 2).character, '#');
  }
}

TEST_F(FramedMenuTest, CursorIsHiddenWhileTheMenuWaitsAndRestoredAfter) {
  console::SetCursorShape(0x0D0E);
  std::vector<std::uint16_t> shapes;
  FrameWatcher watcher([&](int) { shapes.push_back(console::Text().cursor_shape); });
  Press({kDown, kEsc});
  Run({1, 1, 1, Text("T"), {Text("a"), Text("b")}, 2}, 1);
  // Two codes for Down and one for Esc make three frames, all with the hidden shape.
  EXPECT_EQ(shapes, (std::vector<std::uint16_t>{0x2000, 0x2000, 0x2000}));
  EXPECT_EQ(console::Text().cursor_shape, 0x0D0E);
}

// Style and Count are the caller's to keep in range; outside it the menu must still not read
// past its tables: a wrong style draws blanks, items past 25 are empty.
TEST_F(FramedMenuTest, StyleAndCountOutOfRangeStayInsideTheTables) {
  keys.Key(13);
  MenuItems items{};
  for (auto& item : items) item = MenuItem(std::string_view("item"));
  std::uint8_t choice = 1;
  // Style 6 is the first past the six styles 0 to 5.
  EXPECT_EQ(ExitCodeOf([&] { FramedMenu(1, 1, 6, kColors, items, 30, Text("T"), choice); }), -1);
  EXPECT_EQ(choice, 1);
  Fresh();
  keys.Key(13);
  FramedMenu(1, 1, 200, kColors, items, 1, Text("T"), choice);
  // The frame is all blanks but still takes its place: Width is 4 + 2 = 6, and T lands in column 4
  // after the corner, one edge cell and the bracket.
  EXPECT_EQ(Rows(1, 3), "   T\n  item\n\n");
}

}  // namespace
