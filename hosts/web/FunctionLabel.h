#pragma once
// The graph's text alternative on the page: the function typed, as a reader would say it.

#include <string>

#include "common/FunctionDefinition.h"

// "A függvény grafikonja: f(x) = sin(1·x) + 0 ..." in UTF-8: each term the plot adds, from the
// highest power down to the constant, named by its kind.
std::string FunctionLabel(const FunctionDefinitionRecord& function);
