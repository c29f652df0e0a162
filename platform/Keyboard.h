#pragma once
// The keyboard buffer and the sources that fill it: the terminal, a graphics window, or a test
// script. Codes are those ReadKey delivers: a character, or 0 followed by a scan code.

#include <cstdint>
#include <deque>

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

// Keeps a source attached for as long as it lives: whoever owns a source owns its attachment
// (the terminal session, an open display, a test), so none is left behind on any way out.
class SourceAttachment {
 public:
  SourceAttachment() = default;
  explicit SourceAttachment(KeySource* source);  // nullptr attaches nothing
  ~SourceAttachment() { Release(); }
  SourceAttachment(SourceAttachment&& other) noexcept : source_(other.source_) {
    other.source_ = nullptr;
  }
  SourceAttachment& operator=(SourceAttachment&& other) noexcept;
  SourceAttachment(const SourceAttachment&) = delete;
  SourceAttachment& operator=(const SourceAttachment&) = delete;
  // Detaches now.
  void Release();

 private:
  KeySource* source_ = nullptr;
};

// The buffer itself, for ReadKey and KeyPressed.
KeyQueue& Queue();
// Asks every source once, in the order they were attached; when no key is waiting yet, waits up
// to timeout_ms in the first (in 10 ms slices when a second one must be heard too).
void PumpSources(int timeout_ms);
bool HasSources();
// Empties the buffer and forgets every source (a test's fresh start).
void Reset();

}  // namespace keyboard
