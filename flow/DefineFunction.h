#pragma once
// The questions that define the function, in Hungarian, followed by its plot.

#include <cstdint>

// Where a malformed number is reported ("Runtime error 106 at ...").
inline constexpr std::uint32_t kDegreeReadLocation = 0x0000'00A6;
inline constexpr std::uint32_t kCoefficientReadLocation = 0x0000'01D3;

// Asks the degree (above 3 ends the program with 0), then every term, then plots.
void DefineFunction();
// Asks the coefficient and kind of every power from the degree down to 0.
void ReadTerms();
