#pragma once
// The graphics library's state and rules: the displays it may open, the one that is open, and
// the framebuffer of colour numbers it draws into. One lives in each Machine; Graph.h is how the
// program calls it.
//
// Drawing only writes the framebuffer; the display is handed the picture lazily, at the next
// wait for input, so a plot of a thousand pixels costs one frame.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/DisplayDriver.h"
#include "platform/Framebuffer.h"
#include "platform/Keyboard.h"

class GraphicsLibrary {
 public:
  // displays: what detection tries, in order; the table must outlive the library. choice: "auto"
  // (and empty, and any name the table lacks) tries them all, a name in the table that one only,
  // "none" none.
  GraphicsLibrary(keyboard::Keyboard& keyboard, std::span<const DriverEntry> displays,
                  std::string_view choice);
  ~GraphicsLibrary() { CloseDisplay(); }
  GraphicsLibrary(const GraphicsLibrary&) = delete;
  GraphicsLibrary& operator=(const GraphicsLibrary&) = delete;

  // The entry number (from 1) of the first display there, 0 when none is; probing shows nothing.
  std::int16_t Detect();
  // Opens entry number (or the one Detect found) with an empty screen, drawing colour 15; a
  // display that cannot open gives way to the next one detection would have tried. The number
  // opened, 0 when none could.
  std::int16_t Open(std::int16_t number);
  bool IsOpen() const { return display_ != nullptr; }
  // The open display leaves its mode and its keys are detached; the picture is dropped. Nothing
  // happens when none is open.
  void CloseDisplay();

  // These need an open display. Colour numbers are taken modulo 16.
  void SetColor(std::uint16_t color) { color_ = static_cast<std::uint8_t>(color & 0x0Fu); }
  void Line(int x1, int y1, int x2, int y2);
  void PutPixel(int x, int y, std::uint16_t color);

  // The picture as drawn so far (presented or not).
  const Framebuffer& Screen() const { return framebuffer_; }
  // Hands the open display the picture if anything was drawn since it was last shown.
  void PresentPicture();

 private:
  bool Allowed(const DriverEntry& entry) const;
  std::unique_ptr<DisplayDriver> ProbeFrom(std::size_t first, std::int16_t& number);
  void SetPixel(int x, int y) {
    if (framebuffer_.Contains(x, y)) framebuffer_.Set(x, y, color_);
  }

  keyboard::Keyboard& keyboard_;
  std::span<const DriverEntry> displays_;
  std::string choice_;
  std::unique_ptr<DisplayDriver> detected_;  // found by Detect, taken over by Open
  std::int16_t detected_number_ = 0;
  std::unique_ptr<DisplayDriver> display_;  // the open screen
  keyboard::SourceAttachment keys_;         // the open display's own keys, while it is open
  Framebuffer framebuffer_;
  std::uint8_t color_ = 15;
  bool dirty_ = false;  // drawn since the display was last shown the picture
};
