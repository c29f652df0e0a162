/*
 * Turns terminal bytes, which may arrive cut at any point, into key codes in a KeyQueue. Feed
 * appends them to pending_ and has DecodeOne take one item at a time from the front; items that
 * start with ESC go on to DecodeEscape. Both return the number of bytes used, and 0 leaves an
 * incomplete item in place for the next Feed. Timeout sets at_timeout, under which each path uses
 * at least one byte, so its loop ends.
 */
#include "platform/terminal/KeyDecoder.h"

#include <string_view>

#include "platform/CodePage852.h"

namespace {

using keyboard::KeyQueue;

// "ESC [ n ~" keys by their number n.
std::uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return keyboard::kHome;
    case 4:
    case 8:
      return keyboard::kEnd;
    case 2:
      return keyboard::kInsert;
    case 3:
      return keyboard::kDelete;
    case 5:
      return keyboard::kPageUp;
    case 6:
      return keyboard::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(keyboard::kF1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      // The numbering skips 16, hence the second base: 18 gives kF1 + 5 + 1, which is F7.
      return static_cast<std::uint8_t>(keyboard::kF1 + 5 + (n - 17));
    default:
      return keyboard::kUnlisted;
  }
}

// The key a final letter names, in both "ESC [" and "ESC O" form.
std::uint8_t LetterKey(char final) {
  switch (final) {
    case 'A':
      return keyboard::kUp;
    case 'B':
      return keyboard::kDown;
    case 'C':
      return keyboard::kRight;
    case 'D':
      return keyboard::kLeft;
    case 'H':
      return keyboard::kHome;
    case 'F':
      return keyboard::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(keyboard::kF1 + (final - 'P'));
    default:
      return keyboard::kUnlisted;
  }
}

// Gives 0 for a byte that cannot start a character, such as a stray continuation byte.
int Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, KeyQueue& queue) {
  pending_.append(bytes);
  while (!pending_.empty()) {
    if (queue.break_requested) {  // what follows the break is never read
      pending_.clear();
      return;
    }
    const std::size_t used = DecodeOne(queue, false);
    if (used == 0) return;
    pending_.erase(0, used);
  }
}

void KeyDecoder::Timeout(KeyQueue& queue) {
  while (!pending_.empty()) pending_.erase(0, DecodeOne(queue, true));
}

std::size_t KeyDecoder::DecodeOne(KeyQueue& queue, bool at_timeout) {
  const auto lead = static_cast<unsigned char>(pending_[0]);
  if (lead == 27) return DecodeEscape(queue, at_timeout);
  if (lead == 3) {
    // The break is a flag, not a queued key, and Feed checks it before decoding the next item.
    queue.break_requested = true;
    return 1;
  }
  if (lead == 127) {  // the Backspace key of most terminals
    queue.PushKey(keyboard::kBackspace);
    return 1;
  }
  if (lead < 0x80) {
    queue.PushKey(lead);
    return 1;
  }
  const int length = Utf8Length(lead);
  if (length == 0) {
    queue.PushKey('?');
    return 1;
  }
  if (pending_.size() < static_cast<std::size_t>(length)) {
    if (!at_timeout) return 0;
    queue.PushKey('?');
    return pending_.size();
  }
  // The mask keeps the lead byte's payload bits: length 2 gives 0x1F. For C3 A9 that leaves 3, and
  // (3 << 6) | 0x29 is 0xE9.
  char32_t cp = lead & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(pending_[static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      queue.PushKey('?');
      // The offending byte is not used up, so it is decoded afresh: C3 41 gives '?' and then 'A'.
      return static_cast<std::size_t>(i);
    }
    cp = (cp << 6) | (next & 0x3Fu);
  }
  const int byte = codepage852::FromUnicode(cp);
  queue.PushKey(byte < 0 ? static_cast<std::uint8_t>('?') : static_cast<std::uint8_t>(byte));
  return static_cast<std::size_t>(length);
}

