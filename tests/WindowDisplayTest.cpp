// The program's side of the window against helpers of the test's making (small Python scripts on
// the same socket): what each answer, silence or end of a helper makes of the display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/window/WindowDisplay.h"
#include "platform/Framebuffer.h"
#include "platform/Halt.h"
#include "tests/fakes/ConsoleFixture.h"

namespace {

// What every fake helper starts with: the socket on fd 3, and a way to send whole messages.
constexpr const char* kPrelude = R"(#!/usr/bin/env python3
import os, signal, socket, sys, time
s = socket.socket(fileno=3)
def send(kind, data=b""):
    s.send(kind.encode() + bytes([len(data)]) + data.ljust(30, b"\0"))
def frame():
    return s.recv(64)[:1] == b"F"
)";

// Patient where an answer comes (a Python helper may take long to start on a busy machine), short
// only where the silence itself is the case.
constexpr WindowDeadlines kPatient{10000, 10000, 2000};
constexpr WindowDeadlines kSilentStart{300, 10000, 2000};
constexpr WindowDeadlines kSilentFrame{10000, 1000, 2000};

class WindowDisplayTest : public ConsoleTest {
 protected:
  // A helper made of the prelude and body; its path.
  std::string Helper(const std::string& body) {
    const std::string path = ::testing::TempDir() + "fake-window-helper-" +
                             std::to_string(getpid()) + "-" + std::to_string(++made_);
    std::ofstream(path) << kPrelude << body;
    chmod(path.c_str(), 0755);
    paths_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const auto& path : paths_) unlink(path.c_str());
    ConsoleTest::TearDown();
  }
  static std::vector<int> Keys(DisplayDriver& display, keyboard::KeyQueue& queue) {
    // The helper's keys come in their own time: wait for them, a little.
    display.Keys()->Pump(queue, 2000);
    return {queue.codes.begin(), queue.codes.end()};
  }
  // No child of the test is left unreaped.
  static void ExpectNoChildLeft() {
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  }

  int made_ = 0;
  std::vector<std::string> paths_;
};

struct ProbeCase {
  const char* name;
  const char* body;
  WindowDeadlines deadlines = kPatient;
};

TEST_F(WindowDisplayTest, AHelperWithoutAWindowIsNoDisplayAndIsGoneAfterTheProbe) {
  const ProbeCase cases[] = {
      {"says it has none", "send('N')\n"},
      {"says something cut short", "s.send(b'R')\ntime.sleep(5)\n"},
      {"says something unknown", "send('?')\ntime.sleep(5)\n"},
      {"ends without a word", "sys.exit(3)\n"},
      {"crashes", "os.kill(os.getpid(), signal.SIGSEGV)\n"},
      {"never answers", "time.sleep(30)\n", kSilentStart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ProbeWindowDisplayWith(Helper(c.body), c.deadlines), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(c.deadlines.start_ms) + std::chrono::seconds(2));
    ExpectNoChildLeft();
  }
  EXPECT_EQ(ProbeWindowDisplayWith("/nonexistent/fuggveny-window", kPatient), nullptr);
}

TEST_F(WindowDisplayTest, AWindowThatNeverShowsItsFirstFrameDoesNotOpen) {
  auto display =
      ProbeWindowDisplayWith(Helper("send('R')\nframe()\ntime.sleep(30)\n"), kSilentFrame);
  ASSERT_NE(display, nullptr);
  EXPECT_FALSE(display->Open(kGraphicsMode));
  ExpectNoChildLeft();
}

TEST_F(WindowDisplayTest, FramesAreShownKeysComeBackAndCloseEndsTheHelper) {
  auto display = ProbeWindowDisplayWith(Helper(R"(send('R')
frame(); send('S')
frame(); send('K', bytes([13, 0, 72])); send('S'); send('B')
if s.recv(64)[:1] == b'Q': sys.exit(0)
sys.exit(9)
)"),
                                        kPatient);
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  EXPECT_EQ(display->Width(), 640);
  EXPECT_EQ(display->Height(), 480);
  display->Present(Framebuffer(640, 480));  // keys that come with the answer wait for the pump
  keyboard::KeyQueue queue;
  EXPECT_EQ(Keys(*display, queue), (std::vector<int>{13, 0, 72}));
  queue.codes.clear();
  display->Keys()->Pump(queue, 2000);  // the break came after the frame's answer
  EXPECT_TRUE(queue.break_requested);
  display->Close();
  ExpectNoChildLeft();
}

TEST_F(WindowDisplayTest, AWindowDestroyedFromOutsideIsClosedWithAKey) {
  auto display = ProbeWindowDisplayWith(
      Helper("send('R')\nframe(); send('S')\nsend('C')\nsys.exit(0)\n"), kPatient);
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  keyboard::KeyQueue queue;
  EXPECT_EQ(Keys(*display, queue), std::vector<int>{27});
  display->Present(Framebuffer(640, 480));  // nothing left to show it in, and no fault
  display->Close();
  ExpectNoChildLeft();
}

