/*
 * Passes each halt to the current machine, which must exist.
 */
#include "platform/Halt.h"

#include "platform/Machine.h"

void Halt(int code) { CurrentMachine().End(code); }
