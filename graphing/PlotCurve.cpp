#include "graphing/PlotCurve.h"

#include <algorithm>
#include <cmath>

#include "flow/FunctionDefinition.h"
#include "graphing/Axes.h"
#include "platform/Console.h"
#include "platform/Graph.h"

ColumnValueStore ColumnValues;
std::int16_t PowerValue = 0;

namespace {

constexpr std::uint16_t kCurveColor = 15;  // white

// Halves away from zero. Every contribution that can arise lies far inside 32 bits (the largest,
// a cotangent next to its pole, is about 331,800); the clamp only keeps the conversion defined.
std::int32_t Round(double r) {
  return static_cast<std::int32_t>(std::clamp(std::round(r), -2147483648.0, 2147483647.0));
}

// What a term of the given kind contributes for argument a; false when it contributes nothing.
// A higher term's tangent and cotangent carry a further factor of 10.
bool Contribution(std::uint8_t kind, std::int32_t a, bool higher, std::int32_t& out) {
  switch (kind) {
    case '0':
      out = a;
      return true;
    case '1':
      out = Round(std::sin(static_cast<double>(a) / 19.0) * 20.0);
      return true;
    case '2':
      out = Round(std::cos(static_cast<double>(a) / 19.0) * 20.0);
      return true;
    case '3': {
      const double u = static_cast<double>(a) / 19.0;
      const double sine = std::sin(u) * 20.0;
      const double numerator = higher ? sine * 10.0 : sine;
      out = Round(numerator / (std::cos(u) * 20.0));
      return true;
    }
    case '4': {
      const double u = static_cast<double>(a) / 19.0;
      const double sine = std::sin(u) * 20.0;
      if (sine == 0.0) return false;  // only at argument 0: no division by zero
      const double cosine = std::cos(u) * 20.0;
      out = Round((higher ? cosine * 10.0 : cosine) / sine);
      return true;
    }
    default:
      return false;
  }
}

std::int16_t Narrow16(std::int64_t value) { return static_cast<std::int16_t>(value); }

// One pass: from column 0 outward by step until a screen limit (or the store's edge) is reached.
void Pass(std::int16_t step, int left_limit, int right_limit) {
  const std::int16_t cx = static_cast<std::int16_t>(GetMaxX() / 2);
  const std::int16_t cy = static_cast<std::int16_t>(GetMaxY() / 2);
  const std::int16_t right = Narrow16(std::int64_t{GetMaxX()} - right_limit);
  for (std::int16_t i = 0; i >= ColumnValueStore::kFirst && i <= ColumnValueStore::kLast;
       i = Narrow16(i + step)) {
    const std::int16_t x = Narrow16(cx + i);
    if (x >= right || x <= left_limit) return;
    EvaluateColumn(i);
    PutPixel(x, Narrow16(std::int64_t{cy} - ColumnValues[i]), kCurveColor);
  }
}

}  // namespace

void Power(std::int16_t base, std::int16_t exponent) {
  for (int n = 1; n < exponent; ++n) PowerValue = Narrow16(std::int32_t{PowerValue} * base);
}

void EvaluateColumn(std::int16_t column) {
  const auto& f = FunctionDefinition;
  std::int32_t value = 0;
  if (!Contribution(f.TermKinds[0], f.Coefficients[0], false, value)) value = 0;
  // The record holds four terms; a degree above 3 never reaches the plot.
  for (std::int16_t k = std::min<std::int16_t>(f.Degree, 3); k >= 1; --k) {
    const auto term = static_cast<std::size_t>(k);
    PowerValue = column;
    Power(column, k);
    const std::int16_t t = Narrow16(std::int32_t{f.Coefficients[term]} * PowerValue);
    std::int32_t contribution = 0;
    if (Contribution(f.TermKinds[term], t, true, contribution)) {
      value = static_cast<std::int32_t>(std::int64_t{value} + contribution);
    }
  }
  ColumnValues[column] = value;
}

void PlotColumns() {
  Pass(1, 10, 10);
  Pass(-1, 0, 0);
}

void PlotCurve() {
  DrawAxes();
  PlotColumns();
  while (!KeyPressed()) {
  }
  CloseGraphics();
}
