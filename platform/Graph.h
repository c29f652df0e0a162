#pragma once
// The graphics library as the program calls it: a 16-colour pixel screen in a framebuffer of its
// own, shown by the display that DetectGraph finds among those the current machine was built
// with (GraphicsLibrary.h holds the state and its rules).
//
// Drawing only writes the framebuffer; the display is handed the picture lazily, at the next wait
// for input (PresentScreens), so a plot of a thousand pixels costs one frame.

#include <cstdint>
#include <string_view>

#include "platform/DisplayDriver.h"
#include "platform/Framebuffer.h"

// The driver number DetectGraph stores when no display is there; InitGraph then fails.
inline constexpr std::int16_t kGraphNotDetected = -2;

// Probes the machine's displays in their order, as its display choice allows: auto (the default,
// and what any name the table lacks means) tries them all; a name in the table asks for that one
// only; none finds nothing. driver becomes the found entry's number (from 1) or
// kGraphNotDetected; mode is 0. Probing shows nothing yet.
void DetectGraph(std::int16_t& driver, std::int16_t& mode);
// Opens the detected display (or probes entry number driver again) with an empty screen, drawing
// colour 15. On failure the library stays not initialised and driver becomes kGraphNotDetected.
// No driver files exist here, so path means nothing.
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
// grey on black, cursor at 1,1). Nothing happens when no screen is open. The only way a display
// is left: an end of the program while the screen is open closes it as the ending's first step.
void CloseGraph();

namespace graph {

bool IsOpen();
// The picture as drawn so far (presented or not).
const Framebuffer& Screen();
// Hands the open display the picture if anything was drawn since it was last shown.
void PresentPicture();

}  // namespace graph
