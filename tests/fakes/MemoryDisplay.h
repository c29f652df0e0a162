#pragma once
// A display that only keeps what it is shown: the graphics screen without a screen, for tests
// and benchmarks.

#include <span>

#include "platform/DisplayDriver.h"

// What the memory display was shown, for the test to read after the graph has closed.
struct MemoryDisplayRecord {
  Framebuffer last_frame;  // as it was at the last Present
  int opens = 0;
  int presents = 0;
  int closes = 0;
};
MemoryDisplayRecord& MemoryDisplayShown();

// A driver table with one entry, "memory", that probes a memory display of this size; the
// record starts over. For a machine's displays.
std::span<const DriverEntry> MemoryDisplays(int width, int height);
