#pragma once

#include <vek/base/export.h>

#include <array>

/// The quintic c0 + c1 d + ... + c5 d^5 that has, at d = 0, the value y0 and the derivatives d0, s0, and at d = h the
/// value y1 and the derivatives d1, s1. The step h must not be zero.
VEK_API std::array<double, 6> VekMathHermiteQuintic(double y0, double d0, double s0, double y1, double d1, double s1,
                                                    double h);

/// The value (order 0) or a derivative (orders 1 to 5) of such a quintic at d.
VEK_API double VekMathEvalQuintic(const std::array<double, 6>& coefficients, double d, int order = 0);
