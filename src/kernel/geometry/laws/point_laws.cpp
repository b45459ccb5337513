/*
 * Implements laws given by points, with a cubic between each two neighbours. Whatever the kind of
 * law, its points pass through SetPoints, which checks them and works out a slope for each;
 * evaluation then needs just the two points and slopes around a parameter. Edits and
 * reparametrisation change a copy of the points and set it again, so slopes are never patched in
 * place. Parts are made from transformed points or from evaluated ends, and the kinds share one
 * stream format.
 */
#include <vek/geometry/laws/point_laws.h>

#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/operators/spline_fitting.h>

#include "geometry/operators/operator_errors.h"

#include <algorithm>
#include <span>

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekConstantLaw);
VEK_REGISTER_GEOMETRY(VekLinearLaw);
VEK_REGISTER_GEOMETRY(VekSTypeLaw);
VEK_REGISTER_GEOMETRY(VekSplineLaw);

namespace {

/// The slopes at the points of an open spline. An imposed derivative separates the stretches on its two sides.
std::vector<double> OpenSlopes(std::span<const VekLawPoint> points) {
  std::vector<double> slopes(points.size());
  // Point last ends one stretch and begins the next, so an imposed slope there cuts the dependence
  // between the sides. With five points and a slope imposed on number 2, the stretches are 0 to 2
  // and 2 to 4. The last point always ends a stretch.
  for (size_t first = 0, last = 1; last < points.size(); ++last) {
    if (!points[last].derivative && last + 1 < points.size()) continue;
    VekSplineInterpolation options;
    std::vector<double> rises;  // from the first value, so that a level stretch is exactly level
    for (size_t i = first; i <= last; ++i) {
      options.parameters.push_back(points[i].param);
      rises.push_back(points[i].value - points[first].value);
    }
    if (points[first].derivative) options.start_derivatives = {*points[first].derivative};
    if (points[last].derivative) options.end_derivatives = {*points[last].derivative};
    const VekSpline spline = VekInterpolateSpline(rises, 1, options);
    for (size_t i = first; i <= last; ++i)
      slopes[i] = points[i].derivative.value_or(spline.Eval(points[i].param, 1)[1]);
    first = last;
  }
  return slopes;
}

/// The slope at the closure of a closed spline: that of an open one through enough repeats of its points.
double ClosureSlope(std::span<const VekLawPoint> points) {
  // If both ends impose a derivative, the first point's wins.
  if (points.front().derivative) return *points.front().derivative;
  if (points.back().derivative) return *points.back().derivative;
  constexpr int kReach = 48;
  // The last point is the first one a turn later, so it is not counted among those repeated.
  const int count = static_cast<int>(points.size()) - 1;
  std::vector<VekLawPoint> repeated;
  for (int i = -kReach; i <= kReach; ++i) {
    // The double remainder keeps the index from going negative. With count 3, i = -1 gives index 2
    // and turns -1: the last distinct point, moved back by one turn.
    const int index = (i % count + count) % count, turns = (i - index) / count;
    repeated.push_back(points[index]);
    repeated.back().param += turns * (points.back().param - points.front().param);
    // Values move by the rise over a turn, so a law that ends higher than it starts continues
    // without a jump in its repeats.
    repeated.back().value += turns * (points.back().value - points.front().value);
  }
  // Entry kReach is i = 0, the first point itself, with 48 neighbours on either side.
  return OpenSlopes(repeated)[kReach];
}

// A flat end is an imposed slope of zero; otherwise the slope is left to the interpolation.
std::optional<double> LevelIf(bool is_flat) { return is_flat ? std::optional(0.0) : std::nullopt; }

VekLaw* MakeSpline(VekGeoFactory& factory, std::vector<VekLawPoint> points, bool closed = false) {
  return factory.Make<VekSplineLaw>(std::move(points), closed);
}

void WritePoints(VekObjectWriter& writer, std::span<const VekLawPoint> points) {
  writer.WriteCount(points.size());
  for (const VekLawPoint& point : points) {
    writer.WriteDouble(point.param);
    writer.WriteDouble(point.value);
    writer.WriteBool(point.derivative.has_value());
    if (point.derivative) writer.WriteDouble(*point.derivative);
  }
}

std::vector<VekLawPoint> ReadPoints(VekObjectReader& reader) {
  // Two doubles are the least a point takes; its flag and any derivative come on top.
  std::vector<VekLawPoint> points(reader.ReadCount(2 * sizeof(double)));
  // ReadAs goes on to use the first and last points as the two ends of a law.
  if (points.size() < 2) VekObjectReader::Fail("a law has fewer than two points");
  for (VekLawPoint& point : points) {
    point.param = reader.ReadDouble();
    point.value = reader.ReadDouble();
    if (reader.ReadBool()) point.derivative = reader.ReadDouble();
  }
  return points;
}

}  // namespace

