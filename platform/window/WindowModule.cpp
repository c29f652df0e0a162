/*
 * Finds the window display's opening function in a shared library at run time and calls it. The
 * probe first checks the environment, then takes the function from a lookup that runs once and
 * keeps its result, even a failed one, for later probes. The plain pointer it returns passes
 * straight into a unique_ptr.
 */
#include "platform/window/WindowModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool EnvironmentHas(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::string ProgramDirectory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string exe(path, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

using OpenFunction = DisplayDriver* (*)();

OpenFunction LoadModule() {
  static OpenFunction open = []() -> OpenFunction {
    const std::string dir = ProgramDirectory();
    if (dir.empty()) return nullptr;
    for (const std::string& path :
         {dir + "/fuggveny-window.so", dir + "/" FUGGVENY_MODULE_DIR "/fuggveny-window.so"}) {
      // Kept loaded for good: SDL's exit handlers live in it.
      if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        return reinterpret_cast<OpenFunction>(dlsym(module, "FuggvenyOpenWindowDisplay"));
      }
    }
    return nullptr;
  }();
  return open;
}

}  // namespace

std::unique_ptr<DisplayDriver> ProbeWindowDisplay() {
  // No server named: not worth loading anything.
  if (!EnvironmentHas("DISPLAY") && !EnvironmentHas("WAYLAND_DISPLAY")) return nullptr;
  const OpenFunction open = LoadModule();
  if (open == nullptr) return nullptr;
  return std::unique_ptr<DisplayDriver>(open());
}