// The helper draws in the colours the program sends with each frame, not in colours of its own.
TEST_F(WindowDisplayTest, EveryFrameCarriesItsPaletteToTheHelper) {
  auto display = ProbeWindowDisplayWith(Helper(R"(import mmap, struct
shared = mmap.mmap(4, 640 * 480 + 64, prot=mmap.PROT_READ)
def cyan():
    rgb = struct.unpack_from("=I", shared, 640 * 480 + 4 * 3)[0]
    send('K', bytes([rgb >> 16, (rgb >> 8) & 255, rgb & 255])); send('S')
send('R')
frame(); cyan()
frame(); cyan()
s.recv(64)
)"),
                                        kPatient);
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  Palette changed = kVgaPalette;
  changed[3] = 0x123456;
  display->Present(Framebuffer(640, 480, changed));
  keyboard::KeyQueue queue;
  EXPECT_EQ(Keys(*display, queue), (std::vector<int>{0x00, 0xAA, 0xAA, 0x12, 0x34, 0x56}));
  display->Close();
  ExpectNoChildLeft();
}

// The helper's picture is the mode's size: a display asked for another mode cannot show it.
TEST_F(WindowDisplayTest, AModeOfAnotherSizeIsRefusedAndTheHelperEnds) {
  auto display = ProbeWindowDisplayWith(Helper("send('R')\ntime.sleep(30)\n"), kPatient);
  ASSERT_NE(display, nullptr);
  EXPECT_FALSE(display->Open(GraphicsMode{320, 200, &kVgaPalette}));
  ExpectNoChildLeft();
}

// The picture stays the size it was made: a helper that could shrink it would crash the program
// on its next frame.
TEST_F(WindowDisplayTest, TheHelperCannotResizeThePicture) {
  auto display = ProbeWindowDisplayWith(Helper(R"(def refused(size):
    try:
        os.ftruncate(4, size)
        return 0
    except OSError:
        return 1
send('R')
frame(); send('K', bytes([refused(0), refused(1 << 20)])); send('S')
frame(); send('S')
s.recv(64)
)"),
                                        kPatient);
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(display->Open(kGraphicsMode));
  keyboard::KeyQueue queue;
  ASSERT_EQ(Keys(*display, queue), (std::vector<int>{1, 1}));
  display->Present(Framebuffer(640, 480));
  display->Close();
  ExpectNoChildLeft();
}

struct LossCase {
  const char* name;
  const char* body;
  bool on_frame;  // noticed when the next frame is shown, else while keys are waited for
  const char* message;
  WindowDeadlines deadlines = kPatient;
};

TEST_F(WindowDisplayTest, AWindowLostAfterItShowedEndsTheProgramWith1AndSaysWhy) {
  const LossCase cases[] = {
      {"crashes", "send('R')\nframe(); send('S')\nos.kill(os.getpid(), signal.SIGSEGV)\n", false,
       "Graphics window lost: fuggveny-window was ended by signal 11"},
      {"exits", "send('R')\nframe(); send('S')\nsys.exit(1)\n", false,
       "Graphics window lost: fuggveny-window ended with status 1"},
      {"talks nonsense", "send('R')\nframe(); send('S')\nsend('R')\ntime.sleep(30)\n", false,
       "Graphics window lost: fuggveny-window said what no window says"},
      {"garbles a message", "send('R')\nframe(); send('S')\ns.send(b'K')\ntime.sleep(30)\n", false,
       "Graphics window lost: fuggveny-window said what no window says"},
      {"sends a message longer than one",
       "send('R')\nframe(); send('S')\ns.send(b'K' + bytes([1, 13]) + bytes(61))\ntime.sleep(30)\n",
       false, "Graphics window lost: fuggveny-window said what no window says"},
      {"hangs on a frame", "send('R')\nframe(); send('S')\ntime.sleep(30)\n", true,
       "Graphics window lost: fuggveny-window did not answer in time", kSilentFrame},
      // Keys keep the socket busy but are no answer; 32 senders outpace the reader, and the
      // flood ends by itself so that a display without the deadline is slow rather than stuck.
      {"sends keys instead of answering a frame", R"(send('R')
frame(); send('S')
frame()
end = time.time() + 6
for _ in range(5): os.fork()
while time.time() < end: send('K', b' ')
time.sleep(30)
)",
       true, "Graphics window lost: fuggveny-window did not answer in time", kSilentFrame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    auto display = ProbeWindowDisplayWith(Helper(c.body), c.deadlines);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(display->Open(kGraphicsMode));
    keyboard::KeyQueue queue;
    const auto start = std::chrono::steady_clock::now();
    const int code = ExitCodeOf([&] {
      if (c.on_frame) {
        display->Present(Framebuffer(640, 480));
      } else {
        display->Keys()->Pump(queue, 2000);
      }
    });
    EXPECT_EQ(code, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(c.on_frame ? c.deadlines.frame_ms : 2000) +
                  std::chrono::seconds(2));
    EXPECT_NE(ScreenText().find(c.message), std::string::npos) << ScreenText();
    display->Close();
    ExpectNoChildLeft();
  }
}

}  // namespace
