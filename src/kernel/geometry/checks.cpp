/*
 * Input checks for geometry constructors, which throw through ThrowInvalid. The vector, point and
 * parameter overloads of RequireFinite reduce to the one for a number, and the two limit functions
 * share one slack so that they agree on what lies in a domain.
 */
#include "geometry/checks.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>

namespace vek::geometry {
namespace {

// Six factors at this bound give 1e300, which a double still holds.
constexpr double kLargestValue = 1e50;

/// What rounding may add to limits that were computed.
double Slack(const VekCrvLimits& limits) { return 1e-9 * std::max({1.0, std::abs(limits.low), std::abs(limits.high)}); }

}  // namespace

void ThrowInvalid(std::string_view what, std::string_view fault) {
  VekThrow<VekInputError>("GeoObInInvalidInput", VekText(what, " ", fault));
}

void RequireFinite(double value, std::string_view what) {
  // Negated so that NaN, which fails every comparison, is refused too.
  if (!(std::abs(value) < kLargestValue)) ThrowInvalid(what, "is not finite");
}

void RequireFinite(const VekSurParam& param, std::string_view what) {
  // Absolute values keep large components of opposite sign from cancelling; a NaN in either one
  // spreads to the sum.
  RequireFinite(std::abs(param.u) + std::abs(param.v), what);
}

void RequireFinite(const VekMathVector& vector, std::string_view what) {
  RequireFinite(std::abs(vector.x) + std::abs(vector.y) + std::abs(vector.z), what);
}

void RequireFinite(const VekMathPoint& point, std::string_view what) { RequireFinite(point.AsVector(), what); }

void RequirePositive(double value, std::string_view what) {
  RequireFinite(value, what);
  // Refuses zero, negatives and anything below 1e-50, whose inverse would pass the bound.
  if (value < 1 / kLargestValue) ThrowInvalid(what, "is not positive");
}

void RequireLength(const VekGeoFactory& factory, double length, std::string_view what) {
  RequireFinite(length, what);
  if (length < factory.GetResolution() - factory.GetTolerance().LengthEpsilon()) {
    ThrowInvalid(what, VekText("is ", length, ", below the resolution"));
  }
}

void RequireSameFactory(const VekGeoFactory& factory, const VekGeometry& used) {
  if (used.GetContainer() != &factory) ThrowInvalid(used.GetClassName(), "belongs to another factory");
}

void RequireLimits(const VekCrvLimits& limits, const VekCrvLimits& domain, std::optional<double> period) {
  RequireFinite(VekSurParam{limits.low, limits.high}, "A parameter limit");
  if (!limits.IsValid())
    ThrowInvalid("A parameter range", VekText("from ", limits.low, " to ", limits.high, " is empty"));
  // With a period only the span counts: 5 to 8 passes for a period of 6.28, though it crosses the
  // end of the domain 0 to 6.28.
  if (period ? limits.Span() <= *period + Slack(limits) : domain.Contains(limits, Slack(limits))) return;
  ThrowInvalid("A parameter range", VekText("from ", limits.low, " to ", limits.high, " passes the maximal limits ",
                                            domain.low, " and ", domain.high));
}

VekCrvLimits MaxLimits(const VekCrvLimits& limits, const VekCrvLimits& domain, std::optional<double> period) {
  // Limits across the seam get one period from their own start: 5 to 8 gives 5 to 11.28.
  if (!period || domain.Contains(limits, Slack(limits))) return domain;
  return {limits.low, limits.low + *period};
}

}  // namespace vek::geometry
