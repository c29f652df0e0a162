// A terminal hands its bytes over in whatever pieces the reads happen to return: the decoder must
// give the same keys, break and flags whether the bytes come whole, one at a time, or cut at
// random. The first byte picks the terminal's set and the cuts; the rest is what was typed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hosts/codec/Charset.h"
#include "hosts/codec/KeyDecoder.h"
#include "platform/Keyboard.h"

namespace {

struct Decoded {
  keyboard::KeyQueue queue;
  bool suspend = false;
  bool attributes_reply = false;

  bool operator==(const Decoded& other) const {
    return queue.codes == other.queue.codes &&
           queue.break_requested == other.queue.break_requested && suspend == other.suspend &&
           attributes_reply == other.attributes_reply;
  }
};

// Feeds bytes in pieces of the lengths next_length gives (at least 1), then lets the escape delay
// run out once, as the session does when nothing more comes.
template <typename NextLength>
Decoded Decode(const Charset* charset, std::string_view bytes, NextLength next_length) {
  KeyDecoder decoder;
  decoder.SetCharset(charset);
  Decoded out;
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), next_length());
    decoder.Feed(bytes.substr(0, n), out.queue);
    bytes.remove_prefix(n);
    out.suspend = decoder.TakeSuspend() || out.suspend;
    out.attributes_reply = decoder.TakeAttributesReply() || out.attributes_reply;
  }
  decoder.Timeout(out.queue);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const Charset kUtf8;
  static const Charset kLatin2 = Charset::ForCodeset("ISO-8859-2");
  const Charset* charset = (data[0] & 1) != 0 ? &kLatin2 : &kUtf8;
  const std::string_view typed(reinterpret_cast<const char*>(data + 1), size - 1);

  const Decoded whole = Decode(charset, typed, [] { return std::string_view::npos; });
  const Decoded bytewise = Decode(charset, typed, [] { return std::size_t{1}; });
  std::uint32_t state = data[0] | 0x100u;  // a small generator: the cuts differ with the seed
  const Decoded cut = Decode(charset, typed, [&state] {
    state = state * 1103515245u + 12345u;
    return std::size_t{1} + ((state >> 16) % 7);
  });
  if (!(bytewise == whole) || !(cut == whole)) __builtin_trap();
  return 0;
}
