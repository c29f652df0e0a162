// The terminal side of the console: key sequences in, screen bytes out.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Console.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/TerminalRenderer.h"

namespace {

std::vector<int> Decode(std::string_view bytes, bool then_timeout = true) {
  KeyDecoder decoder;
  keyboard::KeyQueue queue;
  decoder.Feed(bytes, queue);
  if (then_timeout) decoder.Timeout(queue);
  std::vector<int> codes(queue.codes.begin(), queue.codes.end());
  if (queue.break_requested) codes.push_back(-1);
  return codes;
}

struct KeyCase {
  const char* name;
  std::string_view bytes;
  std::vector<int> codes;
};

TEST(KeyDecoderTest, SequencesBecomeConsoleKeyCodes) {
  const KeyCase cases[] = {
      {"enter", "\r", {13}},
      {"backspace as DEL", "\x7f", {8}},
      {"backspace as BS", "\x08", {8}},
      {"ctrl-c is the break", "\x03", {-1}},
      {"utf-8 letter", "\xc5\x91", {0x8B}},               // ő
      {"letter not in the page", "\xe2\x82\xac", {'?'}},  // €
      {"invalid byte", "\xff", {'?'}},
      {"up", "\x1b[A", {0, 72}},
      {"up in application mode", "\x1bOA", {0, 72}},
      {"down", "\x1b[B", {0, 80}},
      {"left, right", "\x1b[D\x1b[C", {0, 75, 0, 77}},
      {"home forms", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {0, 71, 0, 71, 0, 71, 0, 71}},
      {"end forms", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {0, 79, 0, 79, 0, 79, 0, 79}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
      {"f1 f4 (ss3)", "\x1bOP\x1bOS", {0, 59, 0, 62}},
      {"f1 f5 f10 (tilde)", "\x1b[11~\x1b[15~\x1b[21~", {0, 59, 0, 63, 0, 68}},
      {"f1 on the linux console", "\x1b[[A", {0, 59}},
      {"modifiers accepted", "\x1b[1;5A\x1b[3;2~", {0, 72, 0, 83}},
      {"unknown sequence is no esc", "\x1b[99~\x1b[Z", {0, 0xFF, 0, 0xFF}},
      {"alt with a key", "\x1bx", {0, 0xFF}},
      {"lone esc after the wait", "\x1b", {27}},
      {"esc esc", "\x1b\x1b", {27, 27}},
      {"esc then a key sequence", "\x1b\x1b[A", {27, 0, 72}},
      {"device attributes reply dropped", "\x1b[?62;4;22c1", {'1'}},
      {"cursor report dropped", "\x1b[12;40R", {}},
      {"graphics reply dropped", "\x1b_Gi=31;OK\x1b\\x", {'x'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.codes);
  }
}

TEST(KeyDecoderTest, CutSequencesWaitForTheRest) {
  KeyDecoder decoder;
  keyboard::KeyQueue queue;
  decoder.Feed("\x1b", queue);
  decoder.Feed("[", queue);
  EXPECT_TRUE(queue.codes.empty());
  decoder.Feed("B", queue);
  EXPECT_EQ(std::vector<int>(queue.codes.begin(), queue.codes.end()), (std::vector<int>{0, 80}));
  decoder.Feed("\xc3", queue);  // half a letter
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("\xa1", queue);
  EXPECT_EQ(queue.codes.back(), 0xA0);  // á
}

class TerminalRendererTest : public ::testing::Test {
 protected:
  console::TextScreen screen;
};

TEST_F(TerminalRendererTest, FirstFrameClearsAndSendsOnlyWhatIsThere) {
  TerminalRenderer renderer;
  renderer.Resize(80, 25);
  const std::string first = renderer.Render(screen);
  EXPECT_TRUE(first.starts_with("\x1b[?25l\x1b[0m\x1b[H\x1b[2J"));
  EXPECT_LT(first.size(), 400u);           // blank rows are erased, not written out
  EXPECT_EQ(renderer.Render(screen), "");  // nothing changed, nothing sent
  screen.At(4, 2) = {'x', 0x1E};
  const std::string change = renderer.Render(screen);
  EXPECT_NE(change.find("\x1b[3;5H"), std::string::npos);
  EXPECT_NE(change.find("\x1b[0;93;44mx"), std::string::npos);  // yellow on blue
  EXPECT_LT(change.size(), 40u);
}

TEST_F(TerminalRendererTest, GlyphsAreCodePage852AsUtf8) {
  TerminalRenderer renderer;
  renderer.Resize(80, 25);
  renderer.Render(screen);
  screen.At(0, 0) = {0xDA, 0x07};  // frame corner
  screen.At(1, 0) = {0x8B, 0x07};  // ő
  screen.At(2, 0) = {0x1B, 0x07};  // ESC shows as an arrow glyph, never as a control byte
  const std::string out = renderer.Render(screen);
  EXPECT_NE(out.find("┌ő←"), std::string::npos);
}

TEST_F(TerminalRendererTest, ShortTerminalShowsTheRowsWithTheCursor) {
  TerminalRenderer renderer;
  renderer.Resize(80, 24);
  screen.At(0, 24) = {'z', 0x07};
  screen.cursor_row = 24;
  const std::string out = renderer.Render(screen);
  EXPECT_EQ(renderer.TopRow(), 1);
  EXPECT_NE(out.find("\x1b[24;1Hz"), std::string::npos);
  screen.cursor_row = 0;
  renderer.Render(screen);
  EXPECT_EQ(renderer.TopRow(), 0);
}

TEST_F(TerminalRendererTest, CursorFollowsItsShape) {
  TerminalRenderer renderer;
  renderer.Resize(80, 25);
  EXPECT_TRUE(renderer.Render(screen).ends_with("\x1b[?25h"));
  screen.cursor_shape = 0x2000;
  EXPECT_EQ(renderer.Render(screen), "\x1b[?25l");
  screen.cursor_shape = 0x2607;  // any shape with the off bit hides it
  EXPECT_EQ(renderer.Render(screen), "");
  screen.cursor_shape = 0x0000;
  EXPECT_EQ(renderer.Render(screen), "\x1b[?25h");
}

TEST_F(TerminalRendererTest, LeavePutsThePromptBelowTheLastScreen) {
  TerminalRenderer renderer;
  renderer.Resize(80, 40);
  screen.At(0, 4) = {'a', 0x07};
  screen.cursor_row = 2;
  screen.cursor_shape = 0x2000;
  const std::string out = renderer.Leave(screen);
  EXPECT_TRUE(out.ends_with("\x1b[0m\x1b[?25h\x1b[6;1H\x1b[J")) << out;
  // On a terminal exactly as tall as the screen the last row makes room by scrolling.
  TerminalRenderer exact;
  exact.Resize(80, 25);
  screen.At(0, 24) = {'b', 0x07};
  EXPECT_TRUE(exact.Leave(screen).ends_with("\x1b[25;1H\r\n\x1b[J"));
}

}  // namespace
