/*
 * Holds what laws have in common, built on the EvalInside, GetNodes and MakePart of each class.
 * Public evaluation checks and clamps the parameter before it calls EvalInside. Breaks and range
 * are found by sampling at and between nodes, and cloning is a part that covers the whole law with
 * scaled limits and values.
 */
#include <vek/geometry/laws/law.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/object_stream.h>
#include <vek/math/constants.h>

#include "geometry/operators/operator_errors.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace vek::geometry;

namespace {

// Exponents read from a stream must lie between -8 and 8.
constexpr int kMaxExponent = 8;

/// The real roots of a x^2 + b x + c, and perhaps other numbers.
std::array<double, 2> RootCandidates(double a, double b, double c) {
  // Giving the root the sign of b avoids cancellation. For x^2 - 3x + 2, q is 2 and the candidates
  // are 2 and 2 / 2 = 1. A negative discriminant counts as 0, so a candidate need not be a root.
  const double q = -(b + std::copysign(std::sqrt(std::max(b * b - 4 * a * c, 0.0)), b)) / 2;
  return {a != 0 ? q / a : 0, q != 0 ? c / q : 0};
}

}  // namespace

double VekLaw::EvalDerivative(double w, int order, VekKnotSide side) const {
  if (std::isnan(w) || order < 0) ThrowInvalidInput("A law cannot be evaluated at this parameter or order.");
  const VekCrvLimits limits = GetLimits();
  // Beyond its limits a law keeps its end value, so derivatives there are 0.
  if (order > 0 && !limits.Contains(w, VekMathEpsilon * limits.Span())) return 0;
  return EvalInside(limits.Clamp(w), order, side == VekKnotSide::kBefore);
}

std::vector<VekKnot> VekLaw::GetBreaks(int max_continuity) const {
  const VekMathInterval range = GetRange();
  const double size = std::max(std::abs(range.low), std::abs(range.high));
  const std::vector<double> nodes = GetNodes();
  std::vector<VekKnot> breaks;
  for (size_t i = 1; i + 1 < nodes.size(); ++i) {
    const double step = std::min(nodes[i] - nodes[i - 1], nodes[i + 1] - nodes[i]);
    const auto is_continuous = [&](int order) {
      const double jump = EvalInside(nodes[i], order, false) - EvalInside(nodes[i], order, true);
      // Scaling by the step makes jumps of any order comparable with values. For size 1 and step
      // 0.1, a first derivative may jump by 1e-9.
      return std::abs(jump) * std::pow(step, order) <= 1e-10 * size;
    };
    // -1 means that the value itself jumps; 2 is the highest continuity tested.
    int continuity = -1;
    while (continuity < 2 && is_continuous(continuity + 1)) ++continuity;
    if (continuity <= max_continuity) breaks.push_back({nodes[i], continuity});
  }
  return breaks;
}

VekMathInterval VekLaw::GetRange() const {
  const std::vector<double> nodes = GetNodes();
  std::vector<double> values;
  for (size_t i = 1; i < nodes.size(); ++i) {
    const VekCrvLimits span{nodes[i - 1], nodes[i]};
    values.push_back(EvalInside(span.low, 0, false));
    values.push_back(EvalInside(span.high, 0, true));
    const auto derivative = [&](int order) { return EvalInside(span.Middle(), order, false); };
    // The derivative is expanded about the middle of the span, which is exact for cubics. A
    // candidate that is no root does no harm, as it only adds another value of the law.
    for (double offset : RootCandidates(derivative(3) / 2, derivative(2), derivative(1))) {
      if (std::abs(offset) < span.Span() / 2) values.push_back(EvalInside(span.Middle() + offset, 0, false));
    }
  }
  const auto [low, high] = std::ranges::minmax(values);
  return {low, high};
}

VekLaw* VekLaw::CreatePart(VekGeoFactory& factory, const Part& part) const {
  RequireInterval(part.limits.low, part.limits.high);
  const VekCrvLimits source = VekCrvLimits::Between(part.from, part.to);
  if (!source.IsValid() || !GetLimits().Contains(source))
    ThrowInvalidInput("A part of a law must lie within its limits.");
  VekLaw* result = MakePart(factory, part);
  // MakePart knows nothing of the scale option, so it is carried over here.
  result->scale_option_ = scale_option_;
  return result;
}

VekGeometry* VekLaw::Clone(VekCloneManager& manager) const {
  const VekLawScaleOption option = scale_option_.value_or(VekLawScaleOption());
  // With scale 2, param_exponent 1 and value_exponent 0, limits [0, 3] become [0, 6] and the
  // values stay as they are.
  const double stretch = std::pow(manager.GetScale(), option.param_exponent);
  const VekCrvLimits limits = GetLimits();
  return CreatePart(manager.GetFactory(), {limits.low,
                                           limits.high,
                                           {limits.low * stretch, limits.high * stretch},
                                           std::pow(manager.GetScale(), option.value_exponent)});
}

void VekLaw::WriteScaleOption(VekObjectWriter& writer) const {
  writer.WriteBool(scale_option_.has_value());
  if (!scale_option_) return;
  writer.WriteInt(scale_option_->value_exponent);
  writer.WriteInt(scale_option_->param_exponent);
}

void VekLaw::ReadScaleOption(VekObjectReader& reader) {
  if (reader.ReadBool())
    scale_option_ = {reader.ReadInt(-kMaxExponent, kMaxExponent), reader.ReadInt(-kMaxExponent, kMaxExponent)};
}
