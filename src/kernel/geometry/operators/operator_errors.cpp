/*
 * Turns bad arguments into errors: the Require functions test values and pass a composed message
 * to one of two throwing functions.
 */
#include "geometry/operators/operator_errors.h"

#include <vek/base/error.h>

#include <cmath>

namespace vek::geometry {

void ThrowInvalidInput(std::string message) { VekThrow<VekGeoOpInError>("GeoOpInInvalidInput", std::move(message)); }

void ThrowNotComputed(std::string message) { VekThrow<VekGeoOpIntError>("GeoOpIntNotComputed", std::move(message)); }

void RequireFinite(std::span<const double> values, const char* what) {
  for (double value : values) {
    if (!std::isfinite(value)) ThrowInvalidInput(VekText(what, " is not finite."));
  }
}

void RequirePositive(double value, const char* what) {
  // Written as a negation so that NaN, which compares false, throws too.
  if (!(value > 0) || !std::isfinite(value)) ThrowInvalidInput(VekText(what, " must be positive, not ", value, "."));
}

void RequireInterval(double low, double high) {
  // The difference can overflow for finite ends, such as -1e308 and 1e308; that throws as well.
  if (!(low < high) || !std::isfinite(high - low)) {
    ThrowInvalidInput(VekText("The interval from ", low, " to ", high, " is empty or not finite."));
  }
}

}  // namespace vek::geometry
