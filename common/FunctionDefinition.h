#pragma once
// The function the user defines: written by the questions, read by the plot.

#include <array>
#include <cstdint>

struct FunctionDefinitionRecord {
  std::int16_t Degree = 0;
  std::array<std::int8_t, 4> Coefficients{};  // index k: the coefficient of x to the power k
  std::array<std::uint8_t, 4> TermKinds{};    // '0' plain, '1' sin, '2' cos, '3' tan, '4' cot
};

// One for the whole program, zero from start-up on.
extern FunctionDefinitionRecord FunctionDefinition;
