/*
 * Builds laws from sampled values, from a function or from other laws. The piecewise builders and
 * the approximation make pieces on consecutive intervals and join them into a composite when
 * needed. Cutting, inverting and scaling all go through the law's own CreatePart, which is told
 * the stretch to take, its direction, the new limits and a factor. Those three take their source
 * as const and return new laws, while setting a scale option changes the law passed in.
 */
#include <vek/geometry/laws/law_utilities.h>

#include <vek/geometry/factory.h>
#include <vek/geometry/operators/spline_fitting.h>

#include "geometry/operators/operator_errors.h"

using namespace vek::geometry;

namespace {

/// The composite of `piece(i)` on each interval between parameters that is not empty.
template <class MakePiece>
VekCompositeLaw* Piecewise(VekGeoFactory& factory, std::span<const double> params, const MakePiece& piece) {
  VekFactoryScope scope(factory);
  std::vector<double> bounds{params.front()};
  std::vector<VekRef<VekLaw>> laws;
  for (size_t i = 0; i + 1 < params.size(); ++i) {
    // A repeated parameter marks a jump and gives no piece, but i still counts it, so values stay
    // aligned with their intervals. Parameters 0, 1, 1, 2 give the bounds 0, 1, 2 and the pieces
    // for i = 0 and i = 2.
    if (params[i + 1] == params[i]) continue;
    laws.push_back(piece(i));
    bounds.push_back(params[i + 1]);
  }
  return scope.Keep(factory.Make<VekCompositeLaw>(std::move(bounds), std::move(laws)));
}

}  // namespace

VekCompositeLaw* VekLawUtilities::CreatePiecewiseConstantLaw(std::span<const double> params,
                                                             std::span<const double> values) const {
  // Three parameters bound two intervals and so need two values; surplus values are ignored.
  if (params.size() < 2 || values.size() + 1 < params.size())
    ThrowInvalidInput("A law needs a value for each interval.");
  return Piecewise(factory_, params,
                   [&](size_t i) { return factory_.CreateConstantLaw(params[i], params[i + 1], values[i]); });
}

VekCompositeLaw* VekLawUtilities::CreatePiecewiseLinearLaw(std::span<const double> params,
                                                           std::span<const double> values) const {
  if (params.size() < 2 || values.size() < params.size()) ThrowInvalidInput("A law needs a value for each parameter.");
  return Piecewise(factory_, params, [&](size_t i) {
    return factory_.CreateLinearLaw(params[i], values[i], params[i + 1], values[i + 1]);
  });
}

VekLaw* VekLawUtilities::CreateApproximateLaw(const std::function<double(double)>& function, const VekCrvLimits& limits,
                                              double tolerance, std::span<const double> breaks) const {
  const VekSpline spline =
      VekApproximateSpline([&](double w, std::span<double> value) { value[0] = function(w); }, 1, limits.low,
                           limits.high, {.tolerance = tolerance, .breaks = {breaks.begin(), breaks.end()}, .degree = 3})
          .spline;
  const std::vector<double> knots = spline.GetDistinctKnots();
  const std::vector<int> multiplicities = spline.GetMultiplicities();
  VekFactoryScope scope(factory_);
  std::vector<VekLaw*> stretches;
  std::vector<VekLawPoint> points;
  // Every knot becomes a point with its value and slope, and these two at both ends of a span fix
  // its cubic. A knot repeated in a cubic may break the second derivative or more, so the stretch
  // ends there, with the jet from the left, and the next starts with the jet from the right.
  // Multiplicities 4, 1, 2, 4 give one stretch of three points and one of two.
  for (size_t i = 0; i < knots.size(); ++i) {
    const auto point_on = [&](bool from_left) {
      const std::vector<double> jet = spline.Eval(knots[i], 1, from_left);
      return VekLawPoint{knots[i], jet[0], jet[1]};
    };
    // The first knot is repeated too, but has no stretch before it to end.
    if (i > 0 && multiplicities[i] > 1) {
      points.push_back(point_on(true));
      stretches.push_back(factory_.Make<VekSplineLaw>(std::exchange(points, {})));
    }
    points.push_back(point_on(false));
  }
  return scope.Keep(stretches.size() == 1 ? stretches.front() : ConvertToCompositeLaw(stretches));
}

VekCompositeLaw* VekLawUtilities::ConvertToCompositeLaw(std::span<VekLaw* const> laws) const {
  std::vector<double> bounds;
  for (const VekLaw* law : laws) {
    if (!law) ThrowInvalidInput("A law to join is null.");
    const VekCrvLimits limits = law->GetLimits();
    if (bounds.empty()) bounds.push_back(limits.low);
    // Laws are laid end to end: [0, 2] followed by [5, 8] gives the bounds 0, 2, 5. Where a law
    // already starts at the last bound its own high limit is taken, since adding the span could
    // round differently.
    bounds.push_back(bounds.back() == limits.low ? limits.high : bounds.back() + limits.Span());
  }
  VekCompositeLaw* result = factory_.CreateCompositeLaw(bounds, laws);
  // The composite has one scale option, and the first law decides it.
  if (const auto& option = laws.front()->GetScaleOption()) result->SetScaleOption(*option);
  return result;
}

VekCompositeLaw* VekLawUtilities::ConvertToCompositeLaw(VekLaw& law) const {
  VekLaw* const laws[] = {&law};
  return ConvertToCompositeLaw(laws);
}

VekLawUtilities::Halves VekLawUtilities::SplitALaw(const VekLaw& law, double w, double tolerance) const {
  const VekCrvLimits limits = law.GetLimits();
  if (!limits.Contains(w, tolerance)) ThrowInvalidInput("A law can only be split within its limits.");
  const auto part = [&](double low, double high) { return law.CreatePart(factory_, {low, high, {low, high}}); };
  // A cut within tolerance of an end would leave a sliver, so that half is null and the other is
  // the whole law. The low end is tested first.
  if (w <= limits.low + tolerance) return {nullptr, part(limits.low, limits.high)};
  if (w >= limits.high - tolerance) return {part(limits.low, limits.high), nullptr};
  return {part(limits.low, w), part(w, limits.high)};
}

VekLaw* VekLawUtilities::InvertALaw(const VekLaw& law) const {
  const VekCrvLimits limits = law.GetLimits();
  // Running from high to low over unchanged limits mirrors the law: on [0, 10] the result has at 2
  // the value the source has at 8.
  return law.CreatePart(factory_, {limits.high, limits.low, limits});
}

VekLaw* VekLawUtilities::ScaleALaw(const VekLaw& law, double factor) const {
  const VekCrvLimits limits = law.GetLimits();
  return law.CreatePart(factory_, {limits.low, limits.high, limits, factor});
}

void VekLawUtilities::SetScaleOption(VekLaw& law, int value_exponent, int param_exponent, ScaleOptionMode mode) {
  // Except when imposing, an option the law already has is kept.
  if (mode == ScaleOptionMode::kImpose || !law.GetScaleOption()) law.SetScaleOption({value_exponent, param_exponent});
}
