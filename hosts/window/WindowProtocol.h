#pragma once
// What the program and its window helper (fuggveny-window) say to each other. The helper gets a
// packet socket as fd 3 and the picture's shared memory as fd 4: kWidth x kHeight colour indices,
// then the palette they are shown in (16 x 0xRRGGBB, 32 bits each in the machine's byte order),
// both written by the program before each kFrame. Every message on the socket is one Message,
// whole.
//
//   helper -> program: kReady (a window exists, not shown yet) or kNoDisplay, once at start;
//                      kShown after each kFrame; kKeys, kBreak and kClosed whenever they happen.
//   program -> helper: kFrame (the shared picture changed: show it), kQuit.

#include <cstddef>
#include <cstdint>

#include "platform/GraphicsMode.h"

namespace window_protocol {

inline constexpr int kSocketFd = 3;
inline constexpr int kPictureFd = 4;
// The picture is the graphics mode's, whole.
inline constexpr int kWidth = kGraphicsMode.width;
inline constexpr int kHeight = kGraphicsMode.height;
inline constexpr std::size_t kPictureBytes = std::size_t{kWidth} * std::size_t{kHeight};
inline constexpr std::size_t kPaletteOffset = kPictureBytes;
inline constexpr std::size_t kSharedBytes = kPaletteOffset + sizeof(Palette);

enum class Kind : std::uint8_t {
  kReady = 'R',
  kNoDisplay = 'N',
  kFrame = 'F',
  kShown = 'S',
  kKeys = 'K',    // ReadKey codes in bytes[0..length)
  kBreak = 'B',   // Ctrl-C in the window
  kClosed = 'C',  // the window is gone for good (destroyed by someone else); the helper ends
  kQuit = 'Q',
};

struct Message {
  Kind kind;
  std::uint8_t length;
  std::uint8_t bytes[30];
};
static_assert(sizeof(Message) == 32);

inline constexpr std::size_t kMaxCodes = sizeof(Message::bytes);

// A message as it came off the socket: only whole messages of a known kind count.
inline bool Valid(const Message& message, std::ptrdiff_t received) {
  if (received != static_cast<std::ptrdiff_t>(sizeof(Message))) return false;
  if (message.length > kMaxCodes) return false;
  switch (message.kind) {
    case Kind::kReady:
    case Kind::kNoDisplay:
    case Kind::kFrame:
    case Kind::kShown:
    case Kind::kKeys:
    case Kind::kBreak:
    case Kind::kClosed:
    case Kind::kQuit:
      return true;
  }
  return false;
}

}  // namespace window_protocol
