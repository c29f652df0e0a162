/*
 * Runs DefineFunction on typed answers and checks its exit code, the screen and the global
 * FunctionDefinition it fills. The answers are queued first, since the call asks everything in one
 * go: the degree, then a coefficient and a kind for each power from the degree down to 0.
 * Afterwards the exit code tells a reached plot from an early end or a runtime error.
 */
#include <gtest/gtest.h>

#include "common/FunctionDefinition.h"
#include "flow/DefineFunction.h"
#include "platform/Console.h"
#include "platform/Graph.h"
#include "tests/fakes/ConsoleFixture.h"

namespace {

class DefineFunctionTest : public ConsoleTest {
 protected:
  // A fresh start has no display: where the plot would follow, the graphics error line shows
  // the questions are over and the program ends with 1.
};

constexpr int kPlotReached = 1;
constexpr const char* kNoGraphics = "BGI Error: Graphics not initialized (use InitGraph)\n";

constexpr const char* kKinds =
    "0. Nincs szögfüggvény\n"
    "1. Sinus\n"
    "2. Cosinus\n"
    "3. Tangens\n"
    "4. Cotangens\n";

// One term's lines; the empty line after the kind answer is left to the caller, since the
// screen dump drops empty rows at the bottom.
std::string Term(int index, const std::string& coefficient, const std::string& kind) {
  return "Mennyi az X a(z) " + std::to_string(index) + "-n együtthatója: " + coefficient + "\n\n" +
         kKinds + "\nVálassza ki a hozzárendelt szögfügvényt: " + kind + "\n";
}

TEST_F(DefineFunctionTest, DegreeOneAsksTwoTermsWithTheirKindLines) {
  // Degree 1, then coefficient 1 and kind 1 for power 1, then 0 and 0 for power 0.
  keys.Type("1\r1\r1\r0\r0\r");
  EXPECT_EQ(ExitCodeOf(DefineFunction), kPlotReached);
  EXPECT_EQ(ScreenText(), "Hányadfokú a függvény?: 1\n" + Term(1, "1", "1") + "\n" +
                              Term(0, "0", "0") + "\n" + kNoGraphics);
  EXPECT_EQ(FunctionDefinition.Degree, 1);
  // The index is the power, so the 1 typed first lands in slot 1; powers above the degree hold 0.
  EXPECT_EQ(FunctionDefinition.Coefficients, (std::array<std::int8_t, 4>{0, 1, 0, 0}));
  // Kinds are stored as characters: an answered '0' is 48, which differs from the 0 of a term
  // never asked.
  EXPECT_EQ(FunctionDefinition.TermKinds, (std::array<std::uint8_t, 4>{'0', '1', 0, 0}));
  // The trailing blank of "2. Cosinus " is written too.
  EXPECT_EQ(CellAt(11, 7).character, ' ');
}

TEST_F(DefineFunctionTest, DegreeThreeAsksFromTheTopPowerDown) {
  keys.Type(
      "3\r"
      "5\r0\r"
      "6\r1\r"
      "7\r2\r"
      "8\r3\r");
  EXPECT_EQ(ExitCodeOf(DefineFunction), kPlotReached);
  // The screen scrolled up; the last term ends just above the graphics error.
  EXPECT_TRUE(
      ScreenText().ends_with(Term(1, "7", "2") + "\n" + Term(0, "8", "3") + "\n" + kNoGraphics));
  EXPECT_EQ(FunctionDefinition.Coefficients, (std::array<std::int8_t, 4>{8, 7, 6, 5}));
  EXPECT_EQ(FunctionDefinition.TermKinds, (std::array<std::uint8_t, 4>{'3', '2', '1', '0'}));
}

struct DegreeCase {
  const char* typed;  // without the Enter
  std::int16_t degree;
  int terms_asked;  // -1: the program ends right after the answer
};

TEST_F(DefineFunctionTest, DegreeIsNarrowedTo16BitsAndAbove3Ends) {
  // 70000 - 65536 = 4464 is above 3 and ends the program, while 65539 narrows to 3 and asks four
  // terms. 32768 becomes -32768, which passes the upper limit but leaves no power to ask.
  const DegreeCase cases[] = {
      {"4", 4, -1},    {"70000", 4464, -1},  {"32767", 32767, -1}, {"65536", 0, 1},
      {"65539", 3, 4}, {"32768", -32768, 0}, {"-1", -1, 0},        {"0", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Fresh();
    keys.Type(std::string(c.typed) + "\r");
    // Enough for four terms, the most a degree of 3 can ask.
    for (int i = 0; i < 4; ++i) keys.Type("1\r1\r");
    const int code = ExitCodeOf(DefineFunction);
    EXPECT_EQ(FunctionDefinition.Degree, c.degree);
    if (c.terms_asked < 0) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(ScreenText(), std::string("Hányadfokú a függvény?: ") + c.typed + "\n");
    } else {
      EXPECT_EQ(code, kPlotReached);
      // A term takes four keys, two digits and two Enters, so degree 0 leaves 16 - 4 = 12 and a
      // negative degree all 16.
      EXPECT_EQ(keys.Left(), 4u * 4u - 4u * static_cast<unsigned>(c.terms_asked));
    }
  }
}

TEST_F(DefineFunctionTest, CoefficientsKeepTheirLowEightBits) {
  // 200 - 256 = -56, and $1FF is hexadecimal 511, whose low byte 0xFF reads as -1. A blank ends
  // the number, so the text after it is no error.
  const std::pair<const char*, std::int8_t> cases[] = {
      {"127", 127}, {"128", -128}, {"200", -56}, {"255", -1},
      {"256", 0},   {"-129", 127}, {"$1FF", -1}, {"7 rest", 7},
  };
  for (const auto& [typed, stored] : cases) {
    SCOPED_TRACE(typed);
    Fresh();
    keys.Type(std::string("0\r") + typed + "\r0\r");
    EXPECT_EQ(ExitCodeOf(DefineFunction), kPlotReached);
    EXPECT_EQ(FunctionDefinition.Coefficients[0], stored);
  }
}

TEST_F(DefineFunctionTest, KindAnswersAreStoredAsTyped) {
  // Only the first character counts and the rest of the line is used up. Enter alone stores its
  // own code 13, and the text up to the next Enter goes with the same answer.
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"12\r", '1'},
      {" 1\r", ' '},
      {"s\r", 's'},
      {"\rdropped\r", 13},
  };
  for (const auto& [typed, stored] : cases) {
    SCOPED_TRACE(typed);
    Fresh();
    keys.Type(std::string("0\r5\r") + typed);
    EXPECT_EQ(ExitCodeOf(DefineFunction), kPlotReached);
    EXPECT_EQ(FunctionDefinition.TermKinds[0], stored);
    EXPECT_EQ(keys.Left(), 0u);
  }
}

TEST_F(DefineFunctionTest, EnterAloneAtANumberQuestionKeepsWaiting) {
  keys.Type("\r\r2\r");
  // Two bare Enters answer nothing, the 2 becomes the degree, and the script runs dry at the first
  // coefficient.
  EXPECT_THROW(DefineFunction(), ScriptExhausted);
  EXPECT_EQ(ScreenText(), "Hányadfokú a függvény?:\n\n2\nMennyi az X a(z) 2-n együtthatója:\n");
}

TEST_F(DefineFunctionTest, MalformedNumbersEndWith106) {
  for (const char* typed : {"7x\r", "0\r7x\r"}) {
    SCOPED_TRACE(typed);
    Fresh();
    keys.Type(typed);
    EXPECT_EQ(ExitCodeOf(DefineFunction), 106);
    // The address tells which question failed: 00A6 for the degree, 01D3 for the coefficient.
    EXPECT_TRUE(ScreenText().ends_with(
        "7x\nRuntime error 106 at 0000:" + std::string(typed[1] == 'x' ? "00A6" : "01D3") + ".\n"));
  }
}

}  // namespace
