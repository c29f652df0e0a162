#include "hosts/web/FunctionLabel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The coefficient as stored (what the plot uses), times the power of x.
std::string Product(std::int8_t coefficient, int power) {
  static constexpr const char* kPowers[] = {"", "·x", "·x²", "·x³"};
  std::string product = std::to_string(coefficient);
  product += kPowers[power];
  return product;
}

// A term of an unknown kind adds nothing, so it is not named.
std::string Term(std::uint8_t kind, std::int8_t coefficient, int power) {
  static constexpr const char* kNames[] = {"", "sin", "cos", "tg", "ctg"};
  if (kind < '0' || kind > '4') return {};
  const std::string product = Product(coefficient, power);
  if (kind == '0') return product;
  std::string named = kNames[kind - '0'];
  named += '(';
  named += product;
  named += ')';
  return named;
}

}  // namespace

std::string FunctionLabel(const FunctionDefinitionRecord& function) {
  std::string terms;
  const auto add = [&](int power) {
    const auto index = static_cast<std::size_t>(power);
    const std::string term = Term(function.TermKinds[index], function.Coefficients[index], power);
    if (term.empty()) return;
    if (!terms.empty()) terms += " + ";
    terms += term;
  };
  // As the plot adds them: the powers the degree reaches (at most 3), then the constant, which
  // every degree has, a negative one too.
  for (int power = std::min<int>(function.Degree, 3); power >= 1; --power) add(power);
  add(0);
  if (terms.empty()) terms.push_back('0');
  std::string label = "A függvény grafikonja: f(x) = ";
  label += terms;
  label += "; a tengelyek ciánkékek, a görbe fehér, a képpont egy egység.";
  return label;
}
