/*
 * Drives the console's read and write routines with scripted keys and checks the values returned,
 * the exit codes and the text left on the screen. Typed keys pass through a line editor that
 * echoes them; ReadInteger and ReadChar then take their part of the finished line, and Readln
 * drops what remains of it. A failed read ends the program, which ExitCodeOf turns into a number,
 * with -1 for a normal return. The keys, the screen and the unread rest of a line are shared
 * state, so the table tests call Fresh() before each case.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/TextIO.h"
#include "tests/fakes/ConsoleFixture.h"
#include "tests/fakes/FrameWatcher.h"

namespace {

class TextIOTest : public ConsoleTest {};

struct IntegerCase {
  const char* typed;
  int exit_code;  // -1: read a value
  std::int32_t value;
};

// Blanks in front are skipped, and the number must end at a blank or at the end of the line, so "7
// rest" gives 7 but "7x" fails. Decimal values must fit 32 signed bits. A $ starts a hexadecimal
// number of up to eight digits taken as a bit pattern, which makes $FFFFFFFF -1, while nine digits
// fail.
TEST_F(TextIOTest, IntegerReadTakesOneNumberOrFailsWith106) {
  const IntegerCase cases[] = {
      {"127\r", -1, 127},
      {"-129\r", -1, -129},
      {"70000\r", -1, 70000},
      {"  +42\r", -1, 42},
      {"\r\r 7\r", -1, 7},  // empty lines in front are passed over
      {"7 rest\r", -1, 7},
      {"2147483647\r", -1, 2147483647},
      {"-2147483648\r", -1, INT32_MIN},
      {"$10\r", -1, 16},
      {"-$10\r", -1, -16},
      {"$FFFFFFFF\r", -1, -1},
      {"$7fffffff\r", -1, INT32_MAX},
      {"007\r", -1, 7},
      {"7x\r", 106, 0},
      {"12a\r", 106, 0},
      {"0x10\r", 106, 0},
      {"-\r", 106, 0},
      {"+\r", 106, 0},
      {"$\r", 106, 0},
      {"$123456789\r", 106, 0},
      {"2147483648\r", 106, 0},
      {"-2147483649\r", 106, 0},
      {"99999999999999999999\r", 106, 0},
      {"--1\r", 106, 0},
      {"1-\r", 106, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Fresh();
    keys.Type(c.typed);
    std::int32_t value = 0;
    // The argument is the location printed with a runtime error: the high word before the colon,
    // the low word after it.
    const int code = ExitCodeOf([&] { value = ReadInteger(0x0001'0002); });
    EXPECT_EQ(code, c.exit_code);
    // After a failure the lambda never assigns, so the value has no meaning and is not compared.
    if (code == -1) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST_F(TextIOTest, MalformedNumberReportsItsLocationUnderTheAnswer) {
  Write(std::string_view("? "));
  keys.Type("7x\r");
  EXPECT_EQ(ExitCodeOf([] { ReadInteger(0x0000'01D3); }), 106);
  // Enter has already moved the cursor to row 2 when the number is rejected, so the message starts
  // on a line of its own and leaves the cursor at the start of row 3.
  EXPECT_EQ(ScreenText(), "? 7x\nRuntime error 106 at 0000:01D3.\n");
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(WhereX(), 1);
}

// ReadInteger stops behind the 7 and leaves the rest of the line unread. Without the first Readln,
// ReadChar would get the blank and not the s.
TEST_F(TextIOTest, ReadlnDropsTheRestOfTheNumberLine) {
  keys.Type("7 rest of it\rs\r");
  EXPECT_EQ(ReadInteger(0), 7);
  Readln();
  EXPECT_EQ(ReadChar(), 's');
  Readln();
  EXPECT_EQ(keys.Left(), 0u);
}

TEST_F(TextIOTest, AnAnswerTypedAheadIsShownOnceAndOneTypedKeyByKeyBeforeEachKey) {
  // A paste: every key is waiting already, so the screen is shown once, before the line is read.
  for (const bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "typed ahead" : "key by key");
    Fresh();
    int frames = 0;
    FrameWatcher watcher([&](int) { ++frames; });
    if (ahead) keys.TypeAhead();
    keys.Type(std::string(300, '1') + "\r");
    Write(std::string_view("? "));
    EXPECT_EQ(ExitCodeOf([] { ReadInteger(0); }), 106);
    // The line holds 126 characters at most: 78 beside the question and 48 on row 2, which puts
    // the error on row 3. The script has 301 keys, the 300 digits and Enter.
    EXPECT_EQ(Row(1), "? " + std::string(78, '1'));
    EXPECT_EQ(Row(3), "Runtime error 106 at 0000:0000.");
    EXPECT_EQ(frames, ahead ? 1 : 302);  // the question, then one before each key read
  }
}

struct CharCase {
  const char* typed;
  std::uint8_t expected;
  std::size_t left_after_readln;
};

// Unlike ReadInteger, ReadChar skips neither a blank nor an empty line. Typed UTF-8 becomes one
// byte of the code page, so a two-byte letter is still a single character.
TEST_F(TextIOTest, CharacterReadTakesTheFirstCharacterOfTheLine) {
  const CharCase cases[] = {
      {"12\r", '1', 0},
      {" 1\r", ' ', 0},
      {"s\r", 's', 0},
      {"ő\r", 0x8B, 0},      // code page 852
      {"\u20ac\r", '?', 0},  // not in the page
      // An empty line gives CR; the Readln after it takes one more line whole.
      {"\rignored\r", 13, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Fresh();
    keys.Type(c.typed);
    EXPECT_EQ(ReadChar(), c.expected);
    Readln();
    EXPECT_EQ(keys.Left(), c.left_after_readln);
  }
}

// The empty line is used up by ReadChar, so Readln asks for another. The script has none left, and
// the exception stands for a wait that would not end.
TEST_F(TextIOTest, EmptyKindAnswerWaitsForOneMoreLine) {
  keys.Type("\r");
  EXPECT_EQ(ReadChar(), 13);
  EXPECT_THROW(Readln(), ScriptExhausted);
}

// The line goes 12, 1, 13x, empty, 45, empty, 9. The third backspace on the empty line must
// neither fail nor move the cursor.
TEST_F(TextIOTest, LineEditorEchoesAndEditsOnTheScreen) {
  keys.Type("12");
  keys.Key(8);
  keys.Type("3x");
  keys.Key(27);  // rubs out the whole line
  keys.Type("45");
  keys.Extended(keyboard::kLeft);  // does nothing
  keys.Key(8);
  keys.Key(8);
  keys.Key(8);  // nothing left to rub out
  keys.Type("9\r");
  EXPECT_EQ(ReadInteger(0), 9);
  EXPECT_EQ(ScreenText(), "9\n");
  EXPECT_EQ(WhereY(), 2);
}

// The last four of the 130 digits are neither stored nor echoed, yet Enter still ends the full
// line. The 126 kept fill row 1 and 46 columns of row 2.
TEST_F(TextIOTest, LineEditorKeepsAt126Characters) {
  keys.Type(std::string(130, '1') + "\r");
  EXPECT_EQ(ReadChar(), '1');
  EXPECT_EQ(Row(1), std::string(80, '1'));
  EXPECT_EQ(Row(2), std::string(46, '1'));
}

TEST_F(TextIOTest, BreakWhileReadingShowsCaretCAndEndsWith255) {
  keys.Type("12");
  keys.Break();
  EXPECT_EQ(ExitCodeOf([] { ReadInteger(0); }), 255);
  EXPECT_EQ(ScreenText(), "12^C\n");
}

// Columns 79 and 80 take a and b. The c wraps past the last row, so the screen scrolls and the
// first two letters move up to row 24.
TEST_F(TextIOTest, WriteWrapsAndScrolls) {
  GotoXY(79, 25);
  Write(std::string_view("abc"));
  EXPECT_EQ(Row(24), std::string(78, ' ') + "ab");
  EXPECT_EQ(Row(25), "c");
  // The smallest value is written as a difference because 2147483648 does not fit an int.
  Write(std::int32_t{-2147483647 - 1});
  EXPECT_EQ(Row(25), "c-2147483648");
}

// The attribute byte holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink
// in bit 7. Background 13 is cut to 5, which with colour 14 gives 0x5E. Colour 19 is 3 plus blink
// and keeps the background: 0x80 + 0x50 + 0x03 is 0xD3.
TEST_F(TextIOTest, ConsoleAttributesAndPositions) {
  TextColor(14);
  TextBackground(5 + 8);  // only three background bits
  EXPECT_EQ(console::Text().attribute, 0x5E);
  TextColor(16 + 3);  // blink
  EXPECT_EQ(console::Text().attribute, 0xD3);
  GotoXY(81, 3);  // off the screen: ignored
  GotoXY(5, 26);
  GotoXY(0, 1);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  // Clearing fills the cells with the current attribute and not with a default one, as far as the
  // last cell of the screen.
  ClrScr();
  EXPECT_EQ(CellAt(80, 25).attribute, 0xD3);
}

}  // namespace
