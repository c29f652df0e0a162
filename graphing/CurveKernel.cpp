// Built once per instruction set (graphing/CMakeLists.txt): FUGGVENY_CURVE_KERNEL names the
// function, FUGGVENY_CURVE_LANES > 1 lets the compiler call the C library's vector sine and cosine
// for whole lanes of arguments. Everything else here stays file-local, so that no inline function
// built for wide registers can stand in for the scalar build's copy at link time.
#include <cstddef>
#include <cstdint>

#include "graphing/ScalarMath.h"

// Only a plot needs sine and cosine: linked, libm (and libmvec for the lanes) would be mapped at
// every start. So the kernels call stand-ins of ours (graphing/CurveKernels.cpp), which go to the
// C library's own functions once the first plot has opened them.
#if FUGGVENY_CURVE_LANES > 1
#include <dlfcn.h>
#include <immintrin.h>

// The vector variants of the two are ours too, and jump to the library's once LoadLanes has
// opened it.
#pragma omp declare simd notinbranch
extern "C" double fuggveny_sin(double) noexcept;
#pragma omp declare simd notinbranch
extern "C" double fuggveny_cos(double) noexcept;
#define FUGGVENY_LANES _Pragma("omp simd")
// Two calls the compiler can put in lanes.
#define FUGGVENY_SINCOS(u, sine, cosine) (sine = fuggveny_sin(u), cosine = fuggveny_cos(u))
#else
// The library's functions themselves, looked up once per run of arguments.
#define fuggveny_sin math.sin
#define fuggveny_cos math.cos
#define FUGGVENY_LANES
// One call for both, which gives the same values as the two.
#define FUGGVENY_SINCOS(u, sine, cosine) math.sincos(u, &sine, &cosine)
#endif

namespace {

// Halves away from zero, as the library's round, in a form the compiler can put in lanes: the
// part after the point, r minus r truncated, is exact for every double within 32 bits, and
// doubling it is exact too, so its truncation is 1 from a half up, -1 from minus a half down,
// else 0. The arguments are 16-bit, so every r that can arise is one of finitely many: the tests
// go through all of them and find none beyond about 331,800 (a cotangent next to its pole), far
// inside what the conversion takes.
inline std::int32_t Round(double r) {
  const auto whole = static_cast<std::int32_t>(r);
  const double rest = r - static_cast<double>(whole);
  return whole + static_cast<std::int32_t>(rest * 2.0);
}

inline std::int32_t Add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

void FUGGVENY_CURVE_KERNEL(std::uint8_t kind, bool higher, const std::int16_t* arguments,
                           std::int32_t* values, std::size_t count) {
  // Multiplying by 1 is exact, so the constant term's quotient is the plain one.
  const double factor = higher ? 10.0 : 1.0;
#if FUGGVENY_CURVE_LANES == 1
  const ScalarMath& math = Math();
#endif
  switch (kind) {
    case '1':
      FUGGVENY_LANES
      for (std::size_t j = 0; j < count; ++j) {
        const double u = static_cast<double>(arguments[j]) / 19.0;
        values[j] = Add(values[j], Round(fuggveny_sin(u) * 20.0));
      }
      break;
    case '2':
      FUGGVENY_LANES
      for (std::size_t j = 0; j < count; ++j) {
        const double u = static_cast<double>(arguments[j]) / 19.0;
        values[j] = Add(values[j], Round(fuggveny_cos(u) * 20.0));
      }
      break;
    case '3':
      FUGGVENY_LANES
      for (std::size_t j = 0; j < count; ++j) {
        const double u = static_cast<double>(arguments[j]) / 19.0;
        double sin_u = 0.0;
        double cos_u = 0.0;
        FUGGVENY_SINCOS(u, sin_u, cos_u);
        const double sine = sin_u * 20.0;
        const double cosine = cos_u * 20.0;
        values[j] = Add(values[j], Round(sine * factor / cosine));
      }
      break;
    case '4':
      FUGGVENY_LANES
      for (std::size_t j = 0; j < count; ++j) {
        const double u = static_cast<double>(arguments[j]) / 19.0;
        double sin_u = 0.0;
        double cos_u = 0.0;
        FUGGVENY_SINCOS(u, sin_u, cos_u);
        const double sine = sin_u * 20.0;
        const double cosine = cos_u * 20.0;
        // The sine is 0 for the argument 0 and for no other integer, so that is where nothing is
        // added; its lane divides by 1 instead, and the guard stays arithmetic, as lanes need.
        const std::int32_t divides = arguments[j] != 0;
        const double divisor = sine + static_cast<double>(1 - divides);
        values[j] = Add(values[j], Round(cosine * factor / divisor) * divides);
      }
      break;
    default:
      break;
  }
}

#if FUGGVENY_CURVE_LANES > 1
// The vector calling convention's names: 'd' 4 lanes in AVX2 registers, 'e' 8 in AVX-512 ones.
#if FUGGVENY_CURVE_LANES == 4
using Lanes = __m256d;
#define FUGGVENY_LANE_NAME(f) _ZGVdN4v_##f
#define FUGGVENY_LIBRARY_NAME(f) "_ZGVdN4v_" #f
#else
using Lanes = __m512d;
#define FUGGVENY_LANE_NAME(f) _ZGVeN8v_##f
#define FUGGVENY_LIBRARY_NAME(f) "_ZGVeN8v_" #f
#endif

namespace {
Lanes (*library_sin)(Lanes) = nullptr;
Lanes (*library_cos)(Lanes) = nullptr;
}  // namespace

extern "C" Lanes FUGGVENY_LANE_NAME(fuggveny_sin)(Lanes x) { return library_sin(x); }
extern "C" Lanes FUGGVENY_LANE_NAME(fuggveny_cos)(Lanes x) { return library_cos(x); }

bool FUGGVENY_CURVE_LOADER(void* library) {
  library_sin = reinterpret_cast<Lanes (*)(Lanes)>(dlsym(library, FUGGVENY_LIBRARY_NAME(sin)));
  library_cos = reinterpret_cast<Lanes (*)(Lanes)>(dlsym(library, FUGGVENY_LIBRARY_NAME(cos)));
  return library_sin && library_cos;
}
#endif
