#include "flow/ProgramDriver.h"

#include "flow/DefineFunction.h"
#include "flow/MainMenu.h"
#include "platform/Console.h"
#include "platform/Graph.h"
#include "platform/RunTime.h"
#include "platform/Terminal.h"

void StartPlatform() {
  graph::Prepare();
  terminal::StartTextConsole();
}

void MainSequence() {
  MainMenu();
  DefineFunction();
  // The key that closed the graph is still waiting, so this ends at once.
  while (!KeyPressed()) {
  }
  Halt(0);
}
