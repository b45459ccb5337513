#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <optional>
#include <string_view>

// The checks that constructors of geometry make. Each throws a VekInputError whose message starts with `what`.

namespace vek::geometry {

[[noreturn]] void ThrowInvalid(std::string_view what, std::string_view fault);

/// Neither NaN nor so large that a product of a few overflows.
void RequireFinite(double value, std::string_view what);
void RequireFinite(const VekSurParam& param, std::string_view what);
void RequireFinite(const VekMathVector& vector, std::string_view what);
void RequireFinite(const VekMathPoint& point, std::string_view what);

/// Finite, and large enough to divide by.
void RequirePositive(double value, std::string_view what);
/// Finite, and not below the factory's resolution.
void RequireLength(const VekGeoFactory& factory, double length, std::string_view what);
void RequireSameFactory(const VekGeoFactory& factory, const VekGeometry& used);

/// The current limits of one parameter must lie in its domain, or span at most its period.
void RequireLimits(const VekCrvLimits& limits, const VekCrvLimits& domain, std::optional<double> period);

/// The maximal limits of a parameter with those current limits.
VekCrvLimits MaxLimits(const VekCrvLimits& limits, const VekCrvLimits& domain, std::optional<double> period);

inline constexpr VekCrvLimits kUnbounded = {-VekMathInfinite, VekMathInfinite};

}  // namespace vek::geometry
