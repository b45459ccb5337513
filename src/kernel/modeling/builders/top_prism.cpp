/*
 * Sweeps a profile along a straight direction from one distance to another. `Translation`
 * describes the motion to the general sweep and chooses the surface that each profile edge leaves
 * behind. Before the sweep, `ProfileClose` can turn a profile of wires into a planar skin, closing
 * open wires with a straight line, so that the sweep starts from an area.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_prism.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/edge.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/wire.h>

#include <algorithm>

#include "modeling/builders/input_errors.h"
#include "modeling/builders/profile_sweep.h"

using namespace vek::modeling;

namespace {

// A motion whose parameter s runs from 0 to `length_`, whichever of start and end is larger. From
// 5 to 2 along z, the offset is 5z, the direction -z and the length 3, so s = 3 places the profile
// at 2z.
class Translation final : public UniformMotion {
 public:
  Translation(VekGeoFactory& factory, const VekMathDirection& direction, double start, double end)
      : factory_(factory),
        start_(start * direction),
        direction_(end > start ? direction : -direction),
        length_(std::abs(end - start)) {}

  double GetExtent() const override { return length_; }
  bool IsClosed() const override { return false; }
  VekMathTransformation GetPlacement(double s) const override {
    return VekMathTransformation::Translation(start_ + s * direction_);
  }
  VekMathVector GetVelocity(const VekMathPoint&) const override { return direction_; }
  bool IsFixed(const VekMathPoint&) const override { return false; }
  Rail MakeRail(const VekMathPoint& point) const override {
    return {factory_.CreateLine(point, point + length_ * direction_), 1};
  }

  // The map leads from the edge's parameter and s to the parameters of the surface. It also turns
  // their ranges into the limits of the surface, so a branch of `MakeSurface` must return a map
  // that fits its surface.
  Side MakeSide(const VekEdge& edge, VekOrientation sign) const override {
    const Side side = MakeSurface(edge, sign);
    side.surface->SetLimits(side.map->MapLimits({edge.GetLimits(), {0, length_}}));
    return side;
  }

 private:
  // A line gives a plane, and a circle whose normal is parallel to the sweep a cylinder. Other
  // curves, a tilted circle among them, give a tabulated cylinder, which takes the curve's
  // parameter and s as they are.
  Side MakeSurface(const VekEdge& edge, VekOrientation sign) const {
    VekCurve& curve = edge.GetCurve()->GetLeafCurve();
    if (const auto line = curve.AsLine()) {
      return MakePlane(*line, {edge.GetStartPoint(sign), edge.GetStartTangent(sign), direction_});
    }
    const auto circle = curve.AsCircle();
    if (circle && circle->GetPlane().GetNormal().IsParallel(direction_, 1e-9)) return MakeCylinder(*circle);
    return {factory_.CreateTabulatedCylinder(curve, direction_, {0, length_}), VekSurParamMap()};
  }

  // The line's origin, its velocity and the sweep direction are expressed in the plane's own
  // components, so a sweep that is not square to the line is mapped correctly too.
  Side MakePlane(const VekLineForm& line, const VekMathPlane& plane) const {
    const auto in_plane = [&](const VekMathVector& vector) {
      const VekMathVector2D components = plane.GetComponents(vector);
      return VekSurParam{components.x, components.y};
    };
    return {factory_.CreatePlane(plane),
            VekSurParamMap{in_plane(line.origin - plane.GetOrigin()), in_plane(line.velocity), in_plane(direction_)}};
  }

  Side MakeCylinder(const VekEllipseForm& circle) const {
    const VekMathAxis frame = VekMathAxis::FromThird(circle.center, direction_, circle.first);
    VekCylinder& cylinder = *factory_.CreateCylinder(frame, circle.GetRadius(), {0, length_});
    // The cylinder's axis follows the sweep and not the circle's normal, so the circle may run
    // backwards round it. With a scale of 2 and such a circle, the first entry of the map is -1 /
    // 2 = -0.5.
    const double turn = circle.second.Dot(frame.GetSecondDirection()) > 0 ? 1 : -1;
    return {&cylinder,
            VekSurParamMap{{}, cylinder.FromNatural({turn / circle.scale, 0}), cylinder.FromNatural({0, 1})}};
  }

  VekGeoFactory& factory_;
  VekMathVector start_;
  VekMathDirection direction_;
  double length_;
};

}  // namespace

VekTopPrism::VekTopPrism(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& profile,
                         const VekMathVector& direction, double start, double end)
    : VekTopOperator(factory, top_data), profile_(&profile), direction_(direction), start_(start), end_(end) {}

int VekTopPrism::RunOperator() {
  if (!direction_.IsFinite() || direction_.Norm() == 0) ThrowBadGeometry("the prism has no direction");
  // Start and end may come in either order, but must be finite and at least the resolution apart.
  if (!std::isfinite(end_ - start_) || std::abs(end_ - start_) < Factory().GetResolution()) {
    ThrowBadGeometry("a prism cannot run from ", start_, " to ", end_);
  }
  bool is_profile_moved = true;
  {
    const VekFactoryScope scope(Factory());
    const VekBody& profile = ProfileClose(*profile_);
    // Still true if `ProfileClose` handed back the profile itself; a skin made for the sweep is
    // another body.
    is_profile_moved = &profile == profile_.Get();
    SetResult(&SweepProfile(Factory(), profile, Translation(Factory(), direction_, start_, end_), GetJournal()));
  }
  // What was made from the profile served only to make the result.
  if (!is_profile_moved && GetJournal()) GetJournal()->Tass();
  return 0;
}

// Leaves the profile alone unless filling is on and it consists of curves. If all wires are
// closed, the skin is made on the profile directly; otherwise each wire gets a body of its own.
const VekBody& VekTopPrism::ProfileClose(const VekBody& profile) {
  if (!fill_ || profile.GetDimension() != 1) return profile;
  const std::vector<VekWire*> profile_wires = profile.GetWires();
  if (std::ranges::all_of(profile_wires, &VekWire::IsClosed)) {
    return VekTopPlanarSkin(Factory(), GetTopData(), {&profile}).RunForResult();
  }
  std::vector<const VekBody*> wires;
  for (VekWire* wire : profile_wires) {
    if (wire->IsClosed()) {
      wires.push_back(VekBody::Create(*wire));
      continue;
    }
    std::vector<VekCurveSpan> spans;
    for (const auto [edge, sign] : wire->GetOrientedEdges()) spans.push_back(edge->GetRefSpan(sign));
    // The closing line goes last, so the original edges keep their ranks: a wire of 3 edges gives
    // 4 spans, and ranks 1 to 3 are reported below from the edges of the same rank.
    spans.push_back(VekSpanOf(*Factory().CreateLine(wire->GetEndPoint(), wire->GetStartPoint())));
    // The wire is built without journal because its edges are reported by hand below.
    const auto builder = VekCreateTopWire(Factory(), GetTopData().WithoutJournal(), std::move(spans));
    builder->CloseWire();
    const VekBody& closed = builder->RunForResult();
    if (VekNoxJournalList* journal = GetJournal()) {
      const VekWire& chord_closed = *closed.GetSingleWire();
      for (int rank = 1; rank <= wire->GetNbEdges(); ++rank) {
        journal->ReportCreation(wire->GetEdge(rank), chord_closed.GetEdge(rank));
      }
    }
    wires.push_back(&closed);
  }
  return VekTopPlanarSkin(Factory(), GetTopData(), wires).RunForResult();
}

void VekTopPrism::RequireDefinitionOfInputAndOutputObjects() { AddInputBody(profile_); }

std::unique_ptr<VekTopPrism> VekCreateTopPrism(VekGeoFactory& factory, const VekTopData& top_data,
                                               const VekBody& profile, const VekMathVector& direction, double start,
                                               double end) {
  return std::make_unique<VekTopPrism>(factory, top_data, profile, direction, start, end);
}
