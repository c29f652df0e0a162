#include "platform/Halt.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<std::function<void()>>& ShutdownSteps() {
  static std::vector<std::function<void()>> steps;
  return steps;
}

void ExitProcess(int code) {
  RunShutdownSteps();
  std::fflush(nullptr);
  std::_Exit(code);
}

ExitPath current_path = ExitProcess;

}  // namespace

void SetExitPath(ExitPath path) { current_path = path != nullptr ? path : ExitProcess; }

void ThrowHaltCalled(int code) { throw HaltCalled{code}; }

void AddShutdownStep(std::function<void()> step) { ShutdownSteps().push_back(std::move(step)); }

void RunShutdownSteps() {
  auto& steps = ShutdownSteps();
  while (!steps.empty()) {
    auto step = std::move(steps.back());
    steps.pop_back();
    step();
  }
}

void ClearShutdownSteps() { ShutdownSteps().clear(); }

void Halt(int code) {
  current_path(code);
  std::abort();  // an exit path that returns is a bug
}
