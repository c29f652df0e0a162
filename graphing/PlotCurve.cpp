#include "graphing/PlotCurve.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/FunctionDefinition.h"
#include "graphing/Axes.h"
#include "graphing/CurveKernel.h"
#include "platform/Console.h"
#include "platform/Graph.h"
#include "platform/ReadKey.h"

ColumnValueStore ColumnValues;
std::int16_t PowerValue = 0;

namespace {

constexpr std::uint16_t kCurveColor = 15;  // white

std::int16_t Narrow16(std::int64_t value) { return static_cast<std::int16_t>(value); }

std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(std::int64_t{a} + b);
}

// Adds the contribution of a term of the given kind for each argument; an unknown kind adds
// nothing. The plain kind stays integer work.
void AddTerms(std::uint8_t kind, bool higher, const std::int16_t* arguments, std::int32_t* values,
              std::size_t count) {
  if (kind == '0') {
    for (std::size_t j = 0; j < count; ++j) values[j] = Add32(values[j], arguments[j]);
  } else if (kind >= '1' && kind <= '4') {
    ChosenCurveKernel().add_angle_terms(kind, higher, arguments, values, count);
  }
}

// The constant term is the same in every column: its contribution is worked out once for each
// (kind, coefficient) the function holds, with the scalar functions, whatever the plot uses.
std::int32_t ConstantTerm(std::uint8_t kind, std::int8_t coefficient) {
  static std::uint8_t cached_kind = 0;
  static std::int8_t cached_coefficient = 0;
  static std::int32_t cached_value = 0;
  static bool cached = false;
  if (!cached || kind != cached_kind || coefficient != cached_coefficient) {
    const std::int16_t argument = coefficient;
    cached_value = 0;
    if (kind == '0') {
      cached_value = coefficient;
    } else if (kind >= '1' && kind <= '4') {
      CurveKernels().front().add_angle_terms(kind, false, &argument, &cached_value, 1);
    }
    cached_kind = kind;
    cached_coefficient = coefficient;
    cached = true;
  }
  return cached_value;
}

// ColumnValues for columns first to last, one term at a time over the whole run, so that the
// angle work goes to the kernel in runs as long as the screen is wide. Leaves PowerValue as
// evaluating the columns one by one, up to last, would.
void EvaluateColumns(std::int16_t first, std::int16_t last) {
  const auto& f = FunctionDefinition;
  const auto count = static_cast<std::size_t>(last - first + 1);
  std::int32_t* values = &ColumnValues[first];
  std::fill(values, values + count, ConstantTerm(f.TermKinds[0], f.Coefficients[0]));
  std::array<std::int16_t, ColumnValueStore::kLast - ColumnValueStore::kFirst + 1> products;
  // The record holds four terms; a degree above 3 never reaches the plot.
  const std::int16_t degree = std::min<std::int16_t>(f.Degree, 3);
  for (std::int16_t k = degree; k >= 1; --k) {
    const auto term = static_cast<std::size_t>(k);
    for (std::size_t j = 0; j < count; ++j) {
      const auto i = static_cast<std::int16_t>(first + static_cast<int>(j));
      std::int16_t power = i;  // as Power leaves PowerValue
      for (int n = 1; n < k; ++n) power = Narrow16(std::int32_t{power} * i);
      products[j] = Narrow16(std::int32_t{f.Coefficients[term]} * power);
    }
    AddTerms(f.TermKinds[term], true, products.data(), values, count);
  }
  // The last power worked out is last to the power 1.
  if (degree >= 1) PowerValue = last;
}

// How many columns a pass reaches, from column 0 outward by step, before a screen limit or the
// store's edge.
std::int16_t PassLength(std::int16_t step, int left_limit, int right_limit) {
  const std::int16_t cx = static_cast<std::int16_t>(GetMaxX() / 2);
  const std::int16_t right = Narrow16(std::int64_t{GetMaxX()} - right_limit);
  std::int16_t length = 0;
  for (std::int16_t i = 0; i >= ColumnValueStore::kFirst && i <= ColumnValueStore::kLast;
       i = Narrow16(i + step)) {
    const std::int16_t x = Narrow16(cx + i);
    if (x >= right || x <= left_limit) break;
    ++length;
  }
  return length;
}

void DrawPass(std::int16_t step, std::int16_t length) {
  const std::int16_t cx = static_cast<std::int16_t>(GetMaxX() / 2);
  const std::int16_t cy = static_cast<std::int16_t>(GetMaxY() / 2);
  for (std::int16_t n = 0, i = 0; n < length; ++n, i = Narrow16(i + step)) {
    PutPixel(Narrow16(cx + i), Narrow16(std::int64_t{cy} - ColumnValues[i]), kCurveColor);
  }
}

}  // namespace

void Power(std::int16_t base, std::int16_t exponent) {
  for (int n = 1; n < exponent; ++n) PowerValue = Narrow16(std::int32_t{PowerValue} * base);
}

void EvaluateColumn(std::int16_t column) { EvaluateColumns(column, column); }

// Both passes see the same value in every column they share (column 0 only), and only white
// pixels are drawn, so every column is evaluated once, together, and then drawn pass by pass.
void PlotColumns() {
  const std::int16_t right = PassLength(1, 10, 10);
  const std::int16_t left = PassLength(-1, 0, 0);
  if (right == 0 && left == 0) return;
  const auto first = static_cast<std::int16_t>(left > 0 ? 1 - left : 0);
  const auto last = static_cast<std::int16_t>(right > 0 ? right - 1 : 0);
  EvaluateColumns(first, last);
  // The leftward pass evaluates last, ending at its outermost column.
  if (left > 0 && std::min<std::int16_t>(FunctionDefinition.Degree, 3) >= 1) PowerValue = first;
  DrawPass(1, right);
  DrawPass(-1, left);
}

void PlotCurve() {
  DrawAxes();
  PlotColumns();
  while (!KeyPressed()) {
  }
  CloseGraphics();
}
