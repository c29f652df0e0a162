#pragma once
// The program from start to end: one menu, one function, one plot, then the end.

// The main menu, the function questions and plot, the final key wait, Halt(0). Runs on the
// current machine, whose host has taken over the text console.
[[noreturn]] void MainSequence();
// The program's own variables back to zero, as the run-time gives them at start: where each
// test case and fuzz run that runs program code in one process starts. (The platform's state is
// the machine's: a new machine is a fresh one.)
void ResetProgram();
