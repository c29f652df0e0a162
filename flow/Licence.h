#pragma once
// What `fuggveny --version` prints after its first line, the program's name and version.

#include <string_view>

inline constexpr std::string_view kLicenceText =
    "Copyright (c) 2026 the fuggveny developers\n"
    "MIT License: <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
