/*
 * Calls the reset of each platform part in turn, graphics first and shutdown steps last.
 */
#include "platform/ResetPlatform.h"

#include "platform/Console.h"
#include "platform/Graph.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"
#include "platform/TextIO.h"

void ResetPlatform() {
  graph::Prepare();
  graph::UseDrivers({});
  keyboard::Reset();
  ResetInput();
  console::ResetScreen();
  ClearShutdownSteps();
}
