// What plotting costs: both passes of evaluation and drawing on a 640 x 480 in-memory screen, with
// each angle kernel this processor runs, the evaluation of the whole store, and the floor: a bare
// loop doing the same arithmetic straight into an array, the constant term worked out once and
// the rounding inline (no store, no PowerValue, no graphics library).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/FunctionDefinition.h"
#include "graphing/CurveKernel.h"
#include "graphing/PlotCurve.h"
#include "platform/Graph.h"
#include "platform/Machine.h"
#include "tests/fakes/MemoryDisplay.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Function {
  std::int16_t degree;
  std::array<std::int8_t, 4> coefficients;
  std::array<std::uint8_t, 4> kinds;
};

// Every term a tangent or cotangent: a sine, a cosine and a division each.
constexpr Function kWorst = {3, {7, 5, 3, 2}, {'4', '3', '4', '3'}};
constexpr Function kCubic = {3, {7, 5, 3, 2}, {'0', '0', '0', '0'}};

void Define(const Function& f) {
  FunctionDefinition.Degree = f.degree;
  FunctionDefinition.Coefficients = f.coefficients;
  FunctionDefinition.TermKinds = f.kinds;
}

void OpenMemoryScreen() {
  std::int16_t driver = 0, mode = 0;
  DetectGraph(driver, mode);
  InitGraph(driver, mode, "");
}

void BM_PlotColumns(benchmark::State& state, Function f, const CurveKernel* kernel) {
  Define(f);
  UseCurveKernel(*kernel);
  Machine machine({.displays = MemoryDisplays(kWidth, kHeight)});
  OpenMemoryScreen();
  for (auto _ : state) {
    PlotColumns();
    benchmark::ClobberMemory();
  }
  CloseGraph();
  state.counters["columns"] = 629;
}

void BM_EvaluateWholeStore(benchmark::State& state, Function f) {
  Define(f);
  for (auto _ : state) {
    for (int i = ColumnValueStore::kFirst; i <= ColumnValueStore::kLast; ++i) {
      EvaluateColumn(static_cast<std::int16_t>(i));
    }
    benchmark::ClobberMemory();
  }
  state.counters["columns"] = 1801;
}
BENCHMARK_CAPTURE(BM_EvaluateWholeStore, worst, kWorst)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EvaluateWholeStore, cubic, kCubic)->Unit(benchmark::kMicrosecond);

// The same arithmetic written as one plain loop.
std::int32_t RoundInline(double r) {
  const auto whole = static_cast<std::int32_t>(r);
  const double rest = r - whole;
  return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

std::int32_t BareTerm(std::uint8_t kind, std::int32_t a, bool higher, bool& adds) {
  adds = true;
  const double u = static_cast<double>(a) / 19.0;
  switch (kind) {
    case '0':
      return a;
    case '1':
      return RoundInline(std::sin(u) * 20.0);
    case '2':
      return RoundInline(std::cos(u) * 20.0);
    case '3': {
      const double s = std::sin(u) * 20.0;
      return RoundInline((higher ? s * 10.0 : s) / (std::cos(u) * 20.0));
    }
    case '4': {
      double sin_u = 0.0, cos_u = 0.0;
      sincos(u, &sin_u, &cos_u);  // both at once, as the tangent's pair is merged by the compiler
      const double s = sin_u * 20.0;
      if (s == 0.0) break;
      const double c = cos_u * 20.0;
      return RoundInline((higher ? c * 10.0 : c) / s);
    }
    default:
      break;
  }
  adds = false;
  return 0;
}

void BareLoop(const Function& f, std::vector<std::uint8_t>& screen) {
  const int cx = (kWidth - 1) / 2, cy = (kHeight - 1) / 2;
  bool adds = false;
  std::int32_t constant = BareTerm(f.kinds[0], f.coefficients[0], false, adds);
  if (!adds) constant = 0;
  for (int step : {1, -1}) {
    const int right = step > 0 ? kWidth - 1 - 10 : kWidth - 1;
    const int left = step > 0 ? 10 : 0;
    for (int i = 0; cx + i < right && cx + i > left; i += step) {
      std::int32_t value = constant;
      for (int k = f.degree; k >= 1; --k) {
        std::int32_t p = i;
        for (int n = 1; n < k; ++n) p = static_cast<std::int16_t>(p * i);
        const auto t = static_cast<std::int16_t>(f.coefficients[static_cast<std::size_t>(k)] * p);
        const std::int32_t term = BareTerm(f.kinds[static_cast<std::size_t>(k)], t, true, adds);
        if (adds) value += term;
      }
      const int y = static_cast<std::int16_t>(cy - value);
      if (y >= 0 && y < kHeight) screen[static_cast<std::size_t>(y * kWidth + cx + i)] = 15;
    }
  }
}

void BM_BareLoop(benchmark::State& state, Function f) {
  std::vector<std::uint8_t> screen(kWidth * kHeight);
  for (auto _ : state) {
    BareLoop(f, screen);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BM_BareLoop, worst, kWorst)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareLoop, cubic, kCubic)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  for (const auto& kernel : CurveKernels()) {
    if (!kernel.runs_here()) continue;
    for (const auto& [name, f] : {std::pair{"worst", kWorst}, std::pair{"cubic", kCubic}}) {
      benchmark::RegisterBenchmark(
          (std::string("BM_PlotColumns/") + name + "/" + kernel.name).c_str(), BM_PlotColumns, f,
          &kernel)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
