#pragma once
// The graphics screen in a desktop window of its own (SDL2 over X11 or Wayland).

#include <functional>
#include <memory>

#include "platform/DisplayDriver.h"
#include "platform/Keyboard.h"

// nullptr when no display server answers (an offscreen or dummy video driver counts as none).
// The program reaches this through the window module (see WindowModule.h), so that SDL and its
// libraries load only when a window is tried; tests link it directly.
std::unique_ptr<DisplayDriver> OpenWindowDisplay();

// The module's entry point: the same, as a plain pointer the caller owns.
extern "C" DisplayDriver* FuggvenyOpenWindowDisplay();

// Keys typed into the window, as ReadKey codes: Enter, Esc, Backspace, Tab, the cursor block and
// F1-F10 by their codes, text through code page 852 ('?' where it has no character), Ctrl with a
// letter as its control code and Ctrl-C as the break; closing the window counts as Esc. Window
// events that need the picture drawn again call redraw. Needs SDL's events, not a window.
class WindowKeys final : public keyboard::KeySource {
 public:
  explicit WindowKeys(std::function<void()> redraw) : redraw_(std::move(redraw)) {}
  void Pump(keyboard::KeyQueue& queue, int timeout_ms) override;

 private:
  std::function<void()> redraw_;
};
