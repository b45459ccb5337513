#include "freeform/swept/profile_placement.h"

#include <vek/base/error.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/frames/profile.h>
#include <vek/math/matrix.h>

#include "freeform/composite/arc_path.h"

namespace vek::freeform {
namespace {

/// A profile mostly lies across the start of its guide, nearer to it than to any other part.
bool LiesAtStart(const VekFrFProfile& profile, const VekFrFCompositeCurve& guide) {
  const double resolution = guide.GetTolerance().Resolution();
  const VekMathPoint start = guide.GetStartPoint();
  if (!profile.GetPlane() || profile.GetPlane()->DistanceTo(start) > resolution) return false;
  return profile.GetCenter().DistanceTo(start) <= resolution;
}

}  // namespace

SweepPlace FindAnchorPlace(const SweepPath& path, const VekFrFCompositeCurve& curve) {
  const VekFrFProfile profile(curve);
  const VekFrFCompositeCurve& guide = path.GetGuide();
  SweepPlace place;
  if (LiesAtStart(profile, guide)) {
    place = path.AtGuide(guide.GetStart());
  } else if (const auto w = profile.FindParam(path.GetFrame(), path.FollowsSpine() ? nullptr : &guide);
             !w || VekCatch([&] { place = path.AtW(*w); })) {
    place = path.AtGuide(ComputeDistanceMinPtCcv(profile.GetCenter(), guide).param);
  }

  const auto vertex = guide.FindVertex(place.on_guide);
  if (!vertex) return place;
  const int count = guide.GetNbCurves(), step = vertex->end == VekFrFArcEnd::kEnd ? 1 : -1;
  const int neighbor = (place.on_guide.index + step + count) % count;
  if (neighbor != place.on_guide.index + step && !guide.IsClosed()) return place;
  const SweepPlace other = path.AtGuide(step > 0 ? guide.GetArcStart(neighbor) : guide.GetArcEnd(neighbor));
  const auto thickness = [&](const SweepPlace& side) {
    const VekMathVector normal = path.GetPlane(side).GetNormal();
    double largest = 0;
    for (const VekFrFArc& arc : curve.GetArcs()) {
      for (double fraction : {0.0, 0.3, 0.6, 1.0}) {
        const VekMathVector offset = arc.EvalPoint(arc.limits.At(fraction)) - profile.GetCenter();
        largest = std::max(largest, std::abs(offset.Dot(normal)));
      }
    }
    return largest;
  };
  return thickness(other) < thickness(place) - guide.GetTolerance().Resolution() ? other : place;
}

std::optional<VekMathAxis> FindMovedAxis(const VekFrFCompositeCurve& profile, const VekProfilePosition& position,
                                         const VekMathAxis& start) {
  if (position.axis) {
    const VekMathAxis& given = *position.axis;
    return VekMathAxis::FromThird(given.GetOrigin(), given.GetThirdDirection(), given.GetFirstDirection());
  }
  if (position.type == VekProfilePosition::kInPlace || position.type == VekProfilePosition::kOnStartSection)
    return std::nullopt;
  const VekMathDirection& ahead = start.GetThirdDirection();
  VekMathVector normal;
  if (profile.IsStraight()) {
    const VekMathDirection chord = profile.GetEndPoint() - profile.GetStartPoint();
    normal = VekMathAxis::FromThird(VekMathO, chord, ahead).GetFirstDirection();
  } else if (const auto plane = profile.FindPlane()) {
    normal = plane->GetNormal();
  } else {
    normal = ComputeAreaVector(profile.GetPath()->SamplePoints());
  }
  const VekMathDirection third = normal.Dot(ahead) < 0 ? -normal : normal;
  const VekMathVector first = VekMath3x3Matrix::Rotation(ahead, third) * start.GetFirstDirection();
  const VekMathAxis turned = VekMathAxis::FromThird(VekMathO, third, first);
  // The centre of the box is that of the profile's own axes, so that it lies in its plane.
  VekMathBox box;
  for (const VekMathPoint& point : profile.GetPath()->SamplePoints()) box.AddInside(turned.ToLocal(point));
  const VekMathPoint middle = turned.ToLocal(profile.GetBox().GetCenter());
  return VekMathAxis::FromThird(turned.ToGlobal(VekMathPoint(middle.x, middle.y, box.GetCenter().z)), third, first);
}

void RequireCurve(const VekFrFCompositeCurveRef& curve, const char* role) {
  if (!curve) VekThrow<VekGeoOpInError>("GeoOpInSweepMissingCurve", VekText("the sweep has no ", role));
}

}  // namespace vek::freeform
