/*
 * Creates laws in this factory by passing the arguments on to Make, with spans first copied into
 * vectors that the new law can own.
 */
#include <vek/geometry/factory.h>

#include <vek/geometry/laws/composite_law.h>
#include <vek/geometry/laws/point_laws.h>

#include "geometry/operators/operator_errors.h"

VekConstantLaw* VekGeoFactory::CreateConstantLaw(double low, double high, double value) {
  return Make<VekConstantLaw>(low, high, value);
}

VekLinearLaw* VekGeoFactory::CreateLinearLaw(double low, double low_value, double high, double high_value) {
  return Make<VekLinearLaw>(low, low_value, high, high_value);
}

VekSTypeLaw* VekGeoFactory::CreateSTypeLaw(double low, double low_value, bool low_is_flat, double high,
                                           double high_value, bool high_is_flat) {
  return Make<VekSTypeLaw>(low, low_value, low_is_flat, high, high_value, high_is_flat);
}

VekSplineLaw* VekGeoFactory::CreateSplineLaw(std::span<const double> params, std::span<const double> values) {
  // This test must precede the loop, which uses an index into `params` for `values` as well.
  if (params.size() != values.size()) vek::geometry::ThrowInvalidInput("A law needs a value for each parameter.");
  std::vector<VekLawPoint> points;
  for (size_t i = 0; i < params.size(); ++i) points.push_back({params[i], values[i]});
  return Make<VekSplineLaw>(std::move(points));
}

// The pieces are held by reference, not copied. The constructor throws if one is null or of
// another factory, or if there is not exactly one more bound than laws.
VekCompositeLaw* VekGeoFactory::CreateCompositeLaw(std::span<const double> bounds, std::span<VekLaw* const> laws) {
  return Make<VekCompositeLaw>(std::vector(bounds.begin(), bounds.end()),
                               std::vector<VekRef<VekLaw>>(laws.begin(), laws.end()));
}