VekPointLaw::VekPointLaw(VekGeoFactory& factory, std::vector<VekLawPoint> points, bool closed) : VekLaw(factory) {
  SetPoints(std::move(points), closed);
}

void VekPointLaw::SetPoints(std::vector<VekLawPoint> points, bool closed) {
  if (points.size() < 2) ThrowInvalidInput("A law needs two points at least.");
  for (size_t i = 1; i < points.size(); ++i) RequireInterval(points[i - 1].param, points[i].param);
  // The closure slope goes into a copy only. The stored points keep just the derivatives the
  // caller imposed, so a later edit works the closure slope out afresh.
  std::vector<VekLawPoint> conditions = points;
  if (closed) conditions.front().derivative = conditions.back().derivative = ClosureSlope(points);
  // The slopes are computed before any member changes, so input that throws up to here leaves the
  // law as it was.
  slopes_ = OpenSlopes(conditions);
  points_ = std::move(points);
  closed_ = closed;
  NoteEdit();
}

void VekPointLaw::Reparametrise(const VekCrvLimits& limits) {
  // This is the whole law taken as a part with new limits, so imposed derivatives are rescaled
  // along with the parameters.
  SetPoints(PointsOf({points_.front().param, points_.back().param, limits}), closed_);
}

bool VekPointLaw::IsWhole(const Part& part) const { return VekCrvLimits::Between(part.from, part.to) == GetLimits(); }

std::vector<VekLawPoint> VekPointLaw::PointsOf(const Part& part) const {
  std::vector<VekLawPoint> points = points_;
  if (!IsWhole(part)) {
    const VekCrvLimits source = VekCrvLimits::Between(part.from, part.to),
                       inner = source.Inflated(-1e-12 * source.Span());
    // A cut end takes the law's own slope as an imposed one, so the part leaves the cut in the
    // same direction as its source.
    const auto point_at = [&](double w) { return VekLawPoint{w, Eval(w), EvalDerivative(w)}; };
    std::erase_if(points, [&](const VekLawPoint& point) { return !inner.Contains(point.param); });
    points.insert(points.begin(), point_at(source.low));
    points.push_back(point_at(source.high));
  }
  // Reversed parts need their points turned round, as SetPoints wants parameters that increase.
  if (part.from > part.to) std::ranges::reverse(points);
  for (VekLawPoint& point : points) {
    // When the limits are unchanged the mapping is skipped, which keeps the parameters exact.
    if (part.limits != VekCrvLimits{part.from, part.to})
      point.param = part.limits.At((point.param - part.from) / (part.to - part.from));
    point.value *= part.factor;
    // By the chain rule a slope grows as the interval shrinks: taking [0, 10] to [0, 5] doubles
    // it. For a reversed part to - from is negative, which flips the sign.
    if (point.derivative) *point.derivative *= part.factor * ((part.to - part.from) / part.limits.Span());
  }
  return points;
}

