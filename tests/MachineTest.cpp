// The machine: building one is the reset, and its ending closes an open display before the host
// is restored, each step once, then takes the exit path.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/Graph.h"
#include "platform/Halt.h"
#include "platform/Machine.h"
#include "platform/ReadKey.h"
#include "platform/TextIO.h"

namespace {

// One log for displays and host steps, so that their relative order can be compared.
std::vector<std::string> events;

class LoggingDisplay final : public DisplayDriver {
 public:
  int Width() const override { return 8; }
  int Height() const override { return 8; }
  bool Open(const GraphicsMode&) override {
    events.push_back("display opened");
    return true;
  }
  void Present(const Framebuffer&) override {}
  void Close() override { events.push_back("display closed"); }
};

std::unique_ptr<DisplayDriver> ProbeLoggingDisplay() { return std::make_unique<LoggingDisplay>(); }

constexpr DriverEntry kDisplays[] = {{"logging", ProbeLoggingDisplay}};

class MachineTest : public ::testing::Test {
 protected:
  // The fixture's machine already exists here, and the previous test's machine may have logged the
  // closing of its display when it was destroyed. Clearing now drops such entries.
  void SetUp() override { events.clear(); }
  // Each test gets its own machine. Its exit path throws, so that Halt comes back to the test
  // instead of ending the process.
  Machine machine{{.displays = kDisplays, .exit = ThrowHaltCalled}};
};

// Acts on the current machine, which is the one built last and still alive.
void OpenGraph() {
  std::int16_t driver = 0, mode = 0;
  DetectGraph(driver, mode);
  InitGraph(driver, mode, "");
}

// Returns the code the exit path received, which need not be the one passed in: a Halt from inside
// the ending replaces it. -1 would mean that Halt returned.
int EndWith(int code) {
  try {
    Halt(code);
  } catch (const HaltCalled& end) {
    return end.code;
  }
  return -1;
}

TEST_F(MachineTest, AnEndWithTheGraphOpenClosesTheDisplayBeforeTheHostIsRestored) {
  machine.SetHostRestore([](Deadline) { events.push_back("host restored"); });
  OpenGraph();
  EXPECT_EQ(EndWith(4), 4);
  EXPECT_EQ(events,
            (std::vector<std::string>{"display opened", "display closed", "host restored"}));
  EXPECT_FALSE(graph::IsOpen());
  EXPECT_EQ(EndWith(5), 5) << "a second end still exits";
  EXPECT_EQ(events.size(), 3u) << "each step runs once";
}

// A host step that ends the program itself (a hangup seen while the display says goodbye) must
// not close the display twice or skip the host's restore.
class EndingDisplay final : public DisplayDriver {
 public:
  int Width() const override { return 8; }
  int Height() const override { return 8; }
  bool Open(const GraphicsMode&) override { return true; }
  void Present(const Framebuffer&) override {}
  void Close() override {
    events.push_back("display closing");
    Halt(129);
  }
};

TEST_F(MachineTest, AnEndFromInsideTheEndingGoesOnWithTheNextStep) {
  // The return type is spelled out because the table stores a function pointer returning the base
  // type; deduced, it would be a pointer to EndingDisplay and would not match.
  static constexpr DriverEntry kEnding[] = {{"ending", []() -> std::unique_ptr<DisplayDriver> {
                                               return std::make_unique<EndingDisplay>();
                                             }}};
  Machine inner({.displays = kEnding, .exit = ThrowHaltCalled});
  inner.SetHostRestore([](Deadline) { events.push_back("host restored"); });
  OpenGraph();
  // Halt(0) starts the ending and closes the display, whose Close calls Halt(129). That inner end
  // does not close the display again but goes on to the host restore and exits with 129.
  EXPECT_EQ(EndWith(0), 129) << "the inner end's code";
  EXPECT_EQ(events, (std::vector<std::string>{"display closing", "host restored"}));
}

TEST_F(MachineTest, ADisplayClosedByCloseGraphIsNotClosedAgainAtTheEnd) {
  OpenGraph();
  CloseGraph();
  EXPECT_EQ(EndWith(0), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"display opened", "display closed"}));
}

TEST_F(MachineTest, TheHostIsGivenTheStepsDeadline) {
  std::optional<Deadline> given;
  machine.SetHostRestore([&](Deadline deadline) {
    given = deadline;
    EXPECT_EQ(machine.EndingDeadline(), deadline);
  });
  EXPECT_FALSE(machine.EndingDeadline()) << "no deadline before the end";
  const auto before = std::chrono::steady_clock::now();
  EndWith(0);
  ASSERT_TRUE(given);
  EXPECT_GT(*given, before);
  // The deadline was set before this clock reading, so it cannot lie more than one budget after
  // it, however slowly the test runs.
  EXPECT_LE(*given, std::chrono::steady_clock::now() + Machine::kEndingStepBudget);
}

// Machines nest: the newer one is current while it lives, and the older one comes back with its
// state untouched.
TEST_F(MachineTest, ANewMachineIsCurrentAndStartsAsAtPowerOnUntilItGoes) {
  GotoXY(10, 5);
  TextColor(14);
  Write(std::string_view("typed"));
  OpenGraph();
  {
    Machine fresh;
    EXPECT_EQ(&CurrentMachine(), &fresh);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(console::Text().attribute, console::kStartAttribute);
    // At counts from 0, so this is column 10, row 5, where the outer machine holds the t of
    // "typed".
    EXPECT_EQ(console::Text().At(9, 4).character, ' ');
    EXPECT_EQ(console::CursorShape(), console::kStartCursorShape);
    EXPECT_FALSE(graph::IsOpen());
    EXPECT_EQ(GetMaxX(), 0);
  }
  EXPECT_EQ(&CurrentMachine(), &machine);
  // Five letters written from column 10 leave the cursor in column 15.
  EXPECT_EQ(WhereX(), 15);
  EXPECT_TRUE(graph::IsOpen());
}

// No Halt is involved: the destructor alone closes the display, once. With no machine left, asking
// for the current one or using the screen throws.
TEST(MachineLifetimeTest, ADestroyedMachineClosesItsDisplayAndLeavesNoneCurrent) {
  events.clear();
  {
    Machine machine({.displays = kDisplays});
    OpenGraph();
  }
  EXPECT_EQ(events, (std::vector<std::string>{"display opened", "display closed"}));
  EXPECT_THROW(CurrentMachine(), std::logic_error);
  EXPECT_THROW(ClrScr(), std::logic_error);
}

TEST(MachineExitTest, TheProgramsExitPathRestoresTheHostAndExitsWithTheCode) {
  // The default exit path really ends the process, so it runs in a child, whose stderr must show
  // that the host was restored.
  EXPECT_EXIT(
      {
        Machine machine;
        machine.SetHostRestore([](Deadline) { std::fputs("restored\n", stderr); });
        Halt(3);
      },
      ::testing::ExitedWithCode(3), "restored");
}

}  // namespace
