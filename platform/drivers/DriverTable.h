#pragma once
// The displays the graphics library can open, in the order auto-detection tries them.

#include <span>

#include "platform/drivers/DisplayDriver.h"

std::span<const DriverEntry> DisplayDrivers();
