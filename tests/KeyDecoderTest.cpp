// The key decoder: a terminal's (or the page's) byte sequences in, console key codes out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "hosts/codec/Charset.h"
#include "hosts/codec/KeyDecoder.h"
#include "platform/Console.h"
#include "platform/TextIO.h"
#include "tests/fakes/ConsoleFixture.h"

namespace {

// Feeds the bytes to a new decoder in one piece and returns the queued codes. A requested break is
// a flag and not a code, so it is added as -1 at the end, wherever it occurred among the keys.
// Without a charset the bytes are read as UTF-8.
std::vector<int> Decode(std::string_view bytes, bool then_timeout = true,
                        const Charset* charset = nullptr) {
  KeyDecoder decoder;
  decoder.SetCharset(charset);
  keyboard::KeyQueue queue;
  decoder.Feed(bytes, queue);
  // Stands for the wait running out: a held-back ESC then becomes key 27, and a cut sequence is
  // settled instead of waiting for more bytes.
  if (then_timeout) decoder.Timeout(queue);
  std::vector<int> codes(queue.codes.begin(), queue.codes.end());
  if (queue.break_requested) codes.push_back(-1);
  return codes;
}

struct KeyCase {
  const char* name;
  // A view with an explicit length can hold a zero byte; converted from a plain literal it would
  // stop there. Hence the lengths given in the Ctrl-@ cases.
  std::string_view bytes;
  std::vector<int> codes;
};

// An extended key is two codes, 0 and then its number, so up is 0, 72. Keys without a number of
// their own, among them Alt combinations, become 0, 0xFF, while terminal replies leave no code at
// all. ESC ESC alone is two keys, but ESC ESC [A is one Alt key, so the second ESC cannot be
// settled until more bytes or the timeout arrive.
TEST(KeyDecoderTest, SequencesBecomeConsoleKeyCodes) {
  // Some literals are split because a hex escape takes in each hex digit that follows: "\xc5"
  // directly followed by a would be read as one larger number.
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
      {"esc esc esc", "\x1b\x1b\x1b", {27, 27, 27}},
      {"alt with up (esc before the sequence)", "\x1b\x1b[A", {0, 0xFF}},
      {"alt with f1 (ss3)", "\x1b\x1bOP", {0, 0xFF}},
      {"alt with a tilde key", "\x1b\x1b[3~", {0, 0xFF}},
      {"alt with f1 on the linux console", "\x1b\x1b[[A", {0, 0xFF}},
      {"esc, then alt with a key", "\x1b\x1bx", {27, 0, 0xFF}},
      {"alt with a utf-8 letter leaves no stray bytes",
       "\x1b\xc5\x91"
       "a",
       {0, 0xFF, 'a'}},
      {"ctrl-@ is the extended key 0, 3",
       std::string_view("1\x00"
                        "5",
                        3),
       {'1', 0, 3, '5'}},
      {"ctrl-z is no key", "a\x1a", {'a'}},
      {"a sequence cut by a new one", "\x1b[1\x1b[A", {0, 0xFF, 0, 72}},
      {"ctrl-c inside a sequence is still the break", "\x1b[1\x03", {0, 0xFF, -1}},
      {"ctrl-c after esc is still the break", "\x1b\x03", {-1}},
      {"cut utf-8 letter",
       "\xc5"
       "a",
       {'?', 'a'}},
      {"colour report ended by bel", "\x1b]11;rgb:0000/0000/0000\x07z", {'z'}},
      {"device attributes reply dropped", "\x1b[?62;4;22c1", {'1'}},
      {"cursor report dropped", "\x1b[12;40R", {}},
      {"graphics reply dropped", "\x1b_Gi=31;OK\x1b\\x", {'x'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.codes);
  }
}

// TakeSuspend hands the request over and clears it, so the second call is false. Ctrl-Z leaves no
// code between the 1 and the 2.
TEST(KeyDecoderTest, CtrlZAsksTheHostToSuspendOnce) {
  KeyDecoder decoder;
  keyboard::KeyQueue queue;
  decoder.Feed("1\x1a", queue);
  EXPECT_TRUE(decoder.TakeSuspend());
  EXPECT_FALSE(decoder.TakeSuspend());
  decoder.Feed("2", queue);
  EXPECT_FALSE(decoder.TakeSuspend());
  EXPECT_EQ(std::vector<int>(queue.codes.begin(), queue.codes.end()), (std::vector<int>{'1', '2'}));
}

// A reply that the session gave up waiting for still arrives in pieces: it is no key, and the
// session hears that it came.
TEST(KeyDecoderTest, SplitAttributesReplyIsDroppedAndReported) {
  KeyDecoder decoder;
  keyboard::KeyQueue queue;
  decoder.Feed("\x1b", queue);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("[?62;", queue);
  // The reply is reported only when its final c arrives; until then the decoder just holds the
  // sequence.
  EXPECT_FALSE(decoder.TakeAttributesReply());
  decoder.Feed("4;22c", queue);
  EXPECT_TRUE(decoder.TakeAttributesReply());
  EXPECT_FALSE(decoder.Pending());
  EXPECT_TRUE(queue.codes.empty());
  decoder.Feed("\x1b[A", queue);
  EXPECT_FALSE(decoder.TakeAttributesReply());  // a key is no reply
}

// Bytes a terminal floods us with are looked at once each, however long the sequence grows.
TEST(KeyDecoderTest, EndlessSequencesCostLinearTimeAndAreDropped) {
  struct Flood {
    const char* name;
    std::string start;
    char filler;
    std::string end;
  };
  const Flood floods[] = {
      {"unterminated osc", "\x1b]", 'a', "\x07"},
      {"dcs", "\x1bP", 'q', "\x1b\\"},
      {"csi parameters", "\x1b[", '1', "A"},
      {"ss3 modifiers", "\x1bO", '5', "A"},
  };
  for (const auto& flood : floods) {
    SCOPED_TRACE(flood.name);
    KeyDecoder decoder;
    keyboard::KeyQueue queue;
    const std::string chunk(512, flood.filler);
    const auto start = std::chrono::steady_clock::now();
    decoder.Feed(flood.start, queue);
    // 8192 reads of 512 bytes make 4 MiB, all belonging to one unfinished sequence.
    for (int i = 0; i < 4 * 1024 * 1024 / 512; ++i) decoder.Feed(chunk, queue);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // One pass over 4 MB is milliseconds even under the sanitizers; a rescan per read took 8 s.
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    EXPECT_TRUE(decoder.Pending());
    // The end closes the sequence without yielding a key, even for ESC [ 1...1 A, which in a short
    // form would be an arrow key. Only the x after it may come out.
    decoder.Feed(flood.end, queue);
    decoder.Feed("x", queue);
    EXPECT_EQ(std::vector<int>(queue.codes.begin(), queue.codes.end()), (std::vector<int>{'x'}));
  }
  // Cut off by the wait, an overlong sequence is dropped too, and decoding goes on.
  KeyDecoder decoder;
  keyboard::KeyQueue queue;
  // One filler more than kMaxSequence, so the sequence is over the limit when the timeout comes.
  // It must then give neither 27 nor 0, 0xFF, unlike a short cut sequence.
  decoder.Feed("\x1b[" + std::string(KeyDecoder::kMaxSequence + 1, ';'), queue);
  decoder.Timeout(queue);
  decoder.Feed("y", queue);
  EXPECT_EQ(std::vector<int>(queue.codes.begin(), queue.codes.end()), (std::vector<int>{'y'}));
}

class DecodedKeysTest : public ConsoleTest {};

// The keys as the terminal sends them, through the decoder, into an answer.
TEST_F(DecodedKeysTest, CtrlAtInAnAnswerEatsNoDigit) {
  // The bytes 1, 0, 5, Enter decode to '1', 0, 3, '5', 13. The reader must drop 0 and 3 together
  // as one extended key; taking the 0 alone, or the 5 along with it, would spoil the answer 15.
  struct Case {
    const char* name;
    std::string_view bytes;
    std::int32_t value;
  };
  const Case cases[] = {
      {"between digits",
       std::string_view("1\x00"
                        "5\r",
                        4),
       15},
      {"before the number",
       std::string_view("\x00"
                        "7\r",
                        3),
       7},
      {"alt-up between digits", "2\x1b\x1b[A3\r", 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // The codes go in one by one as bytes. No case here holds Ctrl-C, so the -1 that Decode uses
    // for a break does not reach the cast.
    for (int code : Decode(c.bytes)) keys.Key(static_cast<std::uint8_t>(code));
    std::int32_t value = 0;
    // -1 means that the call returned without ending the program.
    EXPECT_EQ(ExitCodeOf([&] { value = ReadInteger(0x0001'0002); }), -1);
    EXPECT_EQ(value, c.value);
  }
}

// No Timeout is called between the pieces, so the ESC stays undecided and the three feeds together
// give one down key. A letter split between its two bytes is held in the same way.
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

// With a charset set, each byte above the ASCII range is a whole letter: 0xF5 is ő and becomes
// 0x8B. Escape sequences are recognised as before, and ESC before such a byte is one Alt key.
TEST(KeyDecoderTest, TypedSingleBytesOfTheLocalesSetBecomeCodePage852) {
  const Charset latin2 = Charset::ForCodeset("ISO-8859-2");
  const KeyCase cases[] = {
      {"ő", "\xF5", {0x8B}},
      {"Ű and á", "\xDB\xE1", {0xEB, 0xA0}},
      {"a control byte of the upper half", "\x85", {'?'}},
      {"alt with a letter", "\x1b\xF5", {0, 0xFF}},
      {"keys stay keys", "\x1b[Ax", {0, 72, 'x'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, true, &latin2), c.codes);
  }
}

}  // namespace
