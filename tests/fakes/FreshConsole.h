#pragma once
// Puts the console back to its start-up state with keys from source, and turns every end of
// the program into a HaltCalled exception: the start of each test case and fuzz run.

#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/RunTime.h"
#include "platform/TextIO.h"

inline void StartFreshConsole(keyboard::KeySource& keys) {
  console::ResetScreen();
  console::AttachView(nullptr);
  ResetInput();
  keyboard::DetachAllSources();
  keyboard::AttachSource(&keys);
  SetExitPath(ThrowHaltCalled);
}
