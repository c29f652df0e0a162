#pragma once
// The machine of one test case, fuzz run or reference run: the platform as at power-on, the
// program's own variables at zero, keys from one source, and every end of the program a
// HaltCalled exception. The source must outlive it.

#include "flow/ProgramDriver.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"
#include "platform/Machine.h"

class TestMachine {
 public:
  explicit TestMachine(keyboard::KeySource& keys, MachineSetup setup = {})
      : machine_(WithTestExit(setup)), keys_(machine_.keyboard.Attach(&keys)) {
    ResetProgram();
  }
  Machine& machine() { return machine_; }

 private:
  static MachineSetup WithTestExit(MachineSetup setup) {
    setup.exit = ThrowHaltCalled;
    return setup;
  }

  Machine machine_;
  keyboard::SourceAttachment keys_;
};
