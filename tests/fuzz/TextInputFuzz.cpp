// Bytes typed at the terminal, through the line editor into the number and character reads.
// Every outcome must be a value, or the end with run-time error 106 (or the break, 255).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzKeyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzKeyboard keys(data, size);
  TestMachine machine(keys);
  try {
    for (;;) {
      const std::int32_t value = ReadInteger(0x0000'0001);
      static_cast<void>(static_cast<std::int8_t>(value));
      Readln();
      CheckScreenInvariants();
      static_cast<void>(ReadChar());
      Readln();
      CheckScreenInvariants();
    }
  } catch (const HaltCalled& end) {
    if (end.code != kIoErrorInvalidNumber && end.code != 255) __builtin_trap();
  } catch (const FuzzInputEnd&) {
  }
  CheckScreenInvariants();
  return 0;
}
