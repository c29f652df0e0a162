/*
 * Two ways out: one ends the process, one throws instead.
 */
#include "platform/ExitPath.h"

#include <cstdio>
#include <cstdlib>

void ExitProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

void ThrowHaltCalled(int code) { throw HaltCalled{code}; }
