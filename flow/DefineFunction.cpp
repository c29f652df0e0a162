/*
 * Asks for the degree, then for each power's coefficient and kind, and leaves the answers in the
 * global FunctionDefinition before PlotCurve is called. The record must be complete by then, as
 * the plot is given no arguments.
 */
#include "flow/DefineFunction.h"

#include "common/FunctionDefinition.h"
#include "graphing/PlotCurve.h"
#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/TextIO.h"

namespace {

constexpr String kDegreeQuestion = Cp852("Hányadfokú a függvény?: ");
constexpr String kCoefficientQuestion = Cp852("Mennyi az X a(z) ");
constexpr String kCoefficientQuestionEnd = Cp852("-n együtthatója: ");
constexpr String kKindChoices[] = {Cp852("0. Nincs szögfüggvény"), Cp852("1. Sinus"),
                                   Cp852("2. Cosinus "), Cp852("3. Tangens"),
                                   Cp852("4. Cotangens")};
constexpr String kKindQuestion = Cp852("Válassza ki a hozzárendelt szögfügvényt: ");

}  // namespace

void DefineFunction() {
  ClrScr();
  Write(kDegreeQuestion);
  FunctionDefinition.Degree = static_cast<std::int16_t>(ReadInteger(kDegreeReadLocation));
  Readln();
  if (FunctionDefinition.Degree > 3) Halt(0);
  ReadTerms();
  PlotCurve();
}

void ReadTerms() {
  // The counter is signed because it ends the loop by reaching -1: degree 2 asks for powers 2, 1
  // and 0.
  for (std::int16_t i = FunctionDefinition.Degree; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    Write(kCoefficientQuestion);
    Write(std::int32_t{i});
    Write(kCoefficientQuestionEnd);
    FunctionDefinition.Coefficients[k] =
        static_cast<std::int8_t>(ReadInteger(kCoefficientReadLocation));
    Readln();
    Writeln();
    for (const String& choice : kKindChoices) {
      Write(choice);
      Writeln();
    }
    Writeln();
    Write(kKindQuestion);
    // The typed character itself is stored, so a sine is '1' and not the number 1.
    FunctionDefinition.TermKinds[k] = ReadChar();
    Readln();
    Writeln();
  }
}
