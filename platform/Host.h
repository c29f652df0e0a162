#pragma once
// A host shows the platform to the user: it takes over the text console's view and keyboard and
// offers the displays the graphics library may open. Each host's main hands one to the program.

#include <span>
#include <string_view>

#include "platform/DisplayDriver.h"

struct HostEntry {
  // Attaches the host's console view and key source and registers its own shutdown step; ends
  // the program when the host cannot run here (say, no terminal).
  void (*start)();
  // The displays this host offers, in the order auto-detection tries them.
  std::span<const DriverEntry> displays;
  // Which of them the user asked for, by name (graph::UseDrivers); empty for any.
  std::string_view wanted_display;
};
