/*
 * Prepares graphics, starts the web console, then runs the program.
 */
#include "flow/ProgramDriver.h"
#include "platform/Graph.h"
#include "platform/web/WebHost.h"

int main() {
  graph::Prepare();
  web::StartWebConsole();
  MainSequence();
}
