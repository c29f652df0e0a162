/*
 * Gives the program plain functions for graphics, each acting on the current machine's library,
 * looked up anew at every call. The drawing calls go through OpenLibrary, which ends the program
 * when no screen is open, while the size queries and CloseGraph accept that state. The driver
 * number travels by reference: DetectGraph stores it, and InitGraph reads it and writes back the
 * outcome.
 */
#include "platform/Graph.h"

#include <string_view>

#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/Machine.h"

namespace {

GraphicsLibrary& Library() { return CurrentMachine().graph; }

// What a drawing call without an open screen gets: the message under the text, then the end.
GraphicsLibrary& OpenLibrary() {
  GraphicsLibrary& library = Library();
  if (!library.IsOpen()) {
    for (char c : std::string_view("BGI Error: Graphics not initialized (use InitGraph)")) {
      console::PutByte(static_cast<std::uint8_t>(c));
    }
    console::NewLine();
    // Halt does not return, so the library handed back below has an open screen.
    Halt(1);
  }
  return library;
}

}  // namespace

void DetectGraph(std::int16_t& driver, std::int16_t& mode) {
  driver = kGraphNotDetected;
  mode = 0;
  // Only a positive entry number replaces the failure value: when Detect gives 0, driver stays -2.
  if (const std::int16_t found = Library().Detect(); found > 0) driver = found;
}

void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view /*path*/) {
  const std::int16_t opened = Library().Open(driver);
  if (opened == 0) {
    driver = kGraphNotDetected;
    return;
  }
  // This can differ from the number asked for, since a display that fails to open gives way to a
  // later entry.
  driver = opened;
  mode = 0;
}

std::int16_t GetMaxX() {
  const GraphicsLibrary& library = Library();
  // A picture 640 wide gives 639, as columns count from 0.
  return library.IsOpen() ? static_cast<std::int16_t>(library.Screen().Width() - 1) : 0;
}

std::int16_t GetMaxY() {
  const GraphicsLibrary& library = Library();
  return library.IsOpen() ? static_cast<std::int16_t>(library.Screen().Height() - 1) : 0;
}

void SetColor(std::uint16_t color) { OpenLibrary().SetColor(color); }

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  OpenLibrary().Line(x1, y1, x2, y2);
}

void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t color) {
  OpenLibrary().PutPixel(x, y, color);
}

void CloseGraph() {
  GraphicsLibrary& library = Library();
  // Without this return, a call with no screen open would wipe the text screen.
  if (!library.IsOpen()) return;
  // Emptied first, so a display that hands the terminal back to the text view shows it empty.
  console::ClearWith(console::kStartAttribute);
  library.CloseDisplay();
}

namespace graph {

bool IsOpen() { return Library().IsOpen(); }
const Framebuffer& Screen() { return Library().Screen(); }
void PresentPicture() { Library().PresentPicture(); }

}  // namespace graph
