#include "platform/Graph.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"

namespace {

struct GraphState {
  std::unique_ptr<DisplayDriver> detected;  // found by DetectGraph, taken over by InitGraph
  std::int16_t detected_number = 0;
  std::unique_ptr<DisplayDriver> driver;  // the open screen
  keyboard::SourceAttachment keys;        // the open display's own keys, while it is open
  Framebuffer framebuffer;
  std::uint8_t color = 15;
  bool dirty = false;  // drawn since the driver was last shown the picture
  bool shutdown_step_added = false;
};

GraphState state;
std::span<const DriverEntry> drivers;
std::string wanted_display;

// Which entries the wanted display lets detection try; empty or unknown means all.
bool Allowed(const DriverEntry& entry) {
  if (wanted_display.empty() || wanted_display == "auto") return true;
  if (wanted_display == "none") return false;
  for (const DriverEntry& known : drivers) {
    if (wanted_display == known.name) return wanted_display == entry.name;
  }
  return true;
}

// The first display from table entry first on that the wanted display allows and that is there;
// number becomes its entry number (from 1).
std::unique_ptr<DisplayDriver> ProbeFrom(std::size_t first, std::int16_t& number) {
  for (std::size_t i = first; i < drivers.size(); ++i) {
    if (!Allowed(drivers[i])) continue;
    if (auto display = drivers[i].probe()) {
      number = static_cast<std::int16_t>(i + 1);
      return display;
    }
  }
  return nullptr;
}

// The driver leaves its mode; the text screen model is left as it is.
void CloseDriver() {
  if (!state.driver) return;
  state.keys.Release();
  state.driver->Close();
  state.driver.reset();
}

[[noreturn]] void NotInitialised() {
  for (char c : std::string_view("BGI Error: Graphics not initialized (use InitGraph)")) {
    console::PutByte(static_cast<std::uint8_t>(c));
  }
  console::NewLine();
  Halt(1);
}

void SetPixel(int x, int y) {
  if (state.framebuffer.Contains(x, y)) state.framebuffer.Set(x, y, state.color);
}

}  // namespace

void DetectGraph(std::int16_t& driver, std::int16_t& mode) {
  state.detected.reset();
  state.detected_number = 0;
  driver = kGraphNotDetected;
  mode = 0;
  state.detected = ProbeFrom(0, state.detected_number);
  if (state.detected) driver = state.detected_number;
}

void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view /*path*/) {
  CloseDriver();
  std::unique_ptr<DisplayDriver> display;
  if (driver > 0 && driver == state.detected_number && state.detected) {
    display = std::move(state.detected);
  } else if (driver > 0 && static_cast<std::size_t>(driver) <= drivers.size()) {
    display = drivers[static_cast<std::size_t>(driver - 1)].probe();
  }
  state.detected.reset();
  state.detected_number = 0;
  bool opened = display && display->Open();
  // A display found but unable to open after all (a window whose helper failed before anything
  // was shown) gives way to the next one detection would have tried.
  while (!opened && driver > 0) {
    display = ProbeFrom(static_cast<std::size_t>(driver), driver);
    if (!display) break;
    opened = display->Open();
  }
  if (!opened) {
    driver = kGraphNotDetected;
    return;
  }
  mode = 0;
  state.driver = std::move(display);
  state.framebuffer.Resize(state.driver->Width(), state.driver->Height());
  state.color = 15;
  state.dirty = true;  // the empty screen is a picture too
  state.keys = keyboard::SourceAttachment(state.driver->Keys());
  if (!state.shutdown_step_added) {
    // Any end of the program while the screen is open closes the display before the host's text
    // view is restored (steps run newest first), so both come back in order.
    state.shutdown_step_added = true;
    AddShutdownStep(CloseDriver);
  }
}

std::int16_t GetMaxX() {
  return state.driver ? static_cast<std::int16_t>(state.framebuffer.Width() - 1) : 0;
}

std::int16_t GetMaxY() {
  return state.driver ? static_cast<std::int16_t>(state.framebuffer.Height() - 1) : 0;
}

void SetColor(std::uint16_t color) {
  if (!state.driver) NotInitialised();
  state.color = static_cast<std::uint8_t>(color & 0x0Fu);
}

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  if (!state.driver) NotInitialised();
  state.dirty = true;
  int ax = x1, ay = y1, bx = x2, by = y2;
  const int dx = std::abs(bx - ax);
  const int dy = std::abs(by - ay);
  // Drawn from the end with the smaller major coordinate, so a line is the same pixels whichever
  // end comes first.
  if (dx >= dy) {
    if (ax > bx) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    const int step = ay <= by ? 1 : -1;
    int d = 2 * dy - dx;
    for (int x = ax, y = ay; x <= bx; ++x) {
      SetPixel(x, y);
      if (d > 0) {
        y += step;
        d -= 2 * dx;
      }
      d += 2 * dy;
    }
  } else {
    if (ay > by) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    const int step = ax <= bx ? 1 : -1;
    int d = 2 * dx - dy;
    for (int y = ay, x = ax; y <= by; ++y) {
      SetPixel(x, y);
      if (d > 0) {
        x += step;
        d -= 2 * dy;
      }
      d += 2 * dx;
    }
  }
}

void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t color) {
  if (!state.driver) NotInitialised();
  if (!state.framebuffer.Contains(x, y)) return;
  state.framebuffer.Set(x, y, static_cast<std::uint8_t>(color & 0x0Fu));
  state.dirty = true;
}

void CloseGraph() {
  if (!state.driver) return;
  // Emptied first, so a display that hands the terminal back to the text view shows it empty.
  console::ClearWith(console::kStartAttribute);
  CloseDriver();
  state.framebuffer = Framebuffer{};
}

namespace graph {

void UseDrivers(std::span<const DriverEntry> table, std::string_view wanted) {
  drivers = table;
  wanted_display = wanted;
}

void Prepare() {
  CloseDriver();
  state = GraphState{};
}

bool IsOpen() { return state.driver != nullptr; }

const Framebuffer& Screen() { return state.framebuffer; }

void PresentPicture() {
  if (state.driver && state.dirty) {
    state.dirty = false;
    state.driver->Present(state.framebuffer);
  }
}

}  // namespace graph
