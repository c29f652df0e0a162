#include "flow/ProgramDriver.h"

#include "common/FunctionDefinition.h"
#include "flow/DefineFunction.h"
#include "flow/MainMenu.h"
#include "graphing/PlotCurve.h"
#include "menukit/CursorShape.h"
#include "platform/Halt.h"
#include "platform/ReadKey.h"

void MainSequence() {
  MainMenu();
  DefineFunction();
  // The key that closed the graph is still waiting, so this ends at once.
  while (!KeyPressed()) {
  }
  Halt(0);
}

void ResetProgram() {
  FunctionDefinition = {};
  ColumnValues = {};
  PowerValue = 0;
  SavedCursorShape = 0;
}
