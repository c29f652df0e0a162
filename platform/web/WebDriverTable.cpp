/*
 * Offers the page's canvas as the only display driver in this table.
 */
#include "platform/drivers/DriverTable.h"
#include "platform/web/CanvasDisplay.h"

namespace {

constexpr DriverEntry kDrivers[] = {
    {"canvas", "the page's canvas", CreateCanvasDisplay},
};

}  // namespace

std::span<const DriverEntry> DisplayDrivers() { return kDrivers; }
