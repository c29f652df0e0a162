/*
 * Chooses which build of the angle-term kernel the plot runs and supplies the sine and cosine it
 * calls. The first request for a kernel walks a table from scalar to widest, and each vector
 * entry's test also loads the functions its lanes need. The choice and the opened libraries are
 * then kept for the rest of the run.
 */
#include <math.h>

#include <array>
#include <cstdlib>

#include "graphing/CurveKernel.h"
#include "graphing/ScalarMath.h"

#if FUGGVENY_LAZY_MATH
#include <dlfcn.h>
#endif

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

#endif

#if FUGGVENY_LAZY_MATH
const ScalarMath& Math() {
  static const ScalarMath math = [] {
    ScalarMath m;
    // libm is part of the C library, so it is there.
    if (void* library = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL)) {
      m.sin = reinterpret_cast<double (*)(double)>(dlsym(library, "sin"));
      m.cos = reinterpret_cast<double (*)(double)>(dlsym(library, "cos"));
      m.sincos = reinterpret_cast<void (*)(double, double*, double*)>(dlsym(library, "sincos"));
    }
    // A failed dlopen leaves all three pointers null, so this one test covers it too.
    if (!m.sin || !m.cos || !m.sincos) std::abort();  // a C library without its maths
    return m;
  }();
  return math;
}
#else
namespace {
void SinCos(double x, double* sine, double* cosine) {
  *sine = sin(x);
  *cosine = cos(x);
}
}  // namespace

const ScalarMath& Math() {
  static const ScalarMath math{sin, cos, SinCos};
  return math;
}
#endif

#if FUGGVENY_CURVE_VECTORS
// The vector kernels' single lanes (a run shorter than a register).
extern "C" double fuggveny_sin(double x) noexcept { return Math().sin(x); }
extern "C" double fuggveny_cos(double x) noexcept { return Math().cos(x); }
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
  // The processor is asked first, so one without AVX2 opens no library. LoadLanesAvx2 also fills
  // the pointers the kernel's vector calls go through, which are null until then.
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
      // Lanes are compared before the test runs, so the scalar entry is not tested. With AVX2 but
      // no AVX-512, the choice goes from 1 lane to 4 and stays there.
      if (kernel.lanes > chosen->lanes && kernel.runs_here()) chosen = &kernel;
    }
  }
  return *chosen;
}

// Keeps only the address, so the kernel must outlive its use. A vector kernel needs its runs_here
// to have returned true beforehand, because this skips the search that would call it.
void UseCurveKernel(const CurveKernel& kernel) { chosen = &kernel; }
