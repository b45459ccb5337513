#pragma once

#include <vek/math/function.h>
#include <vek/math/interval.h>

#include <span>

/// A point of a quadrature rule on [0, 1]. The weights of a rule add up to 1.
struct VekMathGaussPoint {
  double x = 0;
  double weight = 0;
};

inline constexpr int kVekMaxGaussPoints = 32;

/// The Gauss-Legendre rule of 1 to kVekMaxGaussPoints points, increasing; exact up to degree 2 count - 1.
VEK_API std::span<const VekMathGaussPoint> VekGaussLegendre(int count);

/// The integral by one Gauss-Legendre rule.
VEK_API double VekIntegrateGauss(VekFunctionXRef function, const VekMathInterval& range, int count);

/// The integral by subdivision, to a tolerance relative to the integral of the absolute value. Throws VekInputError
/// when a value is not finite.
VEK_API double VekIntegrate(VekFunctionXRef function, const VekMathInterval& range, double tolerance = 1e-10);
