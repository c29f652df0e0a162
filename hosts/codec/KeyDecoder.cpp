#include "hosts/codec/KeyDecoder.h"

#include <string_view>
#include <utility>

#include "hosts/codec/Charset.h"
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

int Utf8Length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// A byte that, outside a sequence, is its own key code: what typed and pasted text is made of.
bool PlainByte(unsigned char byte) {
  return byte != 0 && byte != 3 && byte != 27 && byte != 0x1A && byte < 127;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, KeyQueue& queue) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (queue.break_requested) {  // what follows the break is never read
      Start(State::kGround);
      return;
    }
    // A run of plain bytes goes to the queue in one step, so a paste costs little per byte.
    std::size_t end = i;
    if (state_ == State::kGround) {
      while (end < bytes.size() && PlainByte(static_cast<unsigned char>(bytes[end]))) ++end;
    }
    if (end > i) {
      queue.codes.insert(queue.codes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
      continue;
    }
    Byte(static_cast<unsigned char>(bytes[i++]), queue);
  }
}

void KeyDecoder::Timeout(KeyQueue& queue) {
  switch (state_) {
    case State::kEscapeEscape:
      queue.PushKey(keyboard::kEscape);
      [[fallthrough]];
    case State::kEscape:
      queue.PushKey(keyboard::kEscape);
      break;
    case State::kUtf8:
      if (alt_) {
        queue.PushExtended(keyboard::kUnlisted);
      } else {
        queue.PushKey('?');
      }
      break;
    case State::kCsi:
    case State::kLinuxFunction:
    case State::kSs3:
      if (!overlong_) queue.PushExtended(keyboard::kUnlisted);
      break;
    case State::kGround:
    case State::kString:
    case State::kStringEscape:
      break;  // strings are replies, never keys
  }
  Start(State::kGround);
}

bool KeyDecoder::TakeSuspend() { return std::exchange(suspend_, false); }

bool KeyDecoder::TakeAttributesReply() { return std::exchange(attributes_reply_, false); }

void KeyDecoder::Start(State state) {
  state_ = state;
  if (state == State::kGround) {
    alt_ = false;
    overlong_ = false;
    length_ = 0;
    params_.clear();
  }
}

void KeyDecoder::Byte(unsigned char byte, KeyQueue& queue) {
  if (state_ != State::kGround && ++length_ > kMaxSequence) overlong_ = true;
  switch (state_) {
    case State::kGround:
      Ground(byte, queue);
      return;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {  // cut short: the lead stands for '?', the byte for itself
        if (alt_) {
          queue.PushExtended(keyboard::kUnlisted);
        } else {
          queue.PushKey('?');
        }
        Start(State::kGround);
        Ground(byte, queue);
        return;
      }
      code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
      if (--utf8_left_ == 0) {
        if (alt_) {
          queue.PushExtended(keyboard::kUnlisted);
        } else {
          const int code = codepage852::FromUnicode(code_point_);
          queue.PushKey(code < 0 ? static_cast<std::uint8_t>('?')
                                 : static_cast<std::uint8_t>(code));
        }
        Start(State::kGround);
      }
      return;
    case State::kEscape:
      Escape(byte, queue);
      return;
    case State::kEscapeEscape:
      if (byte == '[' || byte == 'O') {  // Alt with a cursor or function key
        alt_ = true;
        state_ = byte == '[' ? State::kCsi : State::kSs3;
      } else {  // the first Esc stood alone; the second starts over
        queue.PushKey(keyboard::kEscape);
        if (byte != 27) {
          state_ = State::kEscape;
          length_ = 1;
          Escape(byte, queue);
        }
      }
      return;
    case State::kCsi:
      Csi(byte, queue);
      return;
    case State::kLinuxFunction:
      PushSequenceKey(byte >= 'A' && byte <= 'E'
                          ? static_cast<std::uint8_t>(keyboard::kF1 + (byte - 'A'))
                          : keyboard::kUnlisted,
                      queue);
      Start(State::kGround);
      return;
    case State::kSs3:
      if (byte >= '0' && byte <= '9') return;  // modifier digits
      if (byte == 27 || byte < 0x20) {         // a sequence cut short by a new one or a control key
        if (!overlong_) queue.PushExtended(keyboard::kUnlisted);
        Start(State::kGround);
        Ground(byte, queue);
        return;
      }
      if (!overlong_) PushSequenceKey(LetterKey(static_cast<char>(byte)), queue);
      Start(State::kGround);
      return;
    case State::kString:
      if (byte == 7) Start(State::kGround);
      if (byte == 27) state_ = State::kStringEscape;
      return;
    case State::kStringEscape:
      if (byte == '\\') {
        Start(State::kGround);
      } else if (byte != 27) {
        state_ = State::kString;
      }
      return;
  }
}

