#include "graphing/PlotCurve.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/FunctionDefinition.h"
#include "graphing/Axes.h"
#include "platform/Console.h"
#include "platform/Graph.h"
#include "platform/ReadKey.h"

ColumnValueStore ColumnValues;
std::int16_t PowerValue = 0;

namespace {

constexpr std::uint16_t kCurveColor = 15;  // white

// Halves away from zero, as std::round, but without a library call per term: the part after the
// point, r minus r truncated, is exact for every double within 32 bits. Every contribution that
// can arise lies far inside 32 bits (the largest, a cotangent next to its pole, is about
// 331,800); the limits only keep the conversion defined.
std::int32_t Round(double r) {
  if (!(r > -2147483648.0 && r < 2147483647.0)) return r > 0.0 ? INT32_MAX : INT32_MIN;
  const auto whole = static_cast<std::int64_t>(r);
  const double rest = r - static_cast<double>(whole);
  const std::int64_t rounded = rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
  return static_cast<std::int32_t>(rounded);
}

// The angle kinds, '1' to '4', for argument a. A higher term's tangent and cotangent carry a
// further factor of 10; a cotangent whose sine is 0 (only at argument 0) adds nothing.
[[gnu::noinline]] std::optional<std::int32_t> AngleTerm(std::uint8_t kind, std::int32_t a,
                                                        bool higher) {
  const double u = static_cast<double>(a) / 19.0;
  switch (kind) {
    case '1':
      return Round(std::sin(u) * 20.0);
    case '2':
      return Round(std::cos(u) * 20.0);
    case '3': {
      const double sine = std::sin(u) * 20.0;
      return Round((higher ? sine * 10.0 : sine) / (std::cos(u) * 20.0));
    }
    default: {
      // One call for both: the cotangent needs the cosine whenever the sine is not 0, which is
      // every argument but 0. glibc's sincos gives the same values as sin and cos.
      double sin_u = 0.0;
      double cos_u = 0.0;
      sincos(u, &sin_u, &cos_u);
      const double sine = sin_u * 20.0;
      if (sine == 0.0) return std::nullopt;
      const double cosine = cos_u * 20.0;
      return Round((higher ? cosine * 10.0 : cosine) / sine);
    }
  }
}

// What a term of the given kind contributes for argument a; nothing for an unknown kind. The
// plain kind stays out of the call, so a polynomial costs integer work only.
std::optional<std::int32_t> Contribution(std::uint8_t kind, std::int32_t a, bool higher) {
  if (kind == '0') return a;
  if (kind < '1' || kind > '4') return std::nullopt;
  return AngleTerm(kind, a, higher);
}

// The constant term is the same in every column: its contribution is worked out once for each
// (kind, coefficient) the function holds, which saves a quarter of the angle work of a plot.
std::int32_t ConstantTerm(std::uint8_t kind, std::int8_t coefficient) {
  static std::uint8_t cached_kind = 0;
  static std::int8_t cached_coefficient = 0;
  static std::int32_t cached_value = 0;
  static bool cached = false;
  if (!cached || kind != cached_kind || coefficient != cached_coefficient) {
    cached_value = Contribution(kind, coefficient, false).value_or(0);
    cached_kind = kind;
    cached_coefficient = coefficient;
    cached = true;
  }
  return cached_value;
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
  std::int32_t value = ConstantTerm(f.TermKinds[0], f.Coefficients[0]);
  // The record holds four terms; a degree above 3 never reaches the plot.
  for (std::int16_t k = std::min<std::int16_t>(f.Degree, 3); k >= 1; --k) {
    const auto term = static_cast<std::size_t>(k);
    PowerValue = column;
    Power(column, k);
    const std::int16_t t = Narrow16(std::int32_t{f.Coefficients[term]} * PowerValue);
    if (const auto contribution = Contribution(f.TermKinds[term], t, true)) {
      value = static_cast<std::int32_t>(std::int64_t{value} + *contribution);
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
