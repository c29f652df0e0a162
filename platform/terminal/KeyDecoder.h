#pragma once
// Turns the bytes a terminal sends into console key codes: UTF-8 into code page 852 bytes, the
// escape sequences of cursor and function keys into extended keys, Ctrl-C into the break.

#include <cstdint>
#include <string>

#include "platform/Keyboard.h"

class KeyDecoder {
 public:
  // Decodes what it can; an incomplete sequence waits for more bytes or for Timeout().
  void Feed(std::string_view bytes, keyboard::KeyQueue& queue);
  // Nothing more arrived in time: a pending lone Esc is an Esc, a cut sequence an unlisted key.
  void Timeout(keyboard::KeyQueue& queue);
  bool Pending() const { return !pending_.empty(); }

 private:
  // Returns how many bytes of pending_ it used, 0 when it needs more.
  std::size_t DecodeOne(keyboard::KeyQueue& queue, bool at_timeout);
  std::size_t DecodeEscape(keyboard::KeyQueue& queue, bool at_timeout);

  std::string pending_;
};
