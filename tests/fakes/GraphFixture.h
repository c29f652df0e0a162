#pragma once
// The console fixture with the graphics library on an in-memory display: the picture can be read
// while the screen is open (Drawn) and after it was closed (Shown); a failing test leaves the
// picture it saw as <Suite>.<Test>.png in the working directory.

#include <cstdint>

#include "platform/Framebuffer.h"
#include "tests/fakes/ConsoleFixture.h"

class GraphScreenTest : public ConsoleTest {
 protected:
  void Fresh() override;
  void TearDown() override;

  // The next DetectGraph finds a memory display of this size (640 x 480 unless changed).
  static void UseScreen(int width, int height);
  // The picture as drawn so far, while the screen is open.
  static const Framebuffer& Drawn();
  // The picture the display was last shown.
  static const Framebuffer& Shown();
};

// Columns of the picture holding at least one pixel of the colour.
int ColumnsWithColor(const Framebuffer& picture, std::uint8_t color);
