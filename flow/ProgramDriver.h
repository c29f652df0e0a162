#pragma once
// The program from start to end: one menu, one function, one plot, then the end.

#include "platform/Host.h"

// The start-up order: the graphics library prepares its state with the host's displays, then
// the host takes over the text console. (Program-wide variables start at zero by themselves.)
void StartPlatform(const HostEntry& host);
// The main menu, the function questions and plot, the final key wait, Halt(0).
[[noreturn]] void MainSequence();
// Every program-wide variable and all platform state back to start-up, without a host: where
// each test case and fuzz run starts.
void ResetProgram();
