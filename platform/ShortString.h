#pragma once
// Length-prefixed single-byte strings: a length byte and at most Capacity code page 852 bytes.
// Assigning or appending past the capacity drops what does not fit, which is exactly the cut the
// program relies on for its 80- and 255-character strings.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/CodePage852.h"

template <std::size_t Capacity>
class ShortString {
  static_assert(Capacity <= 255, "the length is one byte");

 public:
  constexpr ShortString() = default;
  constexpr explicit ShortString(std::string_view bytes) { Append(bytes); }
  template <std::size_t Other>
  constexpr ShortString(const ShortString<Other>& other) {  // NOLINT: cutting copy, as assigned
    Append(other.View());
  }

  constexpr std::uint8_t Length() const { return length_; }
  constexpr std::string_view View() const { return {bytes_.data(), length_}; }
  constexpr std::uint8_t operator[](std::size_t index) const {
    return static_cast<std::uint8_t>(bytes_[index]);
  }

  constexpr void Clear() { length_ = 0; }
  constexpr void Append(std::uint8_t byte) {
    if (length_ < Capacity) bytes_[length_++] = static_cast<char>(byte);
  }
  constexpr void Append(std::string_view bytes) {
    for (char c : bytes) Append(static_cast<std::uint8_t>(c));
  }
  template <std::size_t Other>
  constexpr void Append(const ShortString<Other>& other) {
    Append(other.View());
  }

  friend constexpr bool operator==(const ShortString& a, const ShortString& b) {
    return a.View() == b.View();
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, Capacity> bytes_{};
};

using String = ShortString<255>;

// A program text written in UTF-8 in the source, stored as its code page 852 bytes. Evaluated at
// compile time, so a character the page lacks is a build error, not a '?' on the screen.
consteval String Cp852(std::string_view utf8) {
  String out;
  std::size_t i = 0;
  auto next = [&] { return static_cast<unsigned char>(utf8[i++]); };
  while (i < utf8.size()) {
    const unsigned char lead = next();
    char32_t cp = 0;
    int extra = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1Fu;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0Fu;
      extra = 2;
    } else {
      throw "text is not valid UTF-8 within the basic plane";
    }
    for (int k = 0; k < extra; ++k) cp = (cp << 6) | (next() & 0x3Fu);
    const int byte = codepage852::FromUnicode(cp);
    if (byte < 0) throw "character not in code page 852";
    out.Append(static_cast<std::uint8_t>(byte));
  }
  return out;
}
