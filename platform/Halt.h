#pragma once
// How the program ends. Every end goes through one replaceable exit path, so tests can catch an
// end and the program can undo what its hosts changed (the terminal's modes) before it exits.
// Depends on nothing: every other unit may end the program through it.

#include <functional>

// Thrown by the test exit path instead of ending the process.
struct HaltCalled {
  int code;
};

// Must not return: it ends the process or throws.
using ExitPath = void (*)(int code);

// The program's path runs the shutdown steps and exits; tests throw HaltCalled. nullptr gives the
// program's path back.
void SetExitPath(ExitPath path);
void ThrowHaltCalled(int code);

// Steps run before the process exits, newest first: whoever changes something outside the
// process (the terminal, a display) undoes it here, once.
void AddShutdownStep(std::function<void()> step);
void RunShutdownSteps();
// Forgets the steps without running them (a test's fresh start).
void ClearShutdownSteps();

[[noreturn]] void Halt(int code);
