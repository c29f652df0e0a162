#pragma once
// The graphics screen in a desktop window (X11 or Wayland), drawn by the helper process
// fuggveny-window so that no window-system library runs inside the program. The helper is looked
// for next to the program (a build tree) and in the program's own libexec folder (an install);
// never anywhere the environment names.

#include <memory>
#include <string>

#include "platform/DisplayDriver.h"

// nullptr when no display server is named, the helper is missing, or it has no window to offer
// within the start-up deadline. The window shows from Open on.
std::unique_ptr<DisplayDriver> ProbeWindowDisplay();

// The same with the helper at path and the deadlines given, for tests.
struct WindowDeadlines {
  int start_ms = 2000;  // until the helper says whether it has a window
  int frame_ms = 2000;  // until a frame is on the screen
  int quit_ms = 1000;   // until the helper has gone after the window closes
};
std::unique_ptr<DisplayDriver> ProbeWindowDisplayWith(const std::string& helper,
                                                      const WindowDeadlines& deadlines);
