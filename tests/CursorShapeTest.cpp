#include <gtest/gtest.h>

#include <vector>

#include "menukit/CursorShape.h"
#include "platform/Console.h"
#include "platform/VideoBios.h"
#include "tests/fakes/ConsoleFixture.h"

namespace {

class CursorShapeTest : public ConsoleTest {
 protected:
  static std::uint16_t Shape() { return console::CursorShape(); }
};

TEST(RegistersTest, ByteHalvesLieOverTheFirstFourWordsLowByteFirst) {
  Registers r;
  r.AX = 0x1234;
  r.DX = 0xBEEF;
  EXPECT_EQ(r.AL(), 0x34);
  EXPECT_EQ(r.AH(), 0x12);
  EXPECT_EQ(r.DL(), 0xEF);
  EXPECT_EQ(r.DH(), 0xBE);
  r.BH() = 0xAB;
  r.BL() = 0xCD;
  r.CL() = 0x01;
  r.AH() = 0xFF;
  EXPECT_EQ(r.BX, 0xABCD);
  EXPECT_EQ(r.CX, 0x0001);
  EXPECT_EQ(r.AX, 0xFF34);
}

TEST_F(CursorShapeTest, VideoBiosSetsAndReadsTheConsoleCursor) {
  GotoXY(20, 5);
  Registers set;
  set.AH() = 0x01;
  set.CX = 0x2E0F;
  Intr(0x10, set);
  EXPECT_EQ(Shape(), 0x2E0F);

  Registers read;
  read.AH() = 0x03;
  read.BH() = 0;
  Intr(0x10, read);
  EXPECT_EQ(read.CX, 0x2E0F);
  EXPECT_EQ(read.DH(), 4);  // row and column from 0
  EXPECT_EQ(read.DL(), 19);
}

TEST_F(CursorShapeTest, OtherInterruptsAndServicesChangeNothing) {
  struct Call {
    std::uint8_t number;
    std::uint8_t service;
  };
  for (const Call call :
       {Call{0x21, 0x01}, Call{0x16, 0x03}, Call{0x10, 0x02}, Call{0x10, 0x00}, Call{0x10, 0x0E}}) {
    SCOPED_TRACE(testing::Message() << "int " << int{call.number} << " ah " << int{call.service});
    Registers r;
    r.AH() = call.service;
    r.CX = 0x2000;
    r.DX = 0x1234;
    Intr(call.number, r);
    EXPECT_EQ(Shape(), console::kStartCursorShape);
    EXPECT_EQ(r.CX, 0x2000);
    EXPECT_EQ(r.DX, 0x1234);
  }
}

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
    Fresh();
    console::SetCursorShape(c.start_shape);
    std::vector<std::uint16_t> shapes;
    std::vector<std::uint16_t> saved;
    for (const char* call = c.calls; *call != '\0'; ++call) {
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
