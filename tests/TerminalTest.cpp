// The terminal's keys: byte sequences in, console key codes out.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Console.h"
#include "platform/terminal/KeyDecoder.h"

namespace {

// Runs bytes through a fresh decoder and returns the codes queued. A break is a flag on the queue
// and not a code, so it is added as -1 at the end, wherever it came among the keys.
std::vector<int> Decode(std::string_view bytes, bool then_timeout = true) {
  KeyDecoder decoder;
  keyboard::KeyQueue queue;
  decoder.Feed(bytes, queue);
  // A lone ESC may be the start of a sequence, so the decoder holds it back. The timeout says that
  // nothing more is coming and releases it as 27.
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

// Extended keys arrive as two codes, 0 and then the key's number, so one arrow press gives {0,
// 72}. Unrecognised sequences give {0, 0xFF} and not 27, so they cannot pass for a pressed Esc.
// Terminal replies vanish whole, while a key right behind one, such as the 1 after the attributes
// reply, must still come through.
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

// The decoder keeps its state between Feed calls. No Timeout is called here, as that would turn
// the first ESC into a key and break up the arrow.
TEST(KeyDecoderTest, CutSequencesWaitForTheRest) {
  KeyDecoder decoder;
  keyboard::KeyQueue queue;
  decoder.Feed("\x1b", queue);
  decoder.Feed("[", queue);
  EXPECT_TRUE(queue.codes.empty());
  decoder.Feed("B", queue);
  EXPECT_EQ(std::vector<int>(queue.codes.begin(), queue.codes.end()), (std::vector<int>{0, 80}));
  decoder.Feed("\xc3", queue);  // half a letter
  // An unfinished UTF-8 character counts as pending, just like an unfinished escape sequence. C3
  // and A1 together make one letter, which is queued as the single code 0xA0.
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("\xa1", queue);
  EXPECT_EQ(queue.codes.back(), 0xA0);  // á
}

}  // namespace
