#pragma once
// Turns the bytes a terminal sends into console key codes: UTF-8 (or the terminal's single-byte
// set) into code page 852 bytes, the escape sequences of cursor and function keys into extended
// keys, Ctrl-C into the break. One pass over the bytes: a sequence is never scanned twice, and
// one that grows past kMaxSequence is dropped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Keyboard.h"

class Charset;

class KeyDecoder {
 public:
  static constexpr std::size_t kMaxSequence = 4096;

  // Typed bytes in this set (nullptr: UTF-8); the charset must outlive the decoder.
  void SetCharset(const Charset* charset) { charset_ = charset; }

  // Decodes what it can; an incomplete sequence waits for more bytes or for Timeout().
  void Feed(std::string_view bytes, keyboard::KeyQueue& queue);
  // Nothing more arrived in time: a pending lone Esc is an Esc, a cut sequence an unlisted key.
  void Timeout(keyboard::KeyQueue& queue);
  bool Pending() const { return state_ != State::kGround; }

  // Ctrl-Z was typed since the last call: the host suspends the program.
  bool TakeSuspend();
  // A device-attributes reply was dropped since the last call.
  bool TakeAttributesReply();

 private:
  enum class State {
    kGround,
    kUtf8,           // inside a multibyte character
    kEscape,         // after ESC
    kEscapeEscape,   // after ESC ESC: Alt with a sequence, or two Escs
    kCsi,            // ESC [ ...
    kLinuxFunction,  // ESC [ [
    kSs3,            // ESC O ...
    kString,         // ESC ] / ESC P / ESC _ up to BEL or ESC backslash
    kStringEscape,   // an ESC inside a string
  };

  void Byte(unsigned char byte, keyboard::KeyQueue& queue);
  void Ground(unsigned char byte, keyboard::KeyQueue& queue);
  void Escape(unsigned char byte, keyboard::KeyQueue& queue);
  void Csi(unsigned char byte, keyboard::KeyQueue& queue);
  void FinishCsi(unsigned char final, keyboard::KeyQueue& queue);
  // The key a sequence names, or an unlisted one when Alt came with it.
  void PushSequenceKey(std::uint8_t scan, keyboard::KeyQueue& queue);
  void Start(State state);

  const Charset* charset_ = nullptr;
  State state_ = State::kGround;
  bool alt_ = false;
  std::size_t length_ = 0;  // bytes of the current sequence so far
  bool overlong_ = false;   // past kMaxSequence: dropped when it ends
  std::string params_;      // CSI parameter bytes, at most kMaxSequence
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  bool suspend_ = false;
  bool attributes_reply_ = false;
};
