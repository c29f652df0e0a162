#pragma once
// The graphics screen on the page's canvas: 640 x 480 in the VGA palette, shown over the text
// screen while the graph is up.

#include <memory>

#include "platform/DisplayDriver.h"

std::unique_ptr<DisplayDriver> ProbeCanvasDisplay();
