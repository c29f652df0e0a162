/*
 * Writes text to the console byte by byte and reads input from one line buffer kept in the current
 * machine. NextByte calls ReadLine only when that buffer is used up, and it returns the current
 * byte without consuming it; the public reads advance the position themselves. A typed line is
 * stored with its closing CR, which is what stops the scanning loops.
 */
#include "platform/TextIO.h"

#include <cstdio>

#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/Machine.h"
#include "platform/ReadKey.h"

namespace {

InputLine& Line() { return CurrentMachine().line; }

bool IsBlank(std::uint8_t c) { return c == ' ' || c == '\t'; }

// The console's line editor: echo, Backspace, Esc rubs out the whole line, Enter ends it.
void ReadLine() {
  InputLine& line = Line();
  line.length = 0;
  line.position = 0;
  for (;;) {
    const std::uint8_t key = ReadKey();
    // A 0 announces an extended key whose code comes with the next call; left unread, that code
    // would be taken for a typed character.
    if (key == 0) {
      ReadKey();  // extended keys do nothing while a line is typed
      continue;
    }
    if (key == '\r') {
      // The CR comes on top of the typed bytes, so the buffer needs room for kMaxLineLength + 1.
      line.bytes[line.length++] = '\r';
      console::NewLine();
      return;
    }
    if (key == 8) {
      if (line.length > 0) {
        --line.length;
        console::EraseBack();
      }
      continue;
    }
    if (key == 27) {
      for (; line.length > 0; --line.length) console::EraseBack();
      continue;
    }
    // A full line drops further characters without echo, yet Enter, Backspace and Esc still work
    // because they are tested first.
    if (key < ' ' || line.length == kMaxLineLength) continue;
    line.bytes[line.length++] = key;
    console::PutByte(key);
  }
}

std::uint8_t NextByte() {
  InputLine& line = Line();
  if (line.UsedUp()) ReadLine();
  return line.bytes[line.position];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void Write(std::string_view bytes) {
  for (char c : bytes) console::PutByte(static_cast<std::uint8_t>(c));
}

void Write(char character) { console::PutByte(static_cast<std::uint8_t>(character)); }

void Write(std::int32_t value) {
  // The longest value, -2147483648, takes 11 characters and the terminating zero.
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  Write(std::string_view(text));
}

void Writeln() { console::NewLine(); }

// The whole token must fit the syntax: "12x", a lone sign and "$" all give nullopt.
std::optional<std::int32_t> ParseInteger(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  if (token.front() == '$') {
    token.remove_prefix(1);
    if (token.empty() || token.size() > 8) return std::nullopt;
    for (char c : token) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      magnitude = magnitude * 16 + digit;
    }
    // Hexadecimal gives the 32-bit pattern: $FFFFFFFF is -1.
    const auto pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    // Negating as unsigned avoids signed overflow: "-$80000000" stays INT32_MIN, and "-$1" gives
    // -1.
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(pattern)) : pattern;
  }
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing on a long token. 2147483648
    // itself passes here because it is valid after a minus sign; the range check below rejects it
    // without one.
    if (magnitude > std::int64_t{1} << 31) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t ReadInteger(std::uint32_t location) {
  PresentScreens();
  InputLine& line = Line();
  // Blanks and whole lines in front of the number are passed over.
  while (IsBlank(NextByte()) || NextByte() == '\r') ++line.position;
  // The line is loaded by now, and the scan stops at a blank or the CR without consuming it. After
  // "12 34" the first call returns 12 and leaves the position on the blank, which the next call
  // skips.
  const std::size_t start = line.position;
  while (!IsBlank(line.bytes[line.position]) && line.bytes[line.position] != '\r') ++line.position;
  const std::string_view token(reinterpret_cast<const char*>(line.bytes.data() + start),
                               line.position - start);
  const auto value = ParseInteger(token);
  if (!value) RunError(kIoErrorInvalidNumber, location);
  return *value;
}

std::uint8_t ReadChar() {
  PresentScreens();
  const std::uint8_t c = NextByte();
  ++Line().position;
  return c;
}

void Readln() {
  PresentScreens();
  while (NextByte() != '\r') ++Line().position;
  ++Line().position;
}

void RunError(std::uint8_t code, std::uint32_t location) {
  char text[48];
  // The high and low halves of location are printed apart: code 106 at 0x00123456 gives "Runtime
  // error 106 at 0012:3456."
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", static_cast<unsigned>(code),
                static_cast<unsigned>(location >> 16), static_cast<unsigned>(location & 0xFFFFu));
  Write(std::string_view(text));
  Writeln();
  Halt(code);
}
