#pragma once
// The plot of the defined function: axes, then one pixel per column, outward from the centre,
// first rightward then leftward; a key closes it and stays waiting.

#include <array>
#include <cstdint>

// The function's value per column, for columns -900 to 900.
struct ColumnValueStore {
  static constexpr int kFirst = -900;
  static constexpr int kLast = 900;
  std::array<std::int32_t, kLast - kFirst + 1> values{};

  std::int32_t& operator[](int column) { return values[static_cast<std::size_t>(column - kFirst)]; }
  std::int32_t operator[](int column) const {
    return values[static_cast<std::size_t>(column - kFirst)];
  }
};

// Written only by the plot; zero from start-up on.
extern ColumnValueStore ColumnValues;
// The accumulator Power works on.
extern std::int16_t PowerValue;

// Draws the axes and the curve, waits for a key without taking it, closes the graph.
void PlotCurve();
// Multiplies PowerValue by base, exponent - 1 times, keeping the low 16 bits each time.
void Power(std::int16_t base, std::int16_t exponent);
// ColumnValues[column] from FunctionDefinition: the constant term, then every higher term.
void EvaluateColumn(std::int16_t column);
// The rightward and the leftward pass over the open screen: evaluate, then one white pixel.
void PlotColumns();
