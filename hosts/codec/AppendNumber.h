#pragma once
// Decimal numbers into escape sequences, without the formatted-output machinery: a frame holds
// hundreds of them.

#include <charconv>
#include <cstdint>
#include <string>

inline void AppendNumber(std::string& out, std::int64_t n) {
  char text[20];  // the most an int64_t takes, sign included
  out.append(text, std::to_chars(text, text + sizeof text, n).ptr);
}
