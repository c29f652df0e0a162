#pragma once
// The keyboard buffer and the sources that fill it: the terminal, a graphics window, or a test
// script. One lives in each Machine. Codes are those ReadKey delivers: a character, or 0 followed
// by a scan code.

#include <cstdint>
#include <deque>
#include <vector>

namespace keyboard {

// Scan codes of the extended keys.
inline constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79,
                              kPageUp = 73, kPageDown = 81, kInsert = 82, kDelete = 83, kF1 = 59;
// A key with no code of its own (an unknown escape sequence): extended, listed nowhere.
inline constexpr std::uint8_t kUnlisted = 0xFF;

inline constexpr std::uint8_t kEnter = 13, kEscape = 27, kBackspace = 8;

struct KeyQueue {
  std::deque<std::uint8_t> codes;
  bool break_requested = false;

  void PushKey(std::uint8_t code) { codes.push_back(code); }
  void PushExtended(std::uint8_t scan) {
    codes.push_back(0);
    codes.push_back(scan);
  }
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits at most timeout_ms (negative: without limit) for input and adds its keys to queue.
  virtual void Pump(KeyQueue& queue, int timeout_ms) = 0;
};

class Keyboard;

// Keeps a source attached for as long as it lives: whoever owns a source owns its attachment
// (the terminal session, an open display, a test), so none is left behind on any way out. It
// must not outlive the keyboard it is attached to.
class SourceAttachment {
 public:
  SourceAttachment() = default;
  SourceAttachment(Keyboard& keyboard, KeySource* source);  // nullptr attaches nothing
  ~SourceAttachment() { Release(); }
  SourceAttachment(SourceAttachment&& other) noexcept
      : keyboard_(other.keyboard_), source_(other.source_) {
    other.source_ = nullptr;
  }
  SourceAttachment& operator=(SourceAttachment&& other) noexcept;
  SourceAttachment(const SourceAttachment&) = delete;
  SourceAttachment& operator=(const SourceAttachment&) = delete;
  // Detaches now.
  void Release();

 private:
  Keyboard* keyboard_ = nullptr;
  KeySource* source_ = nullptr;
};

// The key buffer and the sources attached to it.
class Keyboard {
 public:
  Keyboard() = default;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  [[nodiscard]] SourceAttachment Attach(KeySource* source) { return {*this, source}; }
  // The buffer itself, for ReadKey and KeyPressed.
  KeyQueue& Queue() { return queue_; }
  // Asks every source once, in the order they were attached; when no key is waiting yet, waits
  // up to timeout_ms in the first (in 10 ms slices when a second one must be heard too).
  void PumpSources(int timeout_ms);
  bool HasSources() const { return !sources_.empty(); }

 private:
  friend class SourceAttachment;

  KeyQueue queue_;
  std::vector<KeySource*> sources_;
};

}  // namespace keyboard
