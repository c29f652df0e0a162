#pragma once
// A host shows the platform to the user: it takes over the text console's view and keyboard and
// offers the displays the graphics library may open. flow/Main.cpp picks one from its table.

#include <span>

#include "platform/DisplayDriver.h"

struct HostEntry {
  const char* name;
  const char* description;
  // Attaches the host's console view and key source and registers its own shutdown step; ends
  // the program when the host cannot run here (say, no terminal).
  void (*start)();
  // The displays this host offers, in the order auto-detection tries them.
  std::span<const DriverEntry> displays;
};