double VekPointLaw::EvalInside(double w, int order, bool from_left) const {
  // Searching only the points between the ends keeps i and i + 1 valid for any w; beyond the ends,
  // the first or last cubic simply runs on.
  const std::span<const VekLawPoint> inner(points_.begin() + 1, points_.end() - 1);
  // The two searches differ only when w is exactly at an inner point. With points at 0, 1 and 2
  // and w = 1, the left side gives span 0 and the right side span 1.
  const size_t i = (from_left ? std::ranges::lower_bound(inner, w, {}, &VekLawPoint::param)
                              : std::ranges::upper_bound(inner, w, {}, &VekLawPoint::param)) -
                   inner.begin();
  const VekLawPoint &start = points_[i], &end = points_[i + 1];
  const double step = end.param - start.param, chord = (end.value - start.value) / step, x = w - start.param;
  // These are the coefficients of the cubic that meets both values and both slopes. Rising from 0
  // to 1 over a unit step with flat ends gives chord 1, square 3 and cube -2, so at x = 0.5 the
  // value is 0.75 - 0.25 = 0.5.
  const double square = (3 * chord - 2 * slopes_[i] - slopes_[i + 1]) / step;
  const double cube = (slopes_[i] + slopes_[i + 1] - 2 * chord) / (step * step);
  switch (order) {
    case 0:
      // At the end of the span the stored value is returned, free of the rounding of the
      // polynomial.
      return w == end.param ? end.value : start.value + x * (slopes_[i] + x * (square + x * cube));
    case 1:
      return slopes_[i] + x * (2 * square + 3 * x * cube);
    case 2:
      return 2 * square + 6 * x * cube;
    default:
      // The third derivative is constant on a span, and higher ones vanish.
      return order == 3 ? 6 * cube : 0;
  }
}

std::vector<double> VekPointLaw::GetNodes() const {
  std::vector<double> nodes;
  for (const VekLawPoint& point : points_) nodes.push_back(point.param);
  return nodes;
}

void VekPointLaw::Write(VekObjectWriter& writer) const {
  // Only imposed derivatives are written; the computed slopes are found again when the law is
  // constructed on reading.
  WritePoints(writer, points_);
  writer.WriteBool(closed_);
  WriteScaleOption(writer);
}

template <class Law>
VekGeometry* VekPointLaw::ReadAs(VekObjectReader& reader) {
  const std::vector<VekLawPoint> points = ReadPoints(reader);
  // The flag is read for every kind, though only the spline uses it, to stay in step with Write.
  const bool closed = reader.ReadBool();
  const VekLawPoint &start = points.front(), &end = points.back();
  VekGeoFactory& factory = reader.GetFactory();
  VekPointLaw* law;
  if constexpr (std::is_same_v<Law, VekConstantLaw>) {
    law = factory.Make<Law>(start.param, end.param, start.value);
  } else if constexpr (std::is_same_v<Law, VekLinearLaw>) {
    law = factory.Make<Law>(start.param, start.value, end.param, end.value);
  } else if constexpr (std::is_same_v<Law, VekSTypeLaw>) {
    // A derivative on an end point stands for a flat end here, so its presence is all that is
    // passed on.
    law = factory.Make<Law>(start.param, start.value, start.derivative.has_value(), end.param, end.value,
                            end.derivative.has_value());
  } else {
    law = factory.Make<Law>(points, closed);
  }
  law->ReadScaleOption(reader);
  return law;
}

VekConstantLaw::VekConstantLaw(VekGeoFactory& factory, double low, double high, double value)
    : VekPointLaw(factory, {{low, value}, {high, value}}) {}

void VekConstantLaw::SetValue(double value) { SetPoints({{GetLimits().low, value}, {GetLimits().high, value}}); }

VekGeometry* VekConstantLaw::Read(VekObjectReader& reader) { return ReadAs<VekConstantLaw>(reader); }

VekLaw* VekConstantLaw::MakePart(VekGeoFactory& factory, const Part& part) const {
  // The value is the same everywhere, so the direction and the source interval do not matter.
  return factory.Make<VekConstantLaw>(part.limits.low, part.limits.high, GetValue() * part.factor);
}

