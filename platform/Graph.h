#pragma once
// The graphics library: a 16-colour pixel screen in a framebuffer of its own, shown by the display
// driver that DetectGraph finds (a desktop window, the terminal, or memory for tests).
//
// Drawing only writes the framebuffer; the driver is handed the picture lazily, at the next wait
// for input (console::Flush), so a plot of a thousand pixels costs one frame.

#include <cstdint>
#include <string_view>

#include "platform/Framebuffer.h"

// The driver number DetectGraph stores when no display is there; InitGraph then fails.
inline constexpr std::int16_t kGraphNotDetected = -2;

// Picks the display by FUGGVENY_GRAPHICS: auto (the default, and what any other value means)
// tries the window, then the terminal; window or terminal asks for that one only; none finds
// nothing. driver becomes a positive number, or kGraphNotDetected; mode is 0.
void DetectGraph(std::int16_t& driver, std::int16_t& mode);
// Opens the detected display with an empty screen, drawing colour 15. On failure the library
// stays not initialised and driver becomes kGraphNotDetected. No driver files exist here, so
// path means nothing.
void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
// The largest column and row of the open screen; 0 while none is open.
std::int16_t GetMaxX();
std::int16_t GetMaxY();
// These three need an open screen: without one the first call writes "BGI Error: Graphics not
// initialized (use InitGraph)" and a line end on the text screen, and ends with exit code 1.
// Colour numbers are taken modulo 16.
void SetColor(std::uint16_t color);
// Both end points included; the parts off the screen are not drawn.
void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// A point off the screen draws nothing.
void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t color);
// Leaves graphics: the display closes and the text screen comes back empty (blank cells in light
// grey on black, cursor at 1,1). Nothing happens when no screen is open.
void CloseGraph();

namespace graph {

// The library's start-up: not initialised, nothing detected.
void Prepare();
bool IsOpen();
// The picture as drawn so far (presented or not).
const Framebuffer& Screen();

// For tests: DetectGraph finds an in-memory display of this size first, whatever the
// environment says; MemoryDisplay.h reads what it was shown.
void UseMemoryDisplay(int width, int height);
// For tests: DetectGraph finds no display at all.
void UseNoDisplay();
// Back to the real table, chosen by FUGGVENY_GRAPHICS.
void UseSystemDisplays();

}  // namespace graph
