// The key buffer's sources: who waits, who is still heard, and how long a wait lasts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Keyboard.h"

namespace {

// A source that gives its key on the n-th time it is asked, and logs every wait it is asked for.
class CountingSource final : public keyboard::KeySource {
 public:
  CountingSource(std::string name, int key_on_call, std::vector<std::string>& log)
      : name_(std::move(name)), key_on_call_(key_on_call), log_(log) {}
  void Pump(keyboard::KeyQueue& queue, int timeout_ms) override {
    log_.push_back(name_ + ":" + std::to_string(timeout_ms));
    if (++calls_ == key_on_call_) queue.PushKey('k');
  }

 private:
  std::string name_;
  int key_on_call_;
  std::vector<std::string>& log_;
  int calls_ = 0;
};

class KeyboardTest : public ::testing::Test {
 protected:
  keyboard::Keyboard keyboard;
};

TEST_F(KeyboardTest, WithTwoSourcesTheFirstWaitsInSlicesAndTheSecondIsHeardAfterEach) {
  std::vector<std::string> log;
  CountingSource terminal("terminal", 0, log);
  CountingSource window("window", 3, log);  // its key arrives on its third hearing
  const keyboard::SourceAttachment first = keyboard.Attach(&terminal);
  const keyboard::SourceAttachment second = keyboard.Attach(&window);
  // A wait without limit: neither source may block for good, so the first waits 10 ms at a time.
  keyboard.PumpSources(-1);
  EXPECT_EQ(log, (std::vector<std::string>{"terminal:0", "window:0", "terminal:10", "window:0"}));
  keyboard.PumpSources(-1);
  EXPECT_EQ(keyboard.Queue().codes.size(), 1u) << "the second source's key ends the wait";
  EXPECT_EQ(log.size(), 6u) << "a key found in the quick round is not waited for";
}

TEST_F(KeyboardTest, OneSourceWaitsAsLongAsAskedAndADetachedSourceIsNotAsked) {
  std::vector<std::string> log;
  CountingSource terminal("terminal", 0, log);
  {
    CountingSource window("window", 0, log);
    const keyboard::SourceAttachment first = keyboard.Attach(&terminal);
    { const keyboard::SourceAttachment second = keyboard.Attach(&window); }
    keyboard.PumpSources(-1);
    keyboard.PumpSources(25);
    EXPECT_EQ(log,
              (std::vector<std::string>{"terminal:0", "terminal:-1", "terminal:0", "terminal:25"}));
  }
  EXPECT_FALSE(keyboard.HasSources());
}

}  // namespace
