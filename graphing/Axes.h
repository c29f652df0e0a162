#pragma once
// The graphics screen and the axes the curve is drawn on: cyan, through the centre of the
// screen, with an arrowhead at the right and top ends and a tick every 5 pixels.

// Detects the display and opens it; whether that worked shows at the first drawing.
void OpenGraphics();
// Opens the screen, then draws both axes, their arrowheads and their ticks.
void DrawAxes();
// Back to the text screen.
void CloseGraphics();
