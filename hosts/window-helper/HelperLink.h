#pragma once
// The helper's end of the socket to the program (helper side only).

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/window/ExecutableDirectory.h"
#include "hosts/window/WindowProtocol.h"
#include "platform/Keyboard.h"

namespace helper_link {

inline void Send(window_protocol::Kind kind, const std::uint8_t* bytes = nullptr,
                 std::size_t length = 0) {
  window_protocol::Message message{kind, static_cast<std::uint8_t>(length), {}};
  if (length > 0) std::memcpy(message.bytes, bytes, length);
  // The program gone: nothing left to do here.
  if (send(window_protocol::kSocketFd, &message, sizeof message, MSG_NOSIGNAL) !=
      static_cast<ssize_t>(sizeof message)) {
    std::_Exit(0);
  }
}

// The picture the program draws into (fd 4), read-only; nullptr when it cannot be mapped.
inline const std::uint8_t* MapPicture() {
  void* mapped = mmap(nullptr, window_protocol::kSharedBytes, PROT_READ, MAP_SHARED,
                      window_protocol::kPictureFd, 0);
  return mapped == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(mapped);
}

// The colours the program sent with the picture, as the frame just announced has them.
inline Palette PictureColors(const std::uint8_t* picture) {
  Palette palette{};
  std::memcpy(palette.data(), picture + window_protocol::kPaletteOffset, sizeof palette);
  return palette;
}

// Replaces this process with the helper executable name beside it (same pid, same socket and
// picture), with one argument or none; returns only when that cannot be done.
inline void Become(const char* name, const char* argument = nullptr) {
  const std::string dir = ExecutableDirectory();
  if (dir.empty()) return;
  const std::string exe = dir + "/" + name;
  std::string name_copy(name);
  std::string argument_copy(argument != nullptr ? argument : "");
  char* argv[] = {name_copy.data(), argument != nullptr ? argument_copy.data() : nullptr, nullptr};
  execv(exe.c_str(), argv);
}

// The next message from the program: kFrame or kQuit; anything else (the socket's end, a message
// that is not whole or not the program's to send) counts as kQuit.
inline window_protocol::Kind Receive() {
  window_protocol::Message message{};
  // MSG_TRUNC: the packet's own length, so that a longer one is not taken for its first bytes.
  const ssize_t n = recv(window_protocol::kSocketFd, &message, sizeof message, MSG_TRUNC);
  const bool known = n > 0 && window_protocol::Valid(message, n) &&
                     (message.kind == window_protocol::Kind::kFrame ||
                      message.kind == window_protocol::Kind::kQuit);
  return known ? message.kind : window_protocol::Kind::kQuit;
}

// The keys gathered so far, to the program.
inline void SendKeys(keyboard::KeyQueue& queue) {
  if (queue.break_requested) {
    queue.break_requested = false;
    Send(window_protocol::Kind::kBreak);
  }
  while (!queue.codes.empty()) {
    std::array<std::uint8_t, window_protocol::kMaxCodes> codes{};
    std::size_t n = 0;
    while (n < codes.size() && !queue.codes.empty()) {
      codes[n++] = queue.codes.front();
      queue.codes.pop_front();
    }
    Send(window_protocol::Kind::kKeys, codes.data(), n);
  }
}

// The picture's place in a window of the given size: the largest whole scale that fits (at
// least 1), centred.
struct Placement {
  int x, y, scale;
};
inline Placement Place(int width, int height) {
  int scale = std::min(width / window_protocol::kWidth, height / window_protocol::kHeight);
  if (scale < 1) scale = 1;
  return {(width - window_protocol::kWidth * scale) / 2,
          (height - window_protocol::kHeight * scale) / 2, scale};
}

}  // namespace helper_link
