#pragma once
// A display that only keeps what it is shown: the graphics screen without a screen, for tests
// and benchmarks.

#include <memory>

#include "platform/drivers/DisplayDriver.h"

// What the memory displays were shown, for the test to read after the graph has closed.
struct MemoryDisplayRecord {
  Framebuffer last_frame;  // as it was at the last Present
  int presents = 0;
  int closes = 0;
};
MemoryDisplayRecord& MemoryDisplayShown();

std::unique_ptr<DisplayDriver> CreateMemoryDisplay(int width, int height);
