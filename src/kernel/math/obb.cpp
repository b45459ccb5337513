#include <vek/math/obb.h>

#include <vek/base/error.h>
#include <vek/math/box.h>
#include <vek/math/obb2d.h>

#include <Bnd_OBB.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <vector>

namespace {

using Points = std::span<const VekMathPoint>;

/// The box of the points along three directions.
struct Candidate {
  Candidate(Points points, const VekMathAxis& directions) : axis(directions) {
    for (const VekMathPoint& point : points) box.AddInside(axis.ToLocal(point));
  }

  /// The volume of a box made slightly thicker, so that flat boxes compare by their areas.
  double Size() const { return box.Inflated(1e-9 * box.Diagonal()).Volume(); }

  VekMathAxis axis;
  VekMathBox box;
};

/// Directions from the triangles of the points that are extreme in a few fixed directions.
VekMathAxis EstimateDirections(Points points) {
  TColgp_Array1OfPnt array(0, static_cast<int>(points.size()) - 1);
  for (int i = 0; i < array.Size(); ++i) array(i) = gp_Pnt(points[i].x, points[i].y, points[i].z);
  Bnd_OBB estimate;
  estimate.ReBuild(array, nullptr, true);
  const gp_XYZ& x = estimate.XDirection();
  const gp_XYZ& z = estimate.ZDirection();
  return VekMathAxis::FromThird(VekMathO, {z.X(), z.Y(), z.Z()}, {x.X(), x.Y(), x.Z()});
}

/// The best box that has an edge along a direction.
Candidate TurnAbout(Points points, const VekMathDirection& direction) {
  const VekMathPlane plane(VekMathO, direction);
  std::vector<VekMathPoint2D> shadows;
  shadows.reserve(points.size());
  for (const VekMathPoint& point : points) shadows.push_back(plane.GetCoordinates(point));
  return {points, VekMathAxis::FromThird(VekMathO, direction, plane.EvalVector(VekMathOBB2D(shadows).GetFirstAxis()))};
}

bool IsClearlySmaller(const Candidate& a, const Candidate& b) { return a.Size() < b.Size() * (1 - 1e-9); }

/// Turns a box about each of its own directions in turn for as long as that shrinks it.
Candidate Tighten(Points points, Candidate best) {
  constexpr int kMaxRounds = 8;
  for (int round = 0; round < kMaxRounds; ++round) {
    const Candidate before = best;
    const VekMathAxis& axis = before.axis;
    for (const auto& direction : {axis.GetFirstDirection(), axis.GetSecondDirection(), axis.GetThirdDirection()}) {
      const Candidate turned = TurnAbout(points, direction);
      if (IsClearlySmaller(turned, best)) best = turned;
    }
    if (!IsClearlySmaller(best, before)) break;
  }
  return best;
}

}  // namespace

VekMathOBB::VekMathOBB(std::span<const VekMathPoint> points) {
  if (points.empty()) return;
  for (const VekMathPoint& point : points) {
    if (!point.IsFinite()) VekThrow<VekInputError>("MathInNotFinite", "a point to enclose is not finite");
  }
  Candidate best = Tighten(points, {points, VekMathOIJK});
  if (points.size() > 2 && best.box.Diagonal() > VekMathLooseEpsilon) {
    const Candidate estimated = Tighten(points, {points, EstimateDirections(points)});
    if (IsClearlySmaller(estimated, best)) best = estimated;
  }
  axis_ = best.axis;
  axis_.SetOrigin(best.axis.ToGlobal(best.box.GetCenter()));
  half_extents_ = best.box.GetSize() / 2;
}
