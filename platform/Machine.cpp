#include "platform/Machine.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// The one piece of state outside a machine: which machine is current.
Machine* current = nullptr;

}  // namespace

Machine::Machine(const MachineSetup& setup)
    : graph(keyboard, setup.displays, setup.graphics),
      exit_(setup.exit != nullptr ? setup.exit : ExitProcess),
      previous_(current) {
  current = this;
}

Machine::~Machine() {
  // A machine destroyed out of order would leave the current one dangling.
  if (current != this) std::abort();
  current = previous_;
}

Machine& CurrentMachine() {
  if (current == nullptr) throw std::logic_error("no machine");
  return *current;
}

void Machine::PresentScreens() {
  graph.PresentPicture();
  console.Flush();
}

bool Machine::Enter(Stage stage) {
  if (stage_ >= stage) return false;
  stage_ = stage;
  step_deadline_ = std::chrono::steady_clock::now() + kEndingStepBudget;
  return true;
}

void Machine::Unwind() {
  // The display first: closing it may hand the terminal back to the text view, which the host's
  // restore then leaves as the user should find it.
  if (Enter(Stage::kClosingGraph)) graph.CloseDisplay();
  if (Enter(Stage::kRestoringHost) && host_restore_) host_restore_(*step_deadline_);
}

void Machine::End(int code) {
  Unwind();
  Enter(Stage::kExiting);
  exit_(code);
  std::abort();  // an exit path that returns is a bug
}
