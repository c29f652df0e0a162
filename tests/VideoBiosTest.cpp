// The video BIOS's cursor services over the console, and the registers they are called with.
#include <gtest/gtest.h>

#include "platform/Console.h"
#include "platform/VideoBios.h"
#include "tests/fakes/ConsoleFixture.h"

namespace {

class VideoBiosTest : public ConsoleTest {
 protected:
  static std::uint16_t Shape() { return console::CursorShape(); }
};

// The halves are views into the words, so writing one must leave the other alone: 0xFF into AH
// turns 0x1234 into 0xFF34. CX ends as 0x0001 with CL alone written, so the registers must start
// at zero.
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

TEST_F(VideoBiosTest, VideoBiosSetsAndReadsTheConsoleCursor) {
  GotoXY(20, 5);
  Registers set;
  set.AH() = 0x01;
  set.CX = 0x2E0F;
  Intr(0x10, set);
  EXPECT_EQ(Shape(), 0x2E0F);

  // A second set of registers makes sure that the answer comes from the console and is not left
  // over from the first call.
  Registers read;
  read.AH() = 0x03;
  read.BH() = 0;
  Intr(0x10, read);
  EXPECT_EQ(read.CX, 0x2E0F);
  EXPECT_EQ(read.DH(), 4);  // row and column from 0
  EXPECT_EQ(read.DL(), 19);
}

// The first two calls pair other interrupts with service numbers 0x01 and 0x03, which do work
// under 0x10, so both numbers must be checked. CX holds a shape unlike the starting one, and a
// call that wrongly set it would show.
TEST_F(VideoBiosTest, OtherInterruptsAndServicesChangeNothing) {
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

}  // namespace
