#pragma once
// A display that shows the graphics screen: a desktop window, the terminal, or memory (tests).
// The graphics library owns the framebuffer and draws into it; a driver presents it and may
// bring keys of its own.

#include <memory>

#include "platform/Framebuffer.h"
#include "platform/Keyboard.h"

class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;
  // The mode's size in pixels; fixed while the driver is open.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Shows the framebuffer as it is now.
  virtual void Present(const Framebuffer& framebuffer) = 0;
  // Keys typed into the display itself (a window); nullptr when keys come from the terminal.
  virtual keyboard::KeySource* Keys() { return nullptr; }
  // Leaves the graphics mode; the text screen comes back.
  virtual void Close() = 0;
};

// The drivers in the order auto-detection tries them; the first whose create succeeds wins.
struct DriverEntry {
  const char* name;  // as FUGGVENY_GRAPHICS names it
  const char* description;
  std::unique_ptr<DisplayDriver> (*create)();  // nullptr result: this display is not there
};
