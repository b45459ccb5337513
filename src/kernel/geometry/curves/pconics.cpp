/*
 * Builds circles and ellipses in the (u, v) plane of a surface, evaluates and copies them, and
 * moves them to and from streams. A conic is a centre, two radius vectors and a scale, which is
 * how far the parameter runs per radian. Factory functions, copies and stream reads all end in the
 * VekPConic constructor, which checks the shape before it sets the limits. Create picks the class
 * from the shape, while the reader and the factory functions name it themselves.
 */
#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces/surface.h>

#include "geometry/checks.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekPCircle);
VEK_REGISTER_GEOMETRY(VekPEllipse);

namespace {

bool IsCircular(const VekPConic::Shape& shape) {
  // Lifts both vectors to z = 0 so that the test of the ellipse in space serves here too; the
  // centre plays no part in roundness.
  return VekEllipseForm{{}, {shape.first.u, shape.first.v, 0}, {shape.second.u, shape.second.v, 0}}.IsCircular();
}

}  // namespace

VekPCircle* VekGeoFactory::CreatePCircle(VekSurface& surface, const VekSurParam& center, double radius) {
  return CreatePCircle(surface, center, radius, 0, Vek2PI);
}

VekPCircle* VekGeoFactory::CreatePCircle(VekSurface& surface, const VekSurParam& center, double radius,
                                         double start_angle, double end_angle) {
  RequirePositive(radius, "The radius of a p-circle");
  // With the radius as scale, the parameter is arc length in (u, v): radius 2 from angle 0 to pi/2
  // gives the limits 0 to pi.
  return Make<VekPCircle>(surface, VekPConic::Shape{center, {radius, 0}, {0, radius}, radius},
                          VekCrvLimits{start_angle * radius, end_angle * radius});
}

VekPEllipse* VekGeoFactory::CreatePEllipse(VekSurface& surface, const VekSurParam& center, double first_radius,
                                           double second_radius, double rotation) {
  // The constructor looks only at the absolute area and the scale, so radii 3 and -1 would pass
  // there with area 3 and scale 1. Each sign has to be checked here.
  for (const double radius : {first_radius, second_radius}) RequirePositive(radius, "A radius of a p-ellipse");
  const VekSurParam axis{std::cos(rotation), std::sin(rotation)};
  // The second vector is the axis turned by a quarter. The scale is the mean radius, so the speed
  // varies: radii 3 and 1 give scale 2, limits 0 to 4 pi, speed 0.5 at angle 0 and 1.5 a quarter
  // turn on.
  const VekPConic::Shape shape{center, first_radius * axis, second_radius * VekSurParam{-axis.v, axis.u},
                               (first_radius + second_radius) / 2};
  return Make<VekPEllipse>(surface, shape, VekCrvLimits{0, Vek2PI * shape.scale});
}

VekPConic* VekPConic::Create(VekSurface& surface, const Shape& shape, const VekCrvLimits& limits) {
  if (IsCircular(shape)) return surface.GetFactory().Make<VekPCircle>(surface, shape, limits);
  return surface.GetFactory().Make<VekPEllipse>(surface, shape, limits);
}

VekPConic::VekPConic(VekGeoFactory& factory, VekSurface& surface, const Shape& shape, const VekCrvLimits& limits)
    : VekPCurve(factory, surface), shape_(shape) {
  for (const VekSurParam& part : {shape.center, shape.first, shape.second}) RequireFinite(part, "A p-conic");
  // Rejects zero and parallel vectors, whose cross product vanishes. The absolute value admits
  // conics that run clockwise.
  RequirePositive(std::abs(shape.first.Cross(shape.second)), "The area of a p-conic");
  RequirePositive(shape.scale, "The scale of a p-conic");
  SetLimits(limits);
}

VekPCurve* VekPConic::CopyOnto(VekSurface& surface, const VekSurParamMap& map) const {
  // The scale is not mapped, so a parameter keeps its angle and the old limits fit the image. A
  // circle of radius 2 doubled by the map has radius 4, scale 2 and speed 2.
  const Shape image{map.Map(shape_.center), map.MapVector(shape_.first), map.MapVector(shape_.second), shape_.scale};
  // An ellipse with equal radii stays an ellipse, so that a plain copy has the class of its original.
  if (IsATypeOf(VekPEllipse::kType) && IsCircular(shape_))
    return surface.GetFactory().Make<VekPEllipse>(surface, image, GetLimits());
  return Create(surface, image, GetLimits());
}

std::optional<VekEllipseForm> VekPConic::AsEllipse() const {
  // Only on a plane are du and dv the same everywhere, so that their values at the centre carry
  // the whole conic into space.
  if (!GetSurface().IsATypeOf(VekGeometricType::kPlane)) return std::nullopt;
  const VekSurEvalResult plane = GetSurface().Eval(shape_.center);
  const auto in_space = [&plane](const VekSurParam& vector) { return vector.u * plane.du + vector.v * plane.dv; };
  return VekEllipseForm{plane.point, in_space(shape_.first), in_space(shape_.second), shape_.scale};
}

// Computes all derivatives whatever the order asked for. The second and third are the radial
// vector and d1 times -1/scale²: a circle of radius 2 at parameter 0 has d1 (0, 1), d2 (-0.5, 0)
// and d3 (0, -0.25).
VekPCrvEvalResult VekPConic::EvaluateUV(VekCrvParam param, int, bool) const {
  const auto& [center, first, second, scale] = shape_;
  const double cos = std::cos(GetAngle(param));
  const double sin = std::sin(GetAngle(param));
  const VekSurParam radial = cos * first + sin * second;
  const VekSurParam d1 = (cos * second - sin * first) / scale;
  const double bending = -1 / (scale * scale);
  return {center + radial, d1, bending * radial, bending * d1};
}

void VekPConic::Write(VekObjectWriter& writer) const {
  writer.WriteObject(&GetSurface());
  for (const VekSurParam& part : {shape_.center, shape_.first, shape_.second}) writer.WriteParam(part);
  writer.WriteDouble(shape_.scale);
  writer.WriteLimits(GetLimits());
}

template <class Conic>
VekGeometry* VekPConic::ReadAs(VekObjectReader& reader) {
  VekSurface& surface = reader.ReadObject<VekSurface>();
  // Braces evaluate their initialisers from left to right, which keeps the reads in the order of
  // Write.
  const Shape shape{reader.ReadParam(), reader.ReadParam(), reader.ReadParam(), reader.ReadDouble()};
  return reader.GetFactory().Make<Conic>(surface, shape, reader.ReadCrvLimits());
}

VekPCircle::VekPCircle(VekGeoFactory& factory, VekSurface& surface, const Shape& shape, const VekCrvLimits& limits)
    : VekPConic(factory, surface, shape, limits) {
  // Needed for callers that name the class directly, as ReadAs does; Create has already made this
  // test.
  if (!IsCircular(shape)) ThrowInvalid("A p-circle", "is not round");
}

VekGeometry* VekPCircle::Read(VekObjectReader& reader) { return ReadAs<VekPCircle>(reader); }
VekGeometry* VekPEllipse::Read(VekObjectReader& reader) { return ReadAs<VekPEllipse>(reader); }