VekLinearLaw::VekLinearLaw(VekGeoFactory& factory, double low, double low_value, double high, double high_value)
    : VekPointLaw(factory, {{low, low_value}, {high, high_value}}) {}

VekGeometry* VekLinearLaw::Read(VekObjectReader& reader) { return ReadAs<VekLinearLaw>(reader); }

VekLaw* VekLinearLaw::MakePart(VekGeoFactory& factory, const Part& part) const {
  // The low limit takes the value at part.from, which also handles a reversed part.
  return factory.Make<VekLinearLaw>(part.limits.low, Eval(part.from) * part.factor, part.limits.high,
                                    Eval(part.to) * part.factor);
}

VekSTypeLaw::VekSTypeLaw(VekGeoFactory& factory, double low, double low_value, bool low_is_flat, double high,
                         double high_value, bool high_is_flat)
    : VekPointLaw(factory, {{low, low_value, LevelIf(low_is_flat)}, {high, high_value, LevelIf(high_is_flat)}}) {}

VekGeometry* VekSTypeLaw::Read(VekObjectReader& reader) { return ReadAs<VekSTypeLaw>(reader); }

VekLaw* VekSTypeLaw::MakePart(VekGeoFactory& factory, const Part& part) const {
  const std::vector<VekLawPoint> points = PointsOf(part);
  // A cut can fall where the slope is not zero, which two flat flags cannot express, so the part
  // becomes a spline. A whole part still has its two points, and a zero slope stays zero under
  // scaling.
  if (!IsWhole(part)) return MakeSpline(factory, points);
  return factory.Make<VekSTypeLaw>(points[0].param, points[0].value, points[0].derivative.has_value(), points[1].param,
                                   points[1].value, points[1].derivative.has_value());
}

VekSplineLaw::VekSplineLaw(VekGeoFactory& factory, std::vector<VekLawPoint> points, bool closed)
    : VekPointLaw(factory, std::move(points), closed) {}

int VekSplineLaw::InsertPoint(const VekLawPoint& point) {
  std::vector<VekLawPoint> points = GetPoints();
  const int index =
      static_cast<int>(std::ranges::lower_bound(points, point.param, {}, &VekLawPoint::param) - points.begin());
  // A point at exactly this parameter is replaced, derivative included; otherwise room is made
  // before the first later one. Inserting at 2 among 0, 1, 3 gives index 2.
  if (index == std::ssize(points) || points[index].param != point.param) points.emplace(points.begin() + index);
  points[index] = point;
  SetPoints(std::move(points), closed_);
  return index;
}

// Checks the index and hands out a copy, so an edit that SetPoints refuses, such as removing one
// of only two points, leaves the law unchanged.
std::vector<VekLawPoint> VekSplineLaw::PointsToEdit(int index) const {
  if (index < 0 || index >= std::ssize(GetPoints())) ThrowInvalidInput("The law has no point of that number.");
  return GetPoints();
}

void VekSplineLaw::RemovePoint(int index) {
  std::vector<VekLawPoint> points = PointsToEdit(index);
  points.erase(points.begin() + index);
  SetPoints(std::move(points), closed_);
}

void VekSplineLaw::SetValue(int index, double value) {
  std::vector<VekLawPoint> points = PointsToEdit(index);
  points[index].value = value;
  SetPoints(std::move(points), closed_);
}

void VekSplineLaw::SetDerivative(int index, std::optional<double> derivative) {
  std::vector<VekLawPoint> points = PointsToEdit(index);
  points[index].derivative = derivative;
  SetPoints(std::move(points), closed_);
}

VekGeometry* VekSplineLaw::Read(VekObjectReader& reader) { return ReadAs<VekSplineLaw>(reader); }

VekLaw* VekSplineLaw::MakePart(VekGeoFactory& factory, const Part& part) const {
  // Only the whole of a closed law still closes on itself.
  return MakeSpline(factory, PointsOf(part), closed_ && IsWhole(part));
}
