// The whole program on the in-memory console and framebuffer: the input bytes are everything the
// user types, from the first menu to the end of the graph. Each end of the program (Halt, a
// run-time error, the break) comes back as an exit code; any crash, undefined behaviour or hang
// is a finding.
#include <cstddef>
#include <cstdint>

#include "common/FunctionDefinition.h"
#include "flow/ProgramDriver.h"
#include "platform/Graph.h"
#include "platform/GraphicsMode.h"
#include "tests/fakes/MemoryDisplay.h"
#include "tests/fuzz/FuzzKeyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzKeyboard keys(data, size);
  // What start-up gives every run: all program-wide state zero, the library not initialised.
  TestMachine machine(keys,
                      {.displays = MemoryDisplays(kGraphicsMode.width, kGraphicsMode.height)});
  try {
    MainSequence();
  } catch (const HaltCalled& end) {
    // The program's own ends: 0, 106 for a malformed number, 255 for the break.
    if (end.code != 0 && end.code != kIoErrorInvalidNumber && end.code != 255) __builtin_trap();
  } catch (const FuzzInputEnd&) {
  }
  CheckScreenInvariants();
  // Never plotted: the display was never opened (the ending closes one that was).
  if (FunctionDefinition.Degree > 3 && MemoryDisplayShown().opens > 0) __builtin_trap();
  return 0;
}