void KeyDecoder::Ground(unsigned char byte, KeyQueue& queue) {
  if (byte == 27) {
    state_ = State::kEscape;
    length_ = 1;
    return;
  }
  if (byte == 3) {
    queue.break_requested = true;
    return;
  }
  if (byte == 0) {  // Ctrl-@ (Ctrl-Space): the extended key 0, 3, never a bare 0
    queue.PushExtended(3);
    return;
  }
  if (byte == 0x1A) {  // Ctrl-Z in raw mode: the terminal's suspend, not a key
    suspend_ = true;
    return;
  }
  if (byte == 127) {  // the Backspace key of most terminals
    queue.PushKey(keyboard::kBackspace);
    return;
  }
  if (byte < 0x80) {
    queue.PushKey(byte);
    return;
  }
  if (charset_ != nullptr && !charset_->Utf8()) {
    const int code = charset_->Decode(byte);
    queue.PushKey(code < 0 ? static_cast<std::uint8_t>('?') : static_cast<std::uint8_t>(code));
    return;
  }
  const int length = Utf8Length(byte);
  if (length == 0) {
    queue.PushKey('?');
    return;
  }
  code_point_ = byte & (0x7Fu >> length);
  utf8_left_ = length - 1;
  state_ = State::kUtf8;
}

void KeyDecoder::Escape(unsigned char byte, KeyQueue& queue) {
  switch (byte) {
    case '[':
      state_ = State::kCsi;
      return;
    case 'O':
      state_ = State::kSs3;
      return;
    case ']':
    case 'P':
    case '_':
      // String replies (graphics protocol answers, colour reports): end at ST or BEL, never keys.
      state_ = State::kString;
      return;
    case 27:
      state_ = State::kEscapeEscape;
      return;
    case 3:  // the break is never part of a key
      Start(State::kGround);
      Ground(byte, queue);
      return;
    default:
      break;
  }
  // Alt with a key, or anything else: a key, but none the program knows. A UTF-8 letter after
  // the Esc is read whole, so it leaves no stray bytes.
  const bool utf8 = charset_ == nullptr || charset_->Utf8();
  if (utf8 && byte >= 0x80 && Utf8Length(byte) != 0) {
    Start(State::kGround);
    alt_ = true;
    code_point_ = 0;
    utf8_left_ = Utf8Length(byte) - 1;
    state_ = State::kUtf8;
    return;
  }
  queue.PushExtended(keyboard::kUnlisted);
  Start(State::kGround);
}

void KeyDecoder::Csi(unsigned char byte, KeyQueue& queue) {
  if (byte == '[' && params_.empty() && length_ == (alt_ ? 4u : 3u)) {
    state_ = State::kLinuxFunction;  // the Linux console's F1-F5: ESC [ [ A..E
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {  // parameter and intermediate bytes
    if (params_.size() < kMaxSequence) params_ += static_cast<char>(byte);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    FinishCsi(byte, queue);
    Start(State::kGround);
    return;
  }
  // Cut short by a new sequence or a control key: what came is a key the program does not know.
  if (!overlong_) queue.PushExtended(keyboard::kUnlisted);
  Start(State::kGround);
  if (byte < 0x20) Ground(byte, queue);
}

void KeyDecoder::FinishCsi(unsigned char final, KeyQueue& queue) {
  if (overlong_) return;
  std::size_t params_end = 0;
  while (params_end < params_.size() && params_[params_end] >= 0x30) ++params_end;
  const std::string_view params(params_.data(), params_end);
  // Replies to our own queries (device attributes, cursor position, window size) are no keys.
  const bool private_reply = !params.empty() && (params[0] == '?' || params[0] == '>');
  if (private_reply && final == 'c') {
    attributes_reply_ = true;
    return;
  }
  if (final == 'R' || final == 't' || final == 'y') return;
  if (final == '~') {
    int n = 0;
    for (char c : params) {
      if (c == ';') break;
      if (c < '0' || c > '9' || n > 1000) {
        n = -1;
        break;
      }
      n = n * 10 + (c - '0');
    }
    PushSequenceKey(TildeKey(n), queue);
  } else {
    PushSequenceKey(LetterKey(static_cast<char>(final)), queue);
  }
}

void KeyDecoder::PushSequenceKey(std::uint8_t scan, KeyQueue& queue) {
  queue.PushExtended(alt_ ? keyboard::kUnlisted : scan);
}
