#pragma once
// How the program ends: every end is the current machine's ending (Machine::End), which closes
// the graph, restores the host and takes the machine's exit path.

#include "platform/ExitPath.h"

[[noreturn]] void Halt(int code);
