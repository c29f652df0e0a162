/*
 * Reports the terminal display as not there by returning nullptr.
 */
#include "platform/drivers/TerminalDisplay.h"

std::unique_ptr<DisplayDriver> CreateTerminalDisplay() { return nullptr; }
