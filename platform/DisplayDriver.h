#pragma once
// A display that shows the graphics screen: a desktop window, the terminal, a web page's canvas,
// or memory (tests). The graphics library owns the framebuffer and draws into it; a driver shows
// it and may bring keys of its own. Found by probing, entered by InitGraph, left by CloseGraph.

#include <memory>

#include "platform/Framebuffer.h"
#include "platform/GraphicsMode.h"
#include "platform/Keyboard.h"

class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;
  // The size of the picture shown, at most the mode's: fixed from the open on.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Enters the graphics mode with an empty screen; false when it cannot after all.
  virtual bool Open(const GraphicsMode& mode) = 0;
  // Shows the framebuffer as it is now, in the framebuffer's palette.
  virtual void Present(const Framebuffer& framebuffer) = 0;
  // Keys typed into the display itself (a window); nullptr when keys come from the host.
  virtual keyboard::KeySource* Keys() { return nullptr; }
  // Leaves the graphics mode; the host's text view comes back.
  virtual void Close() = 0;
};

// The displays a host offers, in the order auto-detection tries them.
struct DriverEntry {
  const char* name;  // as FUGGVENY_GRAPHICS names it
  // The display when it is there (it may ask the terminal or start a helper, but shows
  // nothing); nullptr when it is not.
  std::unique_ptr<DisplayDriver> (*probe)();
};
