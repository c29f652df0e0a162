#pragma once
// The last step of every end of the program: ending the process, or, in tests, a throw the test
// catches. Depends on nothing.

// Thrown by the test exit path instead of ending the process.
struct HaltCalled {
  int code;
};

// Must not return: it ends the process or throws.
using ExitPath = void (*)(int code);

// The process's own end: the C streams flushed, then the exit, with no destructor run.
[[noreturn]] void ExitProcess(int code);
// The tests' end: throws HaltCalled{code}.
void ThrowHaltCalled(int code);
