// What drawing the graph in a terminal costs: bytes sent and encoder time, for the typical sine
// plot (x to the 1st with coefficient 1 as a sine, constant 0) at common terminal sizes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "common/FunctionDefinition.h"
#include "graphing/Axes.h"
#include "graphing/PlotCurve.h"
#include "hosts/codec/AnsiColor.h"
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

// Pages the process has touched for the first time so far.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The first frame of a new display on a cleared terminal, as the display draws it: cells from
// pixels into a new grid, which the new painter keeps, then the bytes.
void BM_CellsFirstFrame(benchmark::State& state, Method method) {
  const terminal::Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  const auto mode = terminal_graphics::ChooseMode(method, size);
  const Framebuffer picture = TypicalPlot(mode.width, mode.height);
  std::size_t bytes = 0;
  const long faults = MinorFaults();
  for (auto _ : state) {
    auto painter = std::make_unique<terminal::CellPainter>(terminal_graphics::kCellClear, 0);
    auto grid = std::make_unique<terminal::CellGrid>();
    terminal_graphics::PictureCells(method, picture, *grid);
    const std::string out = painter->PaintTaking(*grid, size.columns, size.rows);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
    // The display is closed later, not counted. A new process's first frame meets memory never
    // touched: the allocator gives its free memory back, or each round would reuse the pages of
    // the one before.
    state.PauseTiming();
    painter.reset();
    grid.reset();
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["dots"] = static_cast<double>(mode.width * mode.height);
  state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorFaults() - faults),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_CellsFirstFrame, braille, Method::kBraille)
    ->Args({80, 24})
    ->Args({200, 50})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CellsFirstFrame, half_blocks, Method::kHalfBlocks)
    ->Args({80, 25})
    ->Args({500, 200})
    ->Unit(benchmark::kMicrosecond);

// A frame drawn whole after a clear (a resize, a return from suspend) by the display's painter
// and grid, which live as long as the display: the work of the frame without the first one's
// allocations.
void BM_CellsWholeFrame(benchmark::State& state, Method method) {
  const terminal::Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  const auto mode = terminal_graphics::ChooseMode(method, size);
  const Framebuffer picture = TypicalPlot(mode.width, mode.height);
  terminal::CellPainter painter(terminal_graphics::kCellClear, 0);
  terminal::CellGrid grid;
  std::size_t bytes = 0;
  for (auto _ : state) {
    painter.GiveBack(grid);
    terminal_graphics::PictureCells(method, picture, grid);
    const std::string out = painter.PaintTaking(grid, size.columns, size.rows);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_CellsWholeFrame, half_blocks, Method::kHalfBlocks)
    ->Args({500, 200})
    ->Unit(benchmark::kMicrosecond);

// The anchor for half blocks: the same cells from the same pixels written out by one plain loop,
// with no grid and no memory of the terminal: a cursor move where the last cell written is not
// the one before, colours where they change, the glyph in UTF-8.
std::string PlainHalfBlocks(const Framebuffer& picture, int columns, int rows) {
  std::string out(terminal_graphics::kCellClear);
  int fg = -1, bg = 40, next_column = -1, next_row = -1;
  const auto number = [&out](int n) { out += std::to_string(n); };
  for (int row = 0; row < rows && row * 2 < picture.Height(); ++row) {
    for (int x = 0; x < columns && x < picture.Width(); ++x) {
      const int top = picture.At(x, row * 2) & 0x0F;
      const int bottom = row * 2 + 1 < picture.Height() ? picture.At(x, row * 2 + 1) & 0x0F : 0;
      if (top == 0 && bottom == 0) continue;
      char32_t glyph = U'\u2588';
      int front = top, back = 0;
      if (top != bottom) {
        if (bottom == 0) {
          glyph = U'\u2580';
        } else if (top == 0 || (top < 8 && bottom >= 8)) {
          glyph = U'\u2584', front = bottom, back = top;
        } else {
          glyph = U'\u2580', back = bottom;
        }
      }
      if (x != next_column || row != next_row) {
        out += "\x1b[";
        number(row + 1);
        out += ';';
        number(x + 1);
        out += 'H';
      }
      if (ForegroundSgr(front) != fg || BackgroundSgr(back) != bg) {
        fg = ForegroundSgr(front), bg = BackgroundSgr(back);
        out += "\x1b[";
        number(fg);
        out += ';';
        number(bg);
        out += 'm';
      }
      out += static_cast<char>(0xE0 | (glyph >> 12));
      out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (glyph & 0x3F));
      next_column = x + 1, next_row = row;
    }
  }
  return out;
}

void BM_HalfBlocksPlain(benchmark::State& state) {
  const terminal::Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  const auto mode = terminal_graphics::ChooseMode(Method::kHalfBlocks, size);
  const Framebuffer picture = TypicalPlot(mode.width, mode.height);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = PlainHalfBlocks(picture, size.columns, size.rows);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HalfBlocksPlain)->Args({500, 200})->Unit(benchmark::kMicrosecond);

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
