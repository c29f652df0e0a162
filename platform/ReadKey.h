#pragma once
// Waiting for keys, and the one place where what was drawn is shown: before every wait the
// graphics screen (when open) and then the text screen are presented, in that order.

#include <cstdint>

// Waits for a key; an extended key gives 0 and then its scan code at the next call.
std::uint8_t ReadKey();
// True while a key is waiting; does not take it. May sleep a few milliseconds when none is.
bool KeyPressed();
// Shows the pictures drawn so far: the graphics screen's new pixels, then the text screen.
void PresentScreens();
