/*
 * Runs each graphics test against a memory display and, when a test has failed, saves its picture
 * as a PNG before the base fixture's teardown. The picture comes from the graphics library while
 * the screen is open, and from the display's record afterwards.
 */
#include "tests/fakes/GraphFixture.h"

#include <iostream>
#include <string>

#include "hosts/terminal/PngWriter.h"
#include "platform/Graph.h"
#include "tests/fakes/MemoryDisplay.h"

void GraphScreenTest::Fresh() { StartOver({.displays = MemoryDisplays(640, 480)}); }

void GraphScreenTest::TearDown() {
  if (HasFailure()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path = std::string(info->test_suite_name()) + "." + info->name() + ".png";
    const Framebuffer& picture = graph::IsOpen() ? Drawn() : Shown();
    if (WritePng(picture, path)) std::cout << "the picture is in " << path << "\n";
  }
  ConsoleTest::TearDown();
}

void GraphScreenTest::UseScreen(int width, int height) {
  // The machine's table is the memory display's: its next probe takes the new size.
  MemoryDisplays(width, height);
}

const Framebuffer& GraphScreenTest::Drawn() { return graph::Screen(); }

const Framebuffer& GraphScreenTest::Shown() { return MemoryDisplayShown().last_frame; }

// Stops at the first match in a column, so a vertical line counts once and a horizontal line of 10
// pixels counts as 10.
int ColumnsWithColor(const Framebuffer& picture, std::uint8_t color) {
  int columns = 0;
  for (int x = 0; x < picture.Width(); ++x) {
    for (int y = 0; y < picture.Height(); ++y) {
      if (picture.At(x, y) == color) {
        ++columns;
        break;
      }
    }
  }
  return columns;
}
