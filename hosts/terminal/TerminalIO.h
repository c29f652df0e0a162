#pragma once
// The bytes between the program and its terminal: standard input and output, the write loops
// and the wait for typed bytes. Knows nothing of modes or screens.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/terminal/TerminalSize.h"

namespace terminal {

// Opens /dev/null onto any of descriptors 0-2 that is closed, so nothing opened later (the
// signal pipe, a display's socket) takes their place. First thing in main, before anything opens.
void EnsureStandardFds();

bool StandardStreamsAreTerminal();
// The terminal's size as it tells it; the defaults when it does not.
Size CurrentSize();

// Milliseconds until a moment, rounded up (a poll that wakes a fraction early would otherwise
// come back with 0 left and spin), and never below 0.
int MillisecondsUntil(std::chrono::steady_clock::time_point when);

// Writes without waiting on a terminal that does not read: the descriptor goes non-blocking for
// the write and back after, and the whole write gets at most budget_ms. Async-signal-safe with a
// budget of 0 (one write).
void WriteBounded(std::string_view bytes, int budget_ms);

// What the loops need of the signals: where they arrive, whether one that ends the program is
// waiting, and who acts on them (between two writes, in a wait for input); and, once the program
// is ending, until when a write may still wait for the terminal.
struct SignalHook {
  int (*fd)();
  bool (*exit_pending)();
  void (*handle)();
  std::optional<std::chrono::steady_clock::time_point> (*ending_deadline)();
};

class TerminalIO {
 public:
  explicit TerminalIO(SignalHook signals) : signals_(signals) {}

  // All of bytes, however slowly the terminal reads, unless it is gone; an ending signal is acted
  // on while it waits. Once the program is ending, what the terminal has not taken by the
  // ending's deadline is dropped.
  void Write(std::string_view bytes);
  // Typed bytes appended to out, as they come within timeout_ms (-1: no limit). The end of input
  // or a read error ends the program: the terminal is gone.
  void ReadInto(std::string& out, int timeout_ms);
  // Nothing more can be shown: writes fail, or the input ended.
  bool hung_up() const { return hung_up_; }

 private:
  SignalHook signals_;
  bool hung_up_ = false;
};

}  // namespace terminal
