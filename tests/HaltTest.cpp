// Ending the program: the shutdown steps run newest first, so an open display is closed before
// the host that showed it is given back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Graph.h"
#include "platform/Halt.h"
#include "platform/ResetPlatform.h"

namespace {

// Shared by the display and the shutdown steps, so that one list shows the order in which they
// ran.
std::vector<std::string> events;

class LoggingDisplay final : public DisplayDriver {
 public:
  int Width() const override { return 8; }
  int Height() const override { return 8; }
  bool Open() override {
    events.push_back("display opened");
    return true;
  }
  void Present(const Framebuffer&) override {}
  void Close() override { events.push_back("display closed"); }
};

std::unique_ptr<DisplayDriver> ProbeLoggingDisplay() { return std::make_unique<LoggingDisplay>(); }

constexpr DriverEntry kDisplays[] = {{"logging", "logs its life", ProbeLoggingDisplay}};

class HaltTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before clearing, so that anything logged by the reset does not count towards the test.
    ResetPlatform();
    events.clear();
  }
  void TearDown() override { ResetPlatform(); }
};

// The host step is added before the graph opens, so running the newest first closes the display
// ahead of it. The second run finds no steps left and the log stays at three entries.
TEST_F(HaltTest, AnEndWithTheGraphOpenClosesTheDisplayBeforeTheHostIsRestored) {
  AddShutdownStep([] { events.push_back("host restored"); });
  graph::UseDrivers(kDisplays);
  std::int16_t driver = 0, mode = 0;
  DetectGraph(driver, mode);
  InitGraph(driver, mode, "");
  RunShutdownSteps();
  EXPECT_EQ(events,
            (std::vector<std::string>{"display opened", "display closed", "host restored"}));
  EXPECT_FALSE(graph::IsOpen());
  RunShutdownSteps();
  EXPECT_EQ(events.size(), 3u) << "each step runs once";
}

// CloseGraph has already closed the display, so the shutdown that follows must not add a second
// "display closed".
TEST_F(HaltTest, ADisplayClosedByCloseGraphIsNotClosedAgainAtTheEnd) {
  graph::UseDrivers(kDisplays);
  std::int16_t driver = 0, mode = 0;
  DetectGraph(driver, mode);
  InitGraph(driver, mode, "");
  CloseGraph();
  RunShutdownSteps();
  EXPECT_EQ(events, (std::vector<std::string>{"display opened", "display closed"}));
}

// With ThrowHaltCalled installed, Halt can be observed inside the test process. The null path
// really exits, so it runs in the child process of EXPECT_EXIT, which also keeps its SetExitPath
// from affecting the parent.
TEST_F(HaltTest, TheTestExitPathThrowsTheCodeAndNullGivesTheProgramsPathBack) {
  SetExitPath(ThrowHaltCalled);
  try {
    Halt(7);
    FAIL() << "Halt returned";
  } catch (const HaltCalled& end) {
    EXPECT_EQ(end.code, 7);
  }
  EXPECT_EXIT(
      {
        SetExitPath(nullptr);
        AddShutdownStep([] { std::fputs("restored\n", stderr); });
        Halt(3);
      },
      ::testing::ExitedWithCode(3), "restored");
}

}  // namespace
