#pragma once
// The angle terms of the plot, worked out for a run of arguments at once. The same code is built
// for plain scalar arithmetic and, on x86-64, for 4 and 8 double lanes with the C library's vector
// sine and cosine; the fastest one the processor runs is chosen once. Every variant rounds every
// 16-bit argument to the same contribution as the scalar one (tests/PlotCurveTest.cpp checks all
// of them on the machine it runs on).

#include <cstddef>
#include <cstdint>
#include <span>

// Adds to values[j] the contribution of a term of kind '1' to '4' (sine, cosine, tangent,
// cotangent) with argument arguments[j]; higher: a term in a power of x, whose tangent and
// cotangent carry the further factor 10. A cotangent whose sine is 0 adds nothing; other kinds
// add nothing. The sums wrap in 32 bits.
using AddAngleTermsFunction = void (*)(std::uint8_t kind, bool higher,
                                       const std::int16_t* arguments, std::int32_t* values,
                                       std::size_t count);

struct CurveKernel {
  const char* name;
  int lanes;
  AddAngleTermsFunction add_angle_terms;
  bool (*runs_here)();
};

// The variants this build holds, scalar first; some may not run on this processor.
std::span<const CurveKernel> CurveKernels();
// The one the plot uses: the widest that runs here, unless UseCurveKernel said otherwise.
const CurveKernel& ChosenCurveKernel();
void UseCurveKernel(const CurveKernel& kernel);
