#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphing/Axes.h"
#include "platform/Graph.h"
#include "platform/ReadKey.h"
#include "tests/fakes/GraphFixture.h"
#include "tests/fakes/MemoryDisplay.h"

namespace {

constexpr std::uint8_t kCyan = 3;

class AxesTest : public GraphScreenTest {
 protected:
  static bool Cyan(int x, int y) { return Drawn().Contains(x, y) && Drawn().At(x, y) == kCyan; }
  // Columns where a mark crosses the x axis (rows cy - 1 and cy + 1 both drawn).
  static std::vector<int> MarksAcrossX(int cy) {
    std::vector<int> columns;
    for (int x = 0; x < Drawn().Width(); ++x) {
      if (Cyan(x, cy - 1) && Cyan(x, cy + 1)) columns.push_back(x);
    }
    return columns;
  }
  static std::vector<int> MarksAcrossY(int cx) {
    std::vector<int> rows;
    for (int y = 0; y < Drawn().Height(); ++y) {
      if (Cyan(cx - 1, y) && Cyan(cx + 1, y)) rows.push_back(y);
    }
    return rows;
  }
  static std::vector<int> Series(int first, int last, int step) {
    std::vector<int> values;
    for (int v = first; step > 0 ? v <= last : v >= last; v += step) values.push_back(v);
    return values;
  }
};

TEST_F(AxesTest, On640x480TheAxesArrowheadsAndTicksLieWhereTheyShould) {
  DrawAxes();
  ASSERT_EQ(GetMaxX(), 639);
  for (int x = 0; x <= 639; ++x) ASSERT_TRUE(Cyan(x, 239)) << "x axis at column " << x;
  for (int y = 0; y <= 479; ++y) ASSERT_TRUE(Cyan(319, y)) << "y axis at row " << y;
  // x arrowhead: tip 5 pixels inside the axis' end, strokes 3 back and 3 up and down.
  for (int k = 0; k <= 3; ++k) {
    EXPECT_TRUE(Cyan(634 - k, 239 - k)) << k;
    EXPECT_TRUE(Cyan(634 - k, 239 + k)) << k;
  }
  EXPECT_FALSE(Cyan(630, 235));
  EXPECT_FALSE(Cyan(630, 243));
  // y arrowhead: from the top end of the axis 8 rows down and 3 columns to each side, one pixel
  // per row, edging outward.
  for (int side : {-1, 1}) {
    SCOPED_TRACE(side);
    int previous = 319;
    for (int y = 0; y <= 8; ++y) {
      int found = 0, at = 0;
      for (int x = 319 + side; x != 319 + 4 * side; x += side) {
        if (Cyan(x, y)) {
          ++found;
          at = x;
        }
      }
      if (y == 0) {
        EXPECT_EQ(found, 0);
        continue;
      }
      if (found == 0) at = 319;  // still on the axis itself
      EXPECT_LE(found, 1) << "row " << y;
      EXPECT_LE(std::abs(at - previous), 1) << "row " << y;
      previous = at;
    }
    EXPECT_EQ(previous, 319 + 3 * side);
    EXPECT_FALSE(Cyan(319 + 3 * side, 9));
  }
  // 127 x ticks from column -1 in steps of 5: the first is off the screen, the last at 629. The
  // arrowhead's strokes cross the same rows at column 633.
  std::vector<int> x_marks = Series(4, 629, 5);
  x_marks.push_back(633);
  EXPECT_EQ(MarksAcrossX(239), x_marks);
  EXPECT_EQ(Series(-1, 629, 5).size(), 127u);
  // 94 y ticks from the bottom row up to row 14; the arrowhead's strokes give rows 2-4.
  std::vector<int> y_marks = {2, 3, 4};
  for (int y : Series(14, 479, 5)) y_marks.push_back(y);
  EXPECT_EQ(MarksAcrossY(319), y_marks);
  EXPECT_EQ(Series(479, 14, -5).size(), 94u);
  // Ticks are three pixels long, and nothing lies away from the two axes.
  EXPECT_FALSE(Cyan(4, 237));
  EXPECT_FALSE(Cyan(4, 241));
  EXPECT_FALSE(Cyan(317, 14));
  EXPECT_FALSE(Cyan(321, 14));
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool near_axes = (y >= 236 && y <= 242) || (x >= 316 && x <= 322);
      if (!near_axes) {
        ASSERT_EQ(Drawn().At(x, y), 0) << x << "," << y;
      }
      ASSERT_TRUE(Drawn().At(x, y) == 0 || Drawn().At(x, y) == kCyan) << x << "," << y;
    }
  }
}

TEST_F(AxesTest, TicksKeepTheirAnchorsWhenTheCentreIsOffTheirStep) {
  // 1024 x 768: centre (511, 383); the x ticks run at -1 + 5n up to 1009 and the y ticks at
  // 767 - 5n up to 12, so neither series passes through the centre. The axes themselves and the
  // arrowheads' strokes (column 1017, rows 2-4) cross the same rows and columns.
  UseScreen(1024, 768);
  DrawAxes();
  std::vector<int> x_marks = Series(4, 1009, 5);
  x_marks.insert(std::upper_bound(x_marks.begin(), x_marks.end(), 511), 511);
  x_marks.push_back(1017);
  EXPECT_EQ(MarksAcrossX(383), x_marks);
  std::vector<int> y_marks = {2, 3, 4};
  for (int y : Series(12, 767, 5)) {
    if (y > 383 && y_marks.back() < 383) y_marks.push_back(383);
    y_marks.push_back(y);
  }
  EXPECT_EQ(MarksAcrossY(511), y_marks);
}

TEST_F(AxesTest, CloseGraphicsLeavesTextMode) {
  DrawAxes();
  keys.Type(" ");
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(Shown().At(319, 239), kCyan);
  CloseGraphics();
  EXPECT_FALSE(graph::IsOpen());
  EXPECT_EQ(MemoryDisplayShown().closes, 1);
}

}  // namespace