std::size_t KeyDecoder::DecodeEscape(KeyQueue& queue, bool at_timeout) {
  if (pending_.size() == 1) {
    // A lone ESC may be the Esc key or the start of a sequence; only the timeout can tell.
    if (!at_timeout) return 0;
    queue.PushKey(keyboard::kEscape);
    return 1;
  }
  const char kind = pending_[1];
  if (kind == 27) {  // Esc pressed twice: the first stands alone
    queue.PushKey(keyboard::kEscape);
    // The second ESC stays pending because it may open a sequence: ESC ESC [ A gives Esc, then Up.
    return 1;
  }
  if (kind == 'O') {  // SS3: one final byte, possibly after modifier digits
    // The digits are skipped without effect, so ESC O 5 P gives F1 just as ESC O P does.
    std::size_t i = 2;
    while (i < pending_.size() && pending_[i] >= '0' && pending_[i] <= '9') ++i;
    if (i == pending_.size()) {
      if (!at_timeout) return 0;
      queue.PushExtended(keyboard::kUnlisted);
      return i;
    }
    queue.PushExtended(LetterKey(pending_[i]));
    return i + 1;
  }
  if (kind == '_' || kind == 'P' || kind == ']') {
    // String replies (graphics protocol answers, colour reports): end at ST or BEL, never keys.
    for (std::size_t i = 2; i < pending_.size(); ++i) {
      if (pending_[i] == 7) return i + 1;
      if (pending_[i] == 27 && i + 1 < pending_.size() && pending_[i + 1] == '\\') return i + 2;
    }
    // While the terminator is missing the reply stays pending and is searched again from its start
    // at the next Feed. At the timeout it is dropped whole, so its text does not turn into typed
    // characters.
    if (!at_timeout) return 0;
    return pending_.size();
  }
  if (kind != '[') {  // Alt with a key, or anything else: a key, but none the program knows
    queue.PushExtended(keyboard::kUnlisted);
    // Both bytes are used, otherwise the second would arrive as an ordinary typed key.
    return 2;
  }
  // CSI: parameter bytes, intermediate bytes, one final byte.
  std::size_t i = 2;
  if (i < pending_.size() && pending_[i] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (i + 1 >= pending_.size()) {
      if (!at_timeout) return 0;
      queue.PushExtended(keyboard::kUnlisted);
      return pending_.size();
    }
    const char f = pending_[i + 1];
    queue.PushExtended(f >= 'A' && f <= 'E' ? static_cast<std::uint8_t>(keyboard::kF1 + (f - 'A'))
                                            : keyboard::kUnlisted);
    return i + 2;
  }
  const std::size_t params_start = i;
  while (i < pending_.size() && pending_[i] >= 0x30 && pending_[i] <= 0x3F) ++i;
  const std::size_t params_end = i;
  while (i < pending_.size() && pending_[i] >= 0x20 && pending_[i] <= 0x2F) ++i;
  if (i == pending_.size()) {
    if (!at_timeout) return 0;
    queue.PushExtended(keyboard::kUnlisted);
    return i;
  }
  const char final = pending_[i];
  const std::string_view params(pending_.data() + params_start, params_end - params_start);
  // Replies to our own queries (device attributes, cursor position, window size) are no keys.
  const bool private_reply = !params.empty() && (params[0] == '?' || params[0] == '>');
  // Final 'R' counts as a cursor report here, so LetterKey gets an 'R' only from the ESC O form.
  if ((private_reply && final == 'c') || final == 'R' || final == 't' || final == 'y') {
    return i + 1;
  }
  if (final == '~') {
    int n = 0;
    for (char c : params) {
      // Only the first parameter names the key; what follows ';' is ignored, so "3;5" is still
      // Delete.
      if (c == ';') break;
      // The bound on n stops a long digit string from overflowing the int. The -1 matches no case
      // in TildeKey and becomes an unlisted key, as does the 0 left by empty parameters.
      if (c < '0' || c > '9' || n > 1000) {
        n = -1;
        break;
      }
      n = n * 10 + (c - '0');
    }
    queue.PushExtended(TildeKey(n));
  } else if (final >= 0x40 && final <= 0x7E) {
    // The parameters are not passed on, so a modified arrow counts as the plain one: ESC [ 1 ; 5 C
    // gives kRight.
    queue.PushExtended(LetterKey(final));
  } else {
    queue.PushExtended(keyboard::kUnlisted);
  }
  return i + 1;
}
