#include "platform/ReadKey.h"

#include <stdexcept>

#include "platform/Console.h"
#include "platform/Graph.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"

namespace {

// Ctrl-C while the console waits: shown as ^C on its own line, then the break exit code.
[[noreturn]] void Break() {
  keyboard::Queue().break_requested = false;
  console::PutByte('^');
  console::PutByte('C');
  console::NewLine();
  Halt(255);
}

}  // namespace

void PresentScreens() {
  graph::PresentPicture();
  console::Flush();
}

std::uint8_t ReadKey() {
  auto& queue = keyboard::Queue();
  for (;;) {
    // Keys typed before Ctrl-C are taken first; the break comes where it was typed.
    if (!queue.codes.empty()) {
      const std::uint8_t code = queue.codes.front();
      queue.codes.pop_front();
      return code;
    }
    if (queue.break_requested) Break();
    if (!keyboard::HasSources()) throw std::logic_error("ReadKey with no keyboard attached");
    PresentScreens();
    keyboard::PumpSources(-1);
  }
}

bool KeyPressed() {
  auto& queue = keyboard::Queue();
  if (!queue.codes.empty()) return true;
  if (queue.break_requested) Break();
  PresentScreens();
  // A short sleep keeps the callers' busy polls off the processor.
  keyboard::PumpSources(10);
  if (queue.codes.empty() && queue.break_requested) Break();
  return !queue.codes.empty();
}
