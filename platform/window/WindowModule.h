#pragma once
// The window display lives in a module of its own, fuggveny-window.so: SDL and the fifty-odd
// libraries it brings cost milliseconds at every start, so they are loaded only when a window is
// tried. The module is looked for next to the program (a build tree) and in the program's own
// library folder (an install); never anywhere the environment names.

#include <memory>

#include "platform/DisplayDriver.h"

// nullptr when no display server is named, the module is missing, or no window opens.
std::unique_ptr<DisplayDriver> ProbeWindowDisplay();
