#include <math.h>

#include <array>

#include "graphing/CurveKernel.h"

void AddAngleTermsScalar(std::uint8_t kind, bool higher, const std::int16_t* arguments,
                         std::int32_t* values, std::size_t count);

#if FUGGVENY_CURVE_VECTORS
#include <dlfcn.h>

void AddAngleTermsAvx2(std::uint8_t kind, bool higher, const std::int16_t* arguments,
                       std::int32_t* values, std::size_t count);
void AddAngleTermsAvx512(std::uint8_t kind, bool higher, const std::int16_t* arguments,
                         std::int32_t* values, std::size_t count);
bool LoadLanesAvx2(void* library);
bool LoadLanesAvx512(void* library);

// The vector kernels' single lanes (a run shorter than a register) take the scalar functions.
extern "C" double fuggveny_sin(double x) noexcept { return sin(x); }
extern "C" double fuggveny_cos(double x) noexcept { return cos(x); }
#endif

namespace {

bool Always() { return true; }

#if FUGGVENY_CURVE_VECTORS
// Opened on the first plot that can use it, never at start-up; kept open to the end.
void* VectorLibrary() {
  static void* const library = dlopen("libmvec.so.1", RTLD_NOW | RTLD_LOCAL);
  return library;
}

bool Avx2Runs() {
  static const bool runs =
      __builtin_cpu_supports("avx2") && VectorLibrary() && LoadLanesAvx2(VectorLibrary());
  return runs;
}

bool Avx512Runs() {
  static const bool runs =
      __builtin_cpu_supports("avx512f") && VectorLibrary() && LoadLanesAvx512(VectorLibrary());
  return runs;
}
#endif

constexpr std::array kKernels = {
    CurveKernel{"scalar", 1, AddAngleTermsScalar, Always},
#if FUGGVENY_CURVE_VECTORS
    CurveKernel{"avx2", 4, AddAngleTermsAvx2, Avx2Runs},
    CurveKernel{"avx512", 8, AddAngleTermsAvx512, Avx512Runs},
#endif
};

const CurveKernel* chosen = nullptr;

}  // namespace

std::span<const CurveKernel> CurveKernels() { return kKernels; }

const CurveKernel& ChosenCurveKernel() {
  if (!chosen) {
    chosen = &kKernels.front();
    for (const auto& kernel : kKernels) {
      if (kernel.lanes > chosen->lanes && kernel.runs_here()) chosen = &kernel;
    }
  }
  return *chosen;
}

void UseCurveKernel(const CurveKernel& kernel) { chosen = &kernel; }
