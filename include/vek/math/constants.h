#pragma once

inline constexpr double VekPI = 3.14159265358979323846;
inline constexpr double Vek2PI = 2 * VekPI;
inline constexpr double VekPIBY2 = VekPI / 2;

/// Larger than any length in a model, yet finite: it is summed, squared and averaged.
inline constexpr double VekMathInfinite = 1e12;

/// The relative size of rounding noise after a short computation.
inline constexpr double VekMathEpsilon = 1e-12;
inline constexpr double VekMathSquareEpsilon = VekMathEpsilon * VekMathEpsilon;

/// The relative accuracy to expect of an iterative solver.
inline constexpr double VekMathLooseEpsilon = 1e-6;

/// Multiples of 45 degrees convert exactly, both ways.
constexpr double VekDegreesToRadians(double degrees) { return degrees / 180 * VekPI; }
constexpr double VekRadiansToDegrees(double radians) { return radians / VekPI * 180; }
