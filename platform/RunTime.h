#pragma once
// How the program ends: Halt with an exit code, or a run-time error report. All ends go through
// one replaceable exit path, so tests can catch an end and the program can restore the terminal.

#include <cstdint>
#include <functional>

// Thrown by the test exit path instead of ending the process.
struct HaltCalled {
  int code;
};

// Must not return: it ends the process or throws.
using ExitPath = void (*)(int code);

// The program's path runs the shutdown steps (terminal restore) and exits; tests throw HaltCalled.
void SetExitPath(ExitPath path);
void ThrowHaltCalled(int code);

// Steps run before the process exits, newest first; the console view registers its restore here.
void AddShutdownStep(std::function<void()> step);
void RunShutdownSteps();

[[noreturn]] void Halt(int code);

// Writes "Runtime error NNN at SSSS:OOOO." and a line end at the cursor, then ends with code.
[[noreturn]] void RunError(std::uint8_t code, std::uint32_t location);
