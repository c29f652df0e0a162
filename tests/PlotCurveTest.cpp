/*
 * Checks a curve from its formula to its pixels. A Definition is copied into the global
 * FunctionDefinition, EvaluateColumn turns it into a number for one column in ColumnValues, and
 * PlotCurve draws such numbers on an in-memory screen, whose pixels the tests then read. Reference
 * states each term's formula independently, and both the column evaluator and the curve kernels
 * are held to it. The definition, the column store, PowerValue and the chosen kernel are shared
 * state that outlives a test, so a test sets what it depends on and puts a changed kernel back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/FunctionDefinition.h"
#include "flow/DefineFunction.h"
#include "graphing/CurveKernel.h"
#include "graphing/PlotCurve.h"
#include "platform/Graph.h"
#include "platform/Keyboard.h"
#include "tests/fakes/GraphFixture.h"
#include "tests/fakes/MemoryDisplay.h"

namespace {

constexpr std::uint8_t kWhite = 15;

struct Definition {
  std::int16_t degree;
  std::array<std::int8_t, 4> coefficients;  // index k: x to the power k
  // Answers as character codes: '0' plain, '1' sine, '2' cosine, '3' tangent, '4' cotangent. Any
  // other code makes the term add nothing.
  std::array<std::uint8_t, 4> kinds;
};

void Define(const Definition& d) {
  FunctionDefinition.Degree = d.degree;
  FunctionDefinition.Coefficients = d.coefficients;
  FunctionDefinition.TermKinds = d.kinds;
}

// The evaluator leaves its result in the store, so it is read back from there. Columns count from
// the centre of the screen, so the subscript may be negative.
std::int32_t ValueAt(const Definition& d, std::int16_t column) {
  Define(d);
  EvaluateColumn(column);
  return ColumnValues[column];
}

class PlotCurveTest : public GraphScreenTest {
 protected:
  // Plots with a key waiting to close the graph; the exit code (-1: it returned).
  int Plot(const Definition& d) {
    Define(d);
    // The key has to be typed before the call, since PlotCurve waits for one before it closes the
    // graph and nothing could type it afterwards.
    keys.Type(" ");
    return ExitCodeOf(PlotCurve);
  }
  // The rows holding a curve pixel in one screen column of the picture shown.
  static std::vector<int> CurveRows(int x) {
    std::vector<int> rows;
    for (int y = 0; y < Shown().Height(); ++y) {
      if (Shown().At(x, y) == kWhite) rows.push_back(y);
    }
    return rows;
  }
};

struct EvaluationCase {
  const char* name;
  Definition definition;
  std::int16_t column;
  std::int32_t value;
};

TEST(EvaluateColumnTest, EveryKindScaleAndWidth) {
  // Angles are the product divided by 19, and a higher term's tangent or cotangent is scaled by 10
  // before rounding. For 19 the angle is 1: tan 1 = 1.557 gives 2 as the constant and 16 as a
  // higher term. Products wrap to 16 bits: 182 x 182 = 33124, less 65536, is -32412.
  const EvaluationCase cases[] = {
      {"constant tangent of 19", {0, {19}, {'3'}}, 0, 2},
      {"constant cotangent of 19", {0, {19}, {'4'}}, 0, 1},
      {"constant tangent of 30", {0, {30}, {'3'}}, 0, -123},
      {"constant sine of 100", {0, {100}, {'1'}}, 0, -17},
      {"constant cosine of 0", {0, {0}, {'2'}}, 0, 20},
      {"constant cotangent of 0", {0, {0}, {'4'}}, 0, 0},
      {"constant plain", {0, {-128}, {'0'}}, 400, -128},
      {"higher tangent of 19", {1, {0, 19}, {'0', '3'}}, 1, 16},
      {"higher cotangent of 19", {1, {0, 19}, {'0', '4'}}, 1, 6},
      {"higher cotangent of -19", {1, {0, 19}, {'0', '4'}}, -1, -6},
      {"higher tangent of 30", {1, {0, 30}, {'0', '3'}}, 1, -1227},
      {"higher cosine of 60", {1, {0, 1}, {'0', '2'}}, 60, -20},
      {"higher sine of 30", {1, {0, 30}, {'0', '1'}}, 1, 20},
      {"cosine term at column 0 adds 20", {1, {0, 5}, {'0', '2'}}, 0, 20},
      {"cotangent term at column 0 adds nothing", {1, {7, 5}, {'0', '4'}}, 0, 7},
      {"other terms at column 0 add 0", {3, {7, 5, 5, 5}, {'0', '1', '3', '0'}}, 0, 7},
      {"cosine of coefficient 0 adds 20 everywhere", {1, {0, 0}, {'0', '2'}}, 123, 20},
      {"x plus cosine of 0", {1, {0, 1}, {'2', '0'}}, 5, 25},
      {"x plus cosine of 0, left", {1, {0, 1}, {'2', '0'}}, -300, -280},
      {"terms add up", {2, {3, 2, 1}, {'0', '0', '0'}}, 10, 123},
      {"sine and cosine of 57", {2, {0, 57, 57}, {'0', '1', '2'}}, 1, 3 - 20},
      {"x squared wraps at 182", {2, {0, 0, 1}, {'0', '0', '0'}}, 182, -32412},
      {"x cubed at 32", {3, {0, 0, 0, 1}, {'0', '0', '0', '0'}}, 32, -32768},
      {"x cubed at 64", {3, {0, 0, 0, 1}, {'0', '0', '0', '0'}}, 64, 0},
      {"x cubed at -64", {3, {0, 0, 0, 1}, {'0', '0', '0', '0'}}, -64, 0},
      {"x cubed at 128", {3, {0, 0, 0, 1}, {'0', '0', '0', '0'}}, 128, 0},
      {"x cubed at -128", {3, {0, 0, 0, 1}, {'0', '0', '0', '0'}}, -128, 0},
      {"x cubed at 192", {3, {0, 0, 0, 1}, {'0', '0', '0', '0'}}, 192, 0},
      {"x cubed at -192", {3, {0, 0, 0, 1}, {'0', '0', '0', '0'}}, -192, 0},
      {"x cubed at 256", {3, {0, 0, 0, 1}, {'0', '0', '0', '0'}}, 256, 0},
      {"x cubed at -256", {3, {0, 0, 0, 1}, {'0', '0', '0', '0'}}, -256, 0},
      {"120 x wraps at 300", {1, {0, 120}, {'0', '0'}}, 300, -29536},
      {"cotangent adds nothing where the product wraps to 0",
       {3, {3, 0, 0, 1}, {'0', '0', '0', '4'}},
       64,
       3},
      {"three wrapped terms exceed 16 bits",
       {3, {-98, -103, -77, 1}, {'0', '0', '0', '0'}},
       -318,
       65636},
      {"unknown higher kind adds nothing", {1, {4, 9}, {'0', 's'}}, 10, 4},
      {"kind 5 adds nothing", {1, {4, 9}, {'0', '5'}}, 10, 4},
      {"constant of an empty kind answer is 0", {0, {50}, {13}}, 7, 0},
      {"constant never asked is 0", {0, {50}, {0}}, 7, 0},
      {"negative degree: constant only", {-1, {5, 9, 9, 9}, {'0', '0', '0', '0'}}, 77, 5},
      {"start-up record", {-32768, {0, 0, 0, 0}, {0, 0, 0, 0}}, 300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that a number left by the previous case cannot pass for this one's.
    ColumnValues = {};
    EXPECT_EQ(ValueAt(c.definition, c.column), c.value);
  }
}

struct PowerCase {
  std::int16_t base;
  std::int16_t exponent;
  std::int16_t power;
};

TEST(PowerTest, KeepsTheLow16BitsAfterEveryMultiplication) {
  // An exponent of 1 or less gives the base itself, not 1. For 300 cubed, 90000 wraps to 24464,
  // and 24464 x 300 = 7339200 has the low 16 bits 64704, which is -832 as a signed number.
  const PowerCase cases[] = {
      {3, -5, 3},      {3, 0, 3},        {3, 1, 3},      {3, 2, 9},
      {-3, 3, -27},    {182, 2, -32412}, {256, 2, 0},    {32, 3, -32768},
      {2, 15, -32768}, {2, 16, 0},       {-32768, 2, 0}, {300, 3, 64704 - 65536},
      {-1, 32767, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + "^" + std::to_string(c.exponent));
    PowerValue = c.base;
    Power(c.base, c.exponent);
    EXPECT_EQ(PowerValue, c.power);
  }
}

// The contributions written out plainly, with the library's rounding.
std::optional<std::int32_t> Reference(std::uint8_t kind, std::int32_t a, bool higher) {
  const double u = a / 19.0;
  const double factor = higher ? 10.0 : 1.0;
  switch (kind) {
    case '0':
      return a;
    case '1':
      return static_cast<std::int32_t>(std::round(std::sin(u) * 20.0));
    case '2':
      return static_cast<std::int32_t>(std::round(std::cos(u) * 20.0));
    case '3':
      // The two 20s would cancel on paper, but leaving them out changes the floating-point steps
      // and could move a quotient across a rounding boundary.
      return static_cast<std::int32_t>(
          std::round(std::sin(u) * 20.0 * factor / (std::cos(u) * 20.0)));
    case '4':
      // The sine is exactly 0 only for a = 0; there the term is left out, and callers read the
      // missing value as 0.
      if (std::sin(u) * 20.0 == 0.0) return std::nullopt;
      return static_cast<std::int32_t>(
          std::round(std::cos(u) * 20.0 * factor / (std::sin(u) * 20.0)));
    default:
      return std::nullopt;
  }
}

TEST(EvaluateColumnTest, EveryReachableTermMatchesThePlainFormulaWithinItsBound) {
  // Every coefficient, power and column gives a 16-bit product (65,208 of the 65,536 values
  // occur); for each of them and every kind, and for every constant, the contribution is the
  // plain formula's and lies well inside 32 bits. UBSan watches all of them.
  struct Witness {
    std::int16_t column = 0;
    std::int8_t coefficient = 0;
    std::int16_t power = 0;  // 0: the product never occurs
  };
  // One slot for each 16-bit product, with some column, coefficient and power that give it, so
  // each distinct product is evaluated once per kind rather than once per input.
  std::vector<Witness> witness(65536);
  for (std::int16_t k = 1; k <= 3; ++k) {
    for (int i = -900; i <= 900; ++i) {
      std::int32_t p = i;
      // The power wraps after each multiplication, as Power's results do; i runs over the columns
      // the store holds.
      for (int n = 1; n < k; ++n) p = static_cast<std::int16_t>(p * i);
      for (int c = -128; c <= 127; ++c) {
        // The product wraps to 16 bits and is then taken as unsigned for the index: -1 lands in
        // slot 65535. The first inputs found for a slot stay.
        auto& w = witness[static_cast<std::uint16_t>(static_cast<std::int16_t>(c * p))];
        if (w.power == 0) w = {static_cast<std::int16_t>(i), static_cast<std::int8_t>(c), k};
      }
    }
  }
  EXPECT_EQ(std::count_if(witness.begin(), witness.end(), [](const Witness& w) { return w.power; }),
            65208);
  const std::uint8_t kinds[] = {'0', '1', '2', '3', '4', 'x'};
  // In the order of kinds. A plain term reaches 32768 through -32768, whose absolute value is one
  // more than the largest signed 16-bit number.
  const std::int32_t higher_bound[] = {32768, 20, 20, 98'000, 332'000, 0};
  for (std::size_t kind = 0; kind < std::size(kinds); ++kind) {
    SCOPED_TRACE(kinds[kind]);
    std::int32_t largest = 0;
    int differences = 0;
    for (std::size_t product = 0; product < witness.size(); ++product) {
      const Witness& w = witness[product];
      if (w.power == 0) continue;
      // All other coefficients and kinds are 0, and kind 0 adds nothing, so the column's value is
      // this one term.
      Definition d{w.power, {}, {}};
      d.coefficients[static_cast<std::size_t>(w.power)] = w.coefficient;
      d.kinds[static_cast<std::size_t>(w.power)] = kinds[kind];
      const std::int32_t value = ValueAt(d, w.column);
      const auto t = static_cast<std::int16_t>(static_cast<std::uint16_t>(product));
      differences += value != Reference(kinds[kind], t, true).value_or(0);
      largest = std::max(largest, std::abs(value));
    }
    EXPECT_EQ(differences, 0);
    EXPECT_LE(largest, higher_bound[kind]);
    std::int32_t largest_constant = 0;
    for (int c = -128; c <= 127; ++c) {
      const Definition d{0, {static_cast<std::int8_t>(c)}, {kinds[kind]}};
      const std::int32_t value = ValueAt(d, 0);
      EXPECT_EQ(value, Reference(kinds[kind], c, false).value_or(0)) << c;
      largest_constant = std::max(largest_constant, std::abs(value));
    }
    EXPECT_LE(largest_constant, 128);
  }
}

// Every 16-bit argument, in order, as one run.
std::vector<std::int16_t> EveryArgument() {
  std::vector<std::int16_t> arguments(65536);
  for (int a = -32768; a <= 32767; ++a) {
    // Argument a sits at index a + 32768, so -32768 comes first.
    arguments[static_cast<std::size_t>(a + 32768)] = static_cast<std::int16_t>(a);
  }
  return arguments;
}

std::vector<std::int32_t> KernelRun(const CurveKernel& kernel, std::uint8_t kind, bool higher,
                                    const std::vector<std::int16_t>& arguments) {
  // Starts at 0, so a term the kernel leaves out, such as the cotangent of 0, reads as 0.
  std::vector<std::int32_t> values(arguments.size());
  kernel.add_angle_terms(kind, higher, arguments.data(), values.data(), values.size());
  return values;
}

TEST(CurveKernelTest, EveryVariantHereGivesThePlainFormulaForEvery16BitArgument) {
  // The plot hands the kernels whole runs of columns, so the vector lanes see every argument
  // here; the rounding's conversion is safe only because no result leaves these bounds.
  const auto arguments = EveryArgument();
  const std::uint8_t kinds[] = {'1', '2', '3', '4'};
  const std::int32_t bound[] = {20, 20, 98'000, 332'000};
  for (const auto& kernel : CurveKernels()) {
    // A kernel made for another processor could stop the test with an illegal instruction.
    if (!kernel.runs_here()) continue;
    SCOPED_TRACE(kernel.name);
    for (std::size_t kind = 0; kind < std::size(kinds); ++kind) {
      for (const bool higher : {true, false}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(kinds[kind])) + (higher ? " higher" : ""));
        const auto values = KernelRun(kernel, kinds[kind], higher, arguments);
        int differences = 0;
        std::int32_t largest = 0;
        for (std::size_t j = 0; j < values.size(); ++j) {
          differences += values[j] != Reference(kinds[kind], arguments[j], higher).value_or(0);
          largest = std::max(largest, std::abs(values[j]));
        }
        EXPECT_EQ(differences, 0);
        EXPECT_LE(largest, bound[kind]);
      }
    }
  }
}

TEST_F(PlotCurveTest, ConstantFiftyIsOneLineFromColumn1To628AndTheKeyStaysWaiting) {
  EXPECT_EQ(Plot({0, {50}, {'0'}}), -1);
  EXPECT_FALSE(graph::IsOpen());
  for (int x = 0; x < 640; ++x) {
    SCOPED_TRACE(x);
    // 50 above the centre row 239 is row 189. The last column is 628, 11 short of GetMaxX's 639.
    EXPECT_EQ(CurveRows(x), x >= 1 && x <= 628 ? std::vector<int>{189} : std::vector<int>{});
  }
  ASSERT_EQ(machine().keyboard.Queue().codes.size(), 1u);
  EXPECT_EQ(machine().keyboard.Queue().codes.front(), ' ');
  EXPECT_EQ(ScreenText(), "\n");
}

TEST_F(PlotCurveTest, TypicalSineRunCoversBothPasses) {
  EXPECT_EQ(Plot({1, {0, 1}, {'0', '1'}}), -1);
  // (screen column, row): rightward from the centre to 628, leftward down to 1.
  const std::pair<int, int> samples[] = {
      {319, 239}, {320, 238}, {349, 219}, {364, 225}, {419, 256}, {469, 219},
      {519, 257}, {569, 228}, {628, 250}, {318, 240}, {289, 259}, {274, 253},
      {219, 222}, {169, 259}, {119, 221}, {69, 250},  {1, 222},
  };
  // Screen column 349 is column 30: 20 x sin(30 / 19) rounds to 20, so row 239 - 20 = 219; its
  // mirror 289 lies at 259.
  for (const auto& [x, y] : samples) {
    SCOPED_TRACE(x);
    EXPECT_EQ(CurveRows(x), std::vector<int>{y});
  }
  EXPECT_EQ(ColumnsWithColor(Shown(), kWhite), 628);
  EXPECT_TRUE(CurveRows(0).empty());
  for (int x = 629; x < 640; ++x) EXPECT_TRUE(CurveRows(x).empty()) << x;
  // The curve swings 20 pixels to either side of the x axis.
  int top = 480, bottom = -1;
  for (int x = 1; x <= 628; ++x) {
    top = std::min(top, CurveRows(x).front());
    bottom = std::max(bottom, CurveRows(x).front());
  }
  EXPECT_EQ(top, 219);
  EXPECT_EQ(bottom, 259);
  // The axes stay where the curve does not cover them.
  EXPECT_EQ(Shown().At(0, 239), 3);
  EXPECT_EQ(Shown().At(639, 239), 3);
}

TEST_F(PlotCurveTest, ARowBeyond16BitsWrapsAndPointsOffTheScreenDrawNothing) {
  // 239 - 65636 has the low 16 bits of 139; x cubed goes far off the screen almost everywhere.
  EXPECT_EQ(Plot({3, {-98, -103, -77, 1}, {'0', '0', '0', '0'}}), -1);
  // The constant is -98 and -103 x -318 = 32754; the square 101124 wraps to -29948, which times
  // -77 wraps to 12236; the cube wraps to 20744. The sum 65636 needs more than 16 bits, as only
  // the terms wrap and not their total.
  EXPECT_EQ(ColumnValues[-318], 65636);
  EXPECT_EQ(CurveRows(1), std::vector<int>{139});
  const int drawn = ColumnsWithColor(Shown(), kWhite);
  EXPECT_LT(drawn, 628);
  EXPECT_GT(drawn, 0);
}

struct ScreenCase {
  int width, height;
  int first, last;  // screen columns that get a point; first > last: none
};

TEST_F(PlotCurveTest, PassesStopAtTheScreenLimitsAndAtTheStoreEdge) {
  // The last drawn column is GetMaxX - 11 on narrow screens: 21 gives 10, 22 gives 11. At 4000
  // wide the centre is 1999, and the store's 900 columns to either side give 1099 to 2899.
  const ScreenCase cases[] = {
      {22, 40, 1, 10},         // GetMaxX 21: the rightward pass draws nothing
      {23, 40, 1, 11},         // GetMaxX 22: the rightward pass draws the centre only
      {2, 40, 1, 0},           // GetMaxX 1: the leftward pass draws nothing either
      {1, 1, 1, 0},            // a single pixel
      {4000, 60, 1099, 2899},  // wider than the store: columns -900 to 900 only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Fresh();
    UseScreen(c.width, c.height);
    EXPECT_EQ(Plot({0, {0}, {'0'}}), -1);
    int first = c.width, last = -1, count = 0;
    for (int x = 0; x < c.width; ++x) {
      const auto rows = CurveRows(x);
      if (rows.empty()) continue;
      EXPECT_EQ(rows, std::vector<int>{(c.height - 1) / 2});
      first = std::min(first, x);
      last = std::max(last, x);
      ++count;
    }
    if (c.first > c.last) {
      EXPECT_EQ(count, 0);
    } else {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(last, c.last);
      // Together with the two ends this proves there is no gap.
      EXPECT_EQ(count, c.last - c.first + 1);
    }
  }
}

TEST_F(PlotCurveTest, VectorKernelsMatchTheScalarOneValueForValueAndPixelForPixel) {
  const CurveKernel& scalar = CurveKernels().front();
  // Kept because UseCurveKernel changes the choice beyond this test; the last line puts it back
  // for the tests that follow.
  const CurveKernel& chosen = ChosenCurveKernel();
  std::vector<const CurveKernel*> vectors;
  for (const auto& kernel : CurveKernels()) {
    if (kernel.lanes > 1 && kernel.runs_here()) vectors.push_back(&kernel);
  }
  // With nothing to compare, the loops below would pass without a check, so the test reports
  // itself as skipped.
  if (vectors.empty()) GTEST_SKIP() << "no vector kernel runs on this processor";
  const auto arguments = EveryArgument();
  // Every kind once as a constant and in each power, and an unknown kind among them.
  const Definition functions[] = {
      {3, {7, 5, 3, 2}, {'4', '3', '4', '3'}},
      {3, {-100, 1, -7, 1}, {'3', '4', '1', '2'}},
      {2, {19, 120, 1}, {'1', '2', 'x'}},
  };
  std::vector<std::vector<std::uint8_t>> pictures;
  for (const auto& f : functions) {
    Fresh();
    UseCurveKernel(scalar);
    Plot(f);
    pictures.push_back(Shown().Pixels());
  }
  for (const CurveKernel* kernel : vectors) {
    SCOPED_TRACE(kernel->name);
    for (const std::uint8_t kind :
         {std::uint8_t{'1'}, std::uint8_t{'2'}, std::uint8_t{'3'}, std::uint8_t{'4'}}) {
      for (const bool higher : {true, false}) {
        EXPECT_EQ(KernelRun(*kernel, kind, higher, arguments),
                  KernelRun(scalar, kind, higher, arguments))
            << kind << (higher ? " higher" : "");
      }
    }
    for (std::size_t n = 0; n < std::size(functions); ++n) {
      Fresh();
      UseCurveKernel(*kernel);
      Plot(functions[n]);
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole pixel arrays.
      EXPECT_TRUE(Shown().Pixels() == pictures[n]) << "function " << n;
    }
  }
  UseCurveKernel(chosen);
}

TEST_F(PlotCurveTest, TheQuestionsEndInThePlotAndTheClosingKeyStaysUnread) {
  // Degree 1, then coefficient 1 with kind 1 for x, then coefficient 0 with kind 0 for the
  // constant: the sine of x. The q has no Enter, as it is the key that closes the graph.
  keys.Type(
      "1\r"
      "1\r"
      "1\r"
      "0\r"
      "0\r"
      "q");
  EXPECT_EQ(ExitCodeOf(DefineFunction), -1);
  EXPECT_EQ(ColumnsWithColor(Shown(), kWhite), 628);
  EXPECT_EQ(Shown().At(349, 219), kWhite);
  EXPECT_EQ(ScreenText(), "\n");
  ASSERT_EQ(machine().keyboard.Queue().codes.size(), 1u);
  EXPECT_EQ(machine().keyboard.Queue().codes.front(), 'q');
}

TEST_F(PlotCurveTest, WithoutADisplayTheMessageStandsUnderTheLastAnswerAndTheExitCodeIs1) {
  StartOver({});  // no display
  keys.Type(
      "0\r"
      "50\r"
      "0\r");
  EXPECT_EQ(ExitCodeOf(DefineFunction), 1);
  // Looks for the row that holds the last answer; the limit ends the search when there is none. An
  // answer row below 24 keeps answer + 2 within the 25 rows.
  int answer = 1;
  while (answer < 25 && Row(answer) != "Válassza ki a hozzárendelt szögfügvényt: 0") ++answer;
  ASSERT_LT(answer, 24);
  EXPECT_EQ(Row(answer + 1), "");
  EXPECT_EQ(Row(answer + 2), "BGI Error: Graphics not initialized (use InitGraph)");
  // First and last find agree, so the message appears once.
  EXPECT_EQ(ScreenText().find("BGI"), ScreenText().rfind("BGI"));
  EXPECT_EQ(WhereY(), answer + 3);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(MemoryDisplayShown().presents, 0);
}

}  // namespace
