#pragma once
// The command line: the program takes no arguments of its own beyond the usual --help and
// --version, which answer on standard output before any terminal is needed.

#include <cstdio>
#include <optional>

// Handles the arguments. Returns the exit status when the program should end at once (after
// --help or --version: 0; an unknown argument: 2, with one line on err), nullopt to run.
std::optional<int> HandleOptions(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
