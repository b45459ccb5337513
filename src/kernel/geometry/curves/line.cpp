/*
 * Lines are kept as an origin and a velocity, with limits that trim an unbounded domain. Both
 * factory methods give the velocity unit length, so parameters measure distance, while Clone and
 * Read pass it on at whatever length it has. The constructor checks the form before it sets the
 * limits.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/line.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>

#include "geometry/checks.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekLine);

VekLine* VekGeoFactory::CreateLine(const VekMathPoint& start, const VekMathPoint& end) {
  const double length = start.DistanceTo(end);
  RequireLength(*this, length, "The length of a line");
  return Make<VekLine>(VekLineForm{start, (end - start) / length}, VekCrvLimits{0, length});
}

VekLine* VekGeoFactory::CreateLine(const VekMathPoint& origin, const VekMathVector& direction) {
  RequirePositive(direction.Norm(), "The length of a line's direction");
  const double reach = 4 * tolerance_.LargeLength();
  return Make<VekLine>(VekLineForm{origin, direction.Normalized()}, VekCrvLimits{-reach, reach});
}

VekLine::VekLine(VekGeoFactory& factory, const VekLineForm& form, const VekCrvLimits& limits)
    : VekCurve(factory), form_(form) {
  RequireFinite(form.origin, "The origin of a line");
  RequirePositive(form.velocity.Norm(), "The length of a line's direction");
  SetLimits(limits);
}

// Dividing by the squared norm lets the velocity have any length: with a zero origin and velocity
// (2, 0, 0), the point (6, 5, 0) gives 12 / 4 = 3.
VekCrvParam VekLine::GetParam(const VekMathPoint& point) const {
  return (point - form_.origin).Dot(form_.velocity) / form_.velocity.SquareNorm();
}

VekCrvEvalResult VekLine::Evaluate(VekCrvParam param, int, bool) const {
  return {VekLine::EvalPoint(param), form_.velocity, {}, {}};
}

VekCrvLimits VekLine::GetDomain() const { return kUnbounded; }

// The mapped velocity is not normalized again, so the same limits still hold where the map scales.
VekGeometry* VekLine::Clone(VekCloneManager& manager) const {
  return manager.GetFactory().Make<VekLine>(VekLineForm{manager.Map(form_.origin), manager.Map(form_.velocity)},
                                            GetLimits());
}

void VekLine::Write(VekObjectWriter& writer) const {
  writer.WritePoint(form_.origin);
  writer.WriteVector(form_.velocity);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekLine::Read(VekObjectReader& reader) {
  // Braces evaluate from left to right, so the origin is read before the velocity, in the order of
  // Write.
  const VekLineForm form{reader.ReadPoint(), reader.ReadVector()};
  return reader.GetFactory().Make<VekLine>(form, reader.ReadCrvLimits());
}
