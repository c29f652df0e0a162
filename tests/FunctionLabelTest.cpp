#include <gtest/gtest.h>

#include <string>

#include "hosts/web/FunctionLabel.h"

namespace {

struct Case {
  const char* name;
  FunctionDefinitionRecord function;
  const char* terms;
};

// The label names what the plot adds: the stored (narrowed) coefficients, the powers the degree
// reaches, the constant always, and no term of an unknown kind.
const Case kCases[] = {
    {"sine", {1, {0, 1, 0, 0}, {'0', '1', 0, 0}}, "sin(1·x) + 0"},
    {"every kind",
     {3, {5, -2, 4, 1}, {'0', '4', '3', '2'}},
     "cos(1·x³) + tg(4·x²) + ctg(-2·x) + 5"},
    {"unknown kind left out", {2, {7, 3, 9, 0}, {'1', '9', '0', 0}}, "9·x² + sin(7)"},
    {"negative degree keeps the constant", {-4, {6, 1, 1, 1}, {'0', '1', '1', '1'}}, "6"},
    {"nothing known", {0, {6, 0, 0, 0}, {'x', 0, 0, 0}}, "0"},
    {"narrowed coefficient", {1, {0, -56, 0, 0}, {'7', '0', 0, 0}}, "-56·x"},
};

TEST(FunctionLabelTest, NamesEachTermThePlotAdds) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string label = FunctionLabel(c.function);
    EXPECT_EQ(label.substr(0, label.find(';')),
              std::string("A függvény grafikonja: f(x) = ") + c.terms);
  }
}

}  // namespace
