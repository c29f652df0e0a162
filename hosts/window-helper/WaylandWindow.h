#pragma once
// The window as a plain Wayland client (helper side): xdg-shell, shared-memory buffers, keys
// through xkbcommon. No GL and no toolkit, so it starts in milliseconds, costs a few megabytes, and
// does not depend on what a compositor offers beyond the core (no seat: no keys, still a window).

#include <cstdint>

// Runs the window for the program on the socket, showing picture (see WindowProtocol.h); returns
// the helper's exit status. Says kNoDisplay and ends with 1 when no compositor gives a window.
int RunWaylandWindow(const std::uint8_t* picture);
