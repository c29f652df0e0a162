#pragma once
// The program from start to end: one menu, one function, one plot, then the end.

// Binds the console to the terminal and prepares the graphics library.
void StartPlatform();
// The main menu, the function questions and plot, the final key wait, Halt(0).
[[noreturn]] void MainSequence();
