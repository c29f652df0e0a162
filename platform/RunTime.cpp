/*
 * Ends the program through one replaceable exit path. Halt calls the current path, by default
 * ExitProcess, which runs the shutdown steps, flushes the C streams and exits. RunError writes its
 * report first, then halts with the same code.
 */
#include "platform/RunTime.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/TextIO.h"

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
    // Taken off the list before it runs, so a step that ends the program itself is not run a
    // second time.
    auto step = std::move(steps.back());
    steps.pop_back();
    step();
  }
}

void Halt(int code) {
  current_path(code);
  std::abort();  // an exit path that returns is a bug
}

void RunError(std::uint8_t code, std::uint32_t location) {
  char text[48];
  // Code 5 at location 0x00010002 reads "Runtime error 005 at 0001:0002."
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", static_cast<unsigned>(code),
                static_cast<unsigned>(location >> 16), static_cast<unsigned>(location & 0xFFFFu));
  Write(std::string_view(text));
  Writeln();
  Halt(code);
}
