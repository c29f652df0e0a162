#pragma once
// The run-time's text input and output on the console: Write, Writeln, Read and Readln, and the
// run-time error report. Input comes line by line through the console's line editor; reads take
// from the current line, which the current machine keeps.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/InputLine.h"
#include "platform/ShortString.h"

inline constexpr std::uint8_t kIoErrorInvalidNumber = 106;

void Write(std::string_view bytes);
template <std::size_t N>
void Write(const ShortString<N>& text) {
  Write(text.View());
}
void Write(char character);
void Write(std::int32_t value);
void Writeln();

// Reads a signed 32-bit integer; a malformed one ends the program with run-time error 106,
// reported at location (a fixed value per call site).
std::int32_t ReadInteger(std::uint32_t location);
// The next character of the line; the end of the line gives 13.
std::uint8_t ReadChar();
// Drops the rest of the line, waiting for one when the current one is used up.
void Readln();

// The number syntax alone: optional sign, then decimal digits within the signed 32-bit range or
// "$" and one to eight hexadecimal digits.
std::optional<std::int32_t> ParseInteger(std::string_view token);

// Writes "Runtime error NNN at SSSS:OOOO." and a line end at the cursor, then ends with code.
[[noreturn]] void RunError(std::uint8_t code, std::uint32_t location);
