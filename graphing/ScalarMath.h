#pragma once
// The C library's scalar sine and cosine as the curve kernels reach them: opened by the first plot
// (graphing/CurveKernels.cpp), so that a start maps no maths library. Declarations only: the
// kernels built for wide registers include this too.

struct ScalarMath {
  double (*sin)(double) = nullptr;
  double (*cos)(double) = nullptr;
  void (*sincos)(double, double*, double*) = nullptr;
};

// Loaded on the first call; the same for every call after.
const ScalarMath& Math();
