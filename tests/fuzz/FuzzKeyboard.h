#pragma once
// A keyboard for the fuzzers: the input bytes are what a user typed on a terminal, decoded by the
// terminal's own key decoder. When they run out, any further wait ends the run.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hosts/codec/KeyDecoder.h"
#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"
#include "platform/ReadKey.h"
#include "platform/TextIO.h"
#include "tests/fakes/TestMachine.h"

struct FuzzInputEnd {};

class FuzzKeyboard final : public keyboard::KeySource {
 public:
  FuzzKeyboard(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  void Pump(keyboard::KeyQueue& queue, int timeout_ms) override {
    if (!fed_) {
      fed_ = true;
      KeyDecoder decoder;
      decoder.Feed(bytes_, queue);
      decoder.Timeout(queue);
      return;
    }
    // Busy polls (the graph's key wait) and blocking reads both end once nothing is left.
    if (queue.codes.empty() && (timeout_ms < 0 || ++idle_ > 64)) throw FuzzInputEnd{};
  }

 private:
  std::string_view bytes_;
  bool fed_ = false;
  int idle_ = 0;
};

// What must hold whatever was typed.
inline void CheckScreenInvariants() {
  const auto& s = console::Text();
  if (s.cursor_column >= console::kColumns || s.cursor_row >= console::kRows) __builtin_trap();
}
