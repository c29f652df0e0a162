#pragma once
// The graphics screen drawn inside the terminal: real pixels (sixel or the kitty protocol) where
// the terminal has them, braille or half-block cells elsewhere.

#include <memory>

#include "platform/drivers/DisplayDriver.h"

// nullptr when standard output is no colour terminal.
std::unique_ptr<DisplayDriver> CreateTerminalDisplay();
