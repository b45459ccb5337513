/*
 * Creates, evaluates, clones and stores circles, ellipses, hyperbolas and parabolas, all as one
 * VekConic: an origin, two perpendicular axis vectors whose lengths carry the sizes, and a scale.
 * A curve parameter is an angle-like value times the scale, which GetAngle undoes before
 * evaluation. The factory methods turn radii, half axes or a focal length into that shape. Clones
 * and objects read from a stream go through the same constructors, and so through the same checks.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/conics.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>

#include "geometry/checks.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekCircle);
VEK_REGISTER_GEOMETRY(VekEllipse);
VEK_REGISTER_GEOMETRY(VekHyperbola);
VEK_REGISTER_GEOMETRY(VekParabola);

namespace {

/// At this x a hyperbola is about VekMathInfinite half axes away.
constexpr double kMaxHyperbolicAngle = 28;

// Relative, as it bounds both the ratio of a circle's two radii and the departure of the axes from
// a right angle.
constexpr double kShapeTolerance = 1e-7;

VekConic::Shape ShapeIn(const VekMathPlane& plane, double first, double second, double scale) {
  return {plane.GetOrigin(), first * plane.GetFirstDirection(), second * plane.GetSecondDirection(), scale};
}

}  // namespace

VekCircle* VekGeoFactory::CreateCircle(const VekMathPlane& plane, double radius) {
  return CreateCircle(plane, radius, 0, Vek2PI);
}

VekCircle* VekGeoFactory::CreateCircle(const VekMathPlane& plane, double radius, double start_angle, double end_angle) {
  RequireLength(*this, radius, "The radius of a circle");
  // Scaling by the radius makes the parameter an arc length: a half turn at radius 2 runs from 0
  // to 2 pi.
  return Make<VekCircle>(ShapeIn(plane, radius, radius, radius),
                         VekCrvLimits{start_angle * radius, end_angle * radius});
}

VekCircle* VekGeoFactory::CreateArc(const VekMathPoint& start, const VekMathPoint& middle, const VekMathPoint& end) {
  const VekMathVector a = middle - start;
  const VekMathVector b = end - start;
  // Coinciding points are refused before anything is divided by the lengths they give.
  for (const VekMathVector& chord : {a, b, b - a}) RequireLength(*this, chord.Norm(), "A chord of an arc");
  const VekMathVector normal = a.Cross(b);
  // The norm of the cross product over that of b is the distance of the middle point from the line
  // through start and end.
  if (normal.Norm() <= tolerance_.SmallLength() * b.Norm())
    ThrowInvalid("An arc", "cannot pass through aligned points");
  // The circumcentre. For (0,0), (1,1), (2,0): a = (1,1), b = (2,0), normal = (0,0,-2), so the
  // offset is (8,0) / 8 and the centre is (1,0).
  const VekMathPoint center =
      start + (a.SquareNorm() * b - b.SquareNorm() * a).Cross(normal) / (2 * normal.SquareNorm());
  // As first direction of the plane, this puts the start at angle 0. The second direction follows
  // from the normal of a and b, so the arc turns from the start through the middle point to the
  // end.
  const VekMathVector radial = start - center;
  return CreateCircle({center, radial, normal.Normalized().Cross(radial)}, radial.Norm(), 0,
                      radial.GetAngleTo(end - center, normal));
}

VekEllipse* VekGeoFactory::CreateEllipse(const VekMathPlane& plane, double first_radius, double second_radius) {
  for (const double radius : {first_radius, second_radius}) RequireLength(*this, radius, "A radius of an ellipse");
  // The mean radius: radii 3 and 1 give scale 2 and limits 0 to 4 pi. Unlike on a circle, the
  // parameter is then not an arc length.
  const double scale = (first_radius + second_radius) / 2;
  return Make<VekEllipse>(ShapeIn(plane, first_radius, second_radius, scale), VekCrvLimits{0, Vek2PI * scale});
}

VekHyperbola* VekGeoFactory::CreateHyperbola(const VekMathPlane& plane, double a, double b, const VekCrvLimits& range) {
  for (const double half_axis : {a, b}) RequireLength(*this, half_axis, "A half axis of a hyperbola");
  // The range comes in hyperbolic angles and is scaled by b: -1 to 1 with b = 2 is stored as -2 to
  // 2.
  return Make<VekHyperbola>(ShapeIn(plane, a, b, b), VekCrvLimits{range.low * b, range.high * b});
}

VekParabola* VekGeoFactory::CreateParabola(const VekMathPlane& plane, double focal_length, const VekCrvLimits& limits) {
  RequirePositive(focal_length, "The focal length of a parabola");
  // The point at x is x * x / (4 * focal_length) along the first axis and x along the second. With
  // focal length 1, x = 2 gives (1, 2). The scale is 1, so the limits are taken as they come.
  return Make<VekParabola>(ShapeIn(plane, 1 / (4 * focal_length), 1, 1), limits);
}

VekConic::VekConic(VekGeoFactory& factory, Family family, const Shape& shape, const VekCrvLimits& limits)
    : VekCurve(factory), shape_(shape), family_(family) {
  RequireFinite(shape.origin, "The centre of a conic");
  // The scale must be positive as well, since the derivatives divide by it.
  for (const double size : {shape.first.Norm(), shape.second.Norm(), shape.scale})
    RequirePositive(size, "A size of a conic");
  if (!shape.first.IsOrthogonal(shape.second, kShapeTolerance))
    ThrowInvalid("A conic", "has axes that are not perpendicular");
  // Comes last, because the check of the limits asks for the domain and period, which read the
  // shape and family set above.
  SetLimits(limits);
}

VekMathPoint VekConic::EvalPoint(VekCrvParam param) const {
  // Circles and ellipses take the short way below, without computing derivatives.
  if (family_ != Family::kElliptic) return Evaluate(param, 0, false).point;
  const double x = GetAngle(param);
  return shape_.origin + (std::cos(x) * shape_.first + std::sin(x) * shape_.second);
}

// The order and the side are ignored: conics have no breaks, and all derivatives up to the third
// are always filled in.
VekCrvEvalResult VekConic::Evaluate(VekCrvParam param, int, bool) const {
  const auto& [origin, first, second, scale] = shape_;
  const double x = GetAngle(param);
  if (family_ == Family::kParabolic) {
    // A parabola is quadratic in x, so its third derivative is zero.
    return {origin + (x * x * first + x * second), (2 * x * first + second) / scale, 2 / (scale * scale) * first, {}};
  }
  const bool elliptic = family_ == Family::kElliptic;
  // Differentiating twice gives back the radial vector, negated for cos and sin but not for cosh
  // and sinh.
  const double sign = elliptic ? -1 : 1;
  const double cos = elliptic ? std::cos(x) : std::cosh(x);
  const double sin = elliptic ? std::sin(x) : std::sinh(x);
  const VekMathVector radial = cos * first + sin * second;
  const VekMathVector d1 = (sign * sin * first + cos * second) / scale;
  // One division by the scale for each derivative, by the chain rule. On a circle of radius 2, d1
  // has length 1 and d2 has length 2 / 4, the curvature.
  const double bending = sign / (scale * scale);
  return {origin + radial, d1, bending * radial, bending * d1};
}

VekCrvLimits VekConic::GetDomain() const {
  if (family_ == Family::kElliptic) return {0, Vek2PI * shape_.scale};
  if (family_ == Family::kHyperbolic) return {-kMaxHyperbolicAngle * shape_.scale, kMaxHyperbolicAngle * shape_.scale};
  return kUnbounded;
}

std::optional<double> VekConic::GetPeriod() const {
  if (family_ != Family::kElliptic) return std::nullopt;
  return Vek2PI * shape_.scale;
}

std::optional<VekEllipseForm> VekConic::AsEllipse() const {
  if (family_ != Family::kElliptic) return std::nullopt;
  return VekEllipseForm{shape_.origin, shape_.first, shape_.second, shape_.scale};
}

// The scale is copied unmapped, so the limits stay valid and a parameter gives the image of the
// point it gave before.
template <class Conic>
VekGeometry* VekConic::CloneAs(VekCloneManager& manager) const {
  const Shape image{manager.Map(shape_.origin), manager.Map(shape_.first), manager.Map(shape_.second), shape_.scale};
  return manager.GetFactory().Make<Conic>(image, GetLimits());
}

// ReadAs must take the fields in this same order.
void VekConic::Write(VekObjectWriter& writer) const {
  writer.WritePoint(shape_.origin);
  writer.WriteVector(shape_.first);
  writer.WriteVector(shape_.second);
  writer.WriteDouble(shape_.scale);
  writer.WriteLimits(GetLimits());
}

template <class Conic>
VekGeometry* VekConic::ReadAs(VekObjectReader& reader) {
  // A braced list is evaluated from left to right, so the reads keep the order of the stream; with
  // parentheses that would not be guaranteed.
  const Shape shape{reader.ReadPoint(), reader.ReadVector(), reader.ReadVector(), reader.ReadDouble()};
  return reader.GetFactory().Make<Conic>(shape, reader.ReadCrvLimits());
}

VekCircle::VekCircle(VekGeoFactory& factory, const Shape& shape, const VekCrvLimits& limits)
    : VekConic(factory, Family::kElliptic, shape, limits) {
  if (std::abs(shape.second.Norm() / GetRadius() - 1) > kShapeTolerance) ThrowInvalid("A circle", "has two radii");
}

VekEllipse::VekEllipse(VekGeoFactory& factory, const Shape& shape, const VekCrvLimits& limits)
    : VekConic(factory, Family::kElliptic, shape, limits) {}

VekHyperbola::VekHyperbola(VekGeoFactory& factory, const Shape& shape, const VekCrvLimits& limits)
    : VekConic(factory, Family::kHyperbolic, shape, limits) {}

VekParabola::VekParabola(VekGeoFactory& factory, const Shape& shape, const VekCrvLimits& limits)
    : VekConic(factory, Family::kParabolic, shape, limits) {}

VekGeometry* VekCircle::Clone(VekCloneManager& manager) const { return CloneAs<VekCircle>(manager); }
VekGeometry* VekEllipse::Clone(VekCloneManager& manager) const { return CloneAs<VekEllipse>(manager); }
VekGeometry* VekHyperbola::Clone(VekCloneManager& manager) const { return CloneAs<VekHyperbola>(manager); }
VekGeometry* VekParabola::Clone(VekCloneManager& manager) const { return CloneAs<VekParabola>(manager); }

VekGeometry* VekCircle::Read(VekObjectReader& reader) { return ReadAs<VekCircle>(reader); }
VekGeometry* VekEllipse::Read(VekObjectReader& reader) { return ReadAs<VekEllipse>(reader); }
VekGeometry* VekHyperbola::Read(VekObjectReader& reader) { return ReadAs<VekHyperbola>(reader); }
VekGeometry* VekParabola::Read(VekObjectReader& reader) { return ReadAs<VekParabola>(reader); }
