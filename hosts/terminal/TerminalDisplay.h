#pragma once
// The graphics screen drawn inside the terminal: real pixels (sixel or the kitty protocol) where
// the terminal has them, braille or half-block cells elsewhere.

#include <memory>

#include "platform/DisplayDriver.h"

// The display in the method and mode the terminal answers for; nullptr when the terminal host is
// not running. Asks the terminal, but changes nothing on it until Open.
std::unique_ptr<DisplayDriver> ProbeTerminalDisplay();
