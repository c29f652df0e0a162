// What drawing the graph in a terminal costs: bytes sent and encoder time, for the typical sine
// plot (x to the 1st with coefficient 1 as a sine, constant 0) at common terminal sizes.
#include <benchmark/benchmark.h>

#include "common/FunctionDefinition.h"
#include "graphing/Axes.h"
#include "graphing/PlotCurve.h"
#include "hosts/terminal/PixelEncoders.h"
#include "hosts/terminal/TerminalGraphics.h"
#include "platform/Graph.h"
#include "platform/Machine.h"
#include "tests/fakes/MemoryDisplay.h"

namespace {

using terminal_graphics::Method;

// The picture the program draws on a screen of this size.
Framebuffer TypicalPlot(int width, int height) {
  Machine machine({.displays = MemoryDisplays(width, height)});
  FunctionDefinition = {};
  FunctionDefinition.Degree = 1;
  FunctionDefinition.Coefficients = {0, 1, 0, 0};
  FunctionDefinition.TermKinds = {'0', '1', 0, 0};
  DrawAxes();
  PlotColumns();
  Framebuffer picture = graph::Screen();
  CloseGraph();
  return picture;
}

// The first frame on a cleared terminal: cells from pixels, then the bytes.
void BM_CellsFirstFrame(benchmark::State& state, Method method) {
  const terminal::Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  const auto mode = terminal_graphics::ChooseMode(method, size);
  const Framebuffer picture = TypicalPlot(mode.width, mode.height);
  std::size_t bytes = 0;
  for (auto _ : state) {
    terminal::CellPainter painter(terminal_graphics::kCellClear, 0);
    const std::string out =
        painter.Paint(terminal_graphics::PictureCells(method, picture), 0, size.columns, size.rows);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["dots"] = static_cast<double>(mode.width * mode.height);
}
BENCHMARK_CAPTURE(BM_CellsFirstFrame, braille, Method::kBraille)
    ->Args({80, 24})
    ->Args({200, 50})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CellsFirstFrame, half_blocks, Method::kHalfBlocks)
    ->Args({80, 25})
    ->Unit(benchmark::kMicrosecond);

// Presenting the same picture again: the work done to find that nothing changed.
void BM_BrailleUnchanged(benchmark::State& state) {
  const terminal::Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  const auto mode = terminal_graphics::ChooseMode(Method::kBraille, size);
  const Framebuffer picture = TypicalPlot(mode.width, mode.height);
  terminal::CellPainter painter(terminal_graphics::kCellClear, 0);
  painter.Paint(terminal_graphics::PictureCells(Method::kBraille, picture), 0, size.columns,
                size.rows);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = painter
                .Paint(terminal_graphics::PictureCells(Method::kBraille, picture), 0, size.columns,
                       size.rows)
                .size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BrailleUnchanged)->Args({200, 50})->Unit(benchmark::kMicrosecond);

void BM_Sixel(benchmark::State& state) {
  const Framebuffer picture = TypicalPlot(640, 480);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = terminal_graphics::EncodeSixel(picture).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Sixel)->Unit(benchmark::kMillisecond);

void BM_Kitty(benchmark::State& state) {
  const Framebuffer picture = TypicalPlot(640, 480);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = terminal_graphics::EncodeKitty(picture, 1).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Kitty)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
