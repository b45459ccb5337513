#pragma once

/// A sign: +1, -1, or 2 where it is unknown. It is a plain number because signs are multiplied along a chain.
using VekOrientation = short;

inline constexpr VekOrientation kVekPositive = 1;
inline constexpr VekOrientation kVekNegative = -1;
inline constexpr VekOrientation kVekUnknownOrientation = 2;
