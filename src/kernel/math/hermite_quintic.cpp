#include <vek/base/error.h>
#include <vek/math/hermite_quintic.h>

#include <cmath>

std::array<double, 6> VekMathHermiteQuintic(double y0, double d0, double s0, double y1, double d1, double s1,
                                            double h) {
  if (h == 0 || !std::isfinite(h)) VekThrow<VekInputError>("MathInBadStep", "a quintic piece needs a finite step");
  // What the quadratic from the start leaves for the terms of degree 3 to 5 at d = h.
  const double a = y1 - (y0 + h * (d0 + h * s0 / 2));
  const double b = d1 - (d0 + h * s0);
  const double c = s1 - s0;
  const double h2 = h * h;
  const double h3 = h2 * h;
  return {y0,
          d0,
          s0 / 2,
          (20 * a - 8 * b * h + c * h2) / (2 * h3),
          (-30 * a + 14 * b * h - 2 * c * h2) / (2 * h3 * h),
          (12 * a - 6 * b * h + c * h2) / (2 * h3 * h2)};
}

double VekMathEvalQuintic(const std::array<double, 6>& coefficients, double d, int order) {
  // The coefficients of the order-th derivative, evaluated by Horner's rule.
  double value = 0;
  for (int i = 5; i >= order; --i) {
    double factor = 1;
    for (int k = 0; k < order; ++k) factor *= i - k;
    value = value * d + factor * coefficients[i];
  }
  return value;
}
