#pragma once
// The start of each test case and fuzz run: every program-wide variable and all platform state
// back to start-up, keys from source, and every end of the program a HaltCalled exception. The
// returned attachment keeps source attached for as long as the caller holds it.

#include "flow/ProgramDriver.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"

[[nodiscard]] inline keyboard::SourceAttachment StartFreshConsole(keyboard::KeySource& keys) {
  ResetProgram();
  SetExitPath(ThrowHaltCalled);
  return keyboard::SourceAttachment(&keys);
}
