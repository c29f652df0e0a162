/*
 * Checks when hiding the cursor saves its shape and what restoring puts back. Strings of letters
 * drive HideCursor and RestoreCursor, and after each call the console's shape and the global
 * SavedCursorShape are recorded and compared with the expected lists. Hiding sets 0x2000 and saves
 * the shape before it unless that was exactly 0x2000; restoring sets the saved shape and keeps it
 * saved.
 */
#include <gtest/gtest.h>

#include <vector>

#include "menukit/CursorShape.h"
#include "platform/Console.h"
#include "tests/fakes/ConsoleFixture.h"

namespace {

class CursorShapeTest : public ConsoleTest {
 protected:
  static std::uint16_t Shape() { return console::CursorShape(); }
};

// Each case: the shape at start, then a series of calls ('H' hide, 'R' restore); after every call
// the console's shape and the saved shape.
struct SaveRuleCase {
  const char* name;
  std::uint16_t start_shape;
  const char* calls;
  std::vector<std::uint16_t> shapes;
  std::vector<std::uint16_t> saved;
};

TEST_F(CursorShapeTest, HideSavesOnlyAShapeOtherThanTheHiddenOne) {
  const SaveRuleCase cases[] = {
      {"hide twice keeps the first saved shape",
       0x0607,
       "HHR",
       {0x2000, 0x2000, 0x0607},
       {0x0607, 0x0607, 0x0607}},
      {"restore with nothing saved gives shape 0", 0x0607, "R", {0x0000}, {0x0000}},
      {"already hidden at every hide saves nothing",
       0x2000,
       "HHR",
       {0x2000, 0x2000, 0x0000},
       {0x0000, 0x0000, 0x0000}},
      {"off bit with other bits counts as shown", 0x2607, "HR", {0x2000, 0x2607}, {0x2607, 0x2607}},
      {"off bit with a zero first line", 0x2001, "HR", {0x2000, 0x2001}, {0x2001, 0x2001}},
      {"restore twice sets the same shape",
       0x0D0E,
       "HRR",
       {0x2000, 0x0D0E, 0x0D0E},
       {0x0D0E, 0x0D0E, 0x0D0E}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The saved shape outlives a call, so each case must start over: the second case expects 0
    // from a lone restore, not the 0x0607 saved by the first.
    Fresh();
    console::SetCursorShape(c.start_shape);
    std::vector<std::uint16_t> shapes;
    std::vector<std::uint16_t> saved;
    for (const char* call = c.calls; *call != '\0'; ++call) {
      // Any letter other than 'H' restores.
      if (*call == 'H') {
        HideCursor();
      } else {
        RestoreCursor();
      }
      shapes.push_back(Shape());
      saved.push_back(SavedCursorShape);
    }
    EXPECT_EQ(shapes, c.shapes);
    EXPECT_EQ(saved, c.saved);
  }
}

TEST_F(CursorShapeTest, RestoreIgnoresTheCurrentShape) {
  console::SetCursorShape(0x0607);
  HideCursor();
  console::SetCursorShape(0x0102);  // changed behind the module's back
  RestoreCursor();
  EXPECT_EQ(Shape(), 0x0607);
  EXPECT_EQ(SavedCursorShape, 0x0607);
}

}  // namespace
