#include "platform/drivers/DriverTable.h"

#include "platform/drivers/TerminalDisplay.h"
#include "platform/drivers/WindowModule.h"

namespace {

// A display server that answers wins over the terminal: its pixels are real and its own.
constexpr DriverEntry kDrivers[] = {
    {"window", "a desktop window (X11 or Wayland)", CreateWindowDisplay},
    {"terminal", "the terminal itself (sixel, kitty graphics or character cells)",
     CreateTerminalDisplay},
};

}  // namespace

std::span<const DriverEntry> DisplayDrivers() { return kDrivers; }
