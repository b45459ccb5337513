#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_prism.h>
#include <vek/topology/edge.h>

#include "modeling/builders/input_errors.h"
#include "modeling/builders/profile_sweep.h"

using namespace vek::modeling;

namespace {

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

  Side MakeSide(const VekEdge& edge, VekOrientation sign) const override {
    const Side side = MakeSurface(edge, sign);
    side.surface->SetLimits(side.map->MapLimits({edge.GetLimits(), {0, length_}}));
    return side;
  }

 private:
  Side MakeSurface(const VekEdge& edge, VekOrientation sign) const {
    VekCurve& curve = edge.GetCurve()->GetLeafCurve();
    if (const auto line = curve.AsLine()) {
      return MakePlane(*line, {edge.GetStartPoint(sign), edge.GetStartTangent(sign), direction_});
    }
    const auto circle = curve.AsCircle();
    if (circle && circle->GetPlane().GetNormal().IsParallel(direction_, 1e-9)) return MakeCylinder(*circle);
    return {factory_.CreateTabulatedCylinder(curve, direction_, {0, length_}), VekSurParamMap()};
  }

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
  if (!std::isfinite(end_ - start_) || std::abs(end_ - start_) < Factory().GetResolution()) {
    ThrowBadGeometry("a prism cannot run from ", start_, " to ", end_);
  }
  {
    const VekFactoryScope scope(Factory());
    const VekBody& profile = fill_ && profile_->GetDimension() == 1
                                 ? VekTopPlanarSkin(Factory(), GetTopData(), {profile_}).RunForResult()
                                 : *profile_;
    SetResult(&SweepProfile(Factory(), profile, Translation(Factory(), direction_, start_, end_), GetJournal()));
  }
  if (fill_ && GetJournal()) GetJournal()->Tass();
  return 0;
}

void VekTopPrism::RequireDefinitionOfInputAndOutputObjects() { AddInputBody(profile_); }

std::unique_ptr<VekTopPrism> VekCreateTopPrism(VekGeoFactory& factory, const VekTopData& top_data,
                                               const VekBody& profile, const VekMathVector& direction, double start,
                                               double end) {
  return std::make_unique<VekTopPrism>(factory, top_data, profile, direction, start, end);
}
