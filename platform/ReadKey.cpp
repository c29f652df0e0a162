#include "platform/ReadKey.h"

#include <stdexcept>

#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/Machine.h"

namespace {

// Ctrl-C while the console waits: shown as ^C on its own line, then the break exit code.
[[noreturn]] void Break(Machine& machine) {
  machine.keyboard.Queue().break_requested = false;
  machine.console.PutByte('^');
  machine.console.PutByte('C');
  machine.console.NewLine();
  Halt(255);
}

}  // namespace

void PresentScreens() { CurrentMachine().PresentScreens(); }

std::uint8_t ReadKey() {
  Machine& machine = CurrentMachine();
  auto& queue = machine.keyboard.Queue();
  for (;;) {
    // Keys typed before Ctrl-C are taken first; the break comes where it was typed.
    if (!queue.codes.empty()) {
      const std::uint8_t code = queue.codes.front();
      queue.codes.pop_front();
      return code;
    }
    if (queue.break_requested) Break(machine);
    if (!machine.keyboard.HasSources()) throw std::logic_error("ReadKey with no keyboard attached");
    // Keys already waiting (typed ahead, pasted) are taken before the screen is shown, so that a
    // burst of input costs one frame, not one per read.
    machine.keyboard.PumpSources(0);
    if (!queue.codes.empty() || queue.break_requested) continue;
    machine.PresentScreens();
    machine.keyboard.PumpSources(-1);
  }
}

bool KeyPressed() {
  Machine& machine = CurrentMachine();
  auto& queue = machine.keyboard.Queue();
  if (!queue.codes.empty()) return true;
  if (queue.break_requested) Break(machine);
  machine.PresentScreens();
  // A short sleep keeps the callers' busy polls off the processor.
  machine.keyboard.PumpSources(10);
  if (queue.codes.empty() && queue.break_requested) Break(machine);
  return !queue.codes.empty();
}
