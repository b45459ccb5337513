/*
 * Finds, for one edge and each face of a support, the curves on the face's surface onto which the
 * edge projects. With a direction, the edge is projected straight onto a plane, or its swept wall
 * is intersected with another surface; a plane without a direction takes its own normal. On other
 * surfaces the feet of the edge's points are followed from many seeds, and each branch found
 * becomes a curve. The faces append to one vector, and the images are not cut to the face here.
 */
#include "modeling/projection/edge_images.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>

namespace vek::modeling {
namespace {

/// The box of a cell in a frame whose z runs along a direction.
VekMathBox GetBoxAlong(const VekCell& cell, const VekMathDirection& direction) {
  // The axes depend on the direction alone, so the boxes of two cells along the same direction can
  // be compared.
  const VekMathVector x = direction.Orthogonal(), y = direction.Cross(x);
  VekMathBox box;
  for (const VekMathPoint& corner : cell.GetBoundingBox().GetCorners()) {
    // Turning the corners of the bounding box instead of the cell itself may give too large a box,
    // which is harmless for ruling cells out.
    box.AddInside({corner.AsVector().Dot(x), corner.AsVector().Dot(y), corner.AsVector().Dot(direction)});
  }
  return box.Inflated(cell.GetFactory().GetTolerance().CoarseLength());
}

// Rejection leaves the part of a vector across the direction. Samples are tested, not just the
// ends, because a closed edge has equal ends without being a point.
bool CastsAPoint(const VekEdge& edge, const VekMathDirection& direction, double tolerance) {
  return std::ranges::all_of(VekSampleCurve(*edge.GetCurve(), edge.GetLimits()), [&](VekCrvParam param) {
    return (edge.GetPoint(param) - edge.GetStartPoint()).Rejection(direction).Norm() <= tolerance;
  });
}

void AddDirectedImages(const VekEdge& edge, const VekMathDirection& direction, VekFace& face, SupportLocator& locator,
                       std::vector<EdgeImage>& images) {
  const VekMathBox from = GetBoxAlong(edge, direction), to = GetBoxAlong(face, direction);
  // Only x and y are compared. The position along the direction does not matter, since a face
  // behind the edge is hit as well as one in front.
  for (const int axis : {0, 1}) {
    if (from.GetLow()[axis] > to.GetHigh()[axis] || from.GetHigh()[axis] < to.GetLow()[axis]) return;
  }
  if (CastsAPoint(edge, direction, locator.GetTolerance())) return;

  VekGeoFactory& factory = face.GetFactory();
  VekCurve& curve = edge.GetCurve()->GetLeafCurve();
  if (auto* plane = face.GetSurface()->As<VekPlane>()) {
    // Here the direction runs within the plane, so the rays are parallel to it and give no image.
    if (direction.IsOrthogonal(plane->EvalNormal({}), factory.GetTolerance().SmallAngle())) return;
    images.push_back({&face, VekCreateProjection(factory, curve, edge.GetLimits(), *plane, direction).curve});
    return;
  }
  // An intersection, unlike a march along the edge, goes round the folds where the rays graze the surface.
  const VekCrvLimits lengths{to.GetLow().z - from.GetHigh().z, to.GetHigh().z - from.GetLow().z};
  // The wall is just long enough to reach the whole face from every point of the edge. With the
  // edge at z from 0 to 2 and the face from 10 to 13, it runs from 10 - 2 = 8 to 13 - 0 = 13. A
  // face behind the edge gives negative lengths.
  VekSurface& wall = *factory.CreateTabulatedCylinder(curve, direction, lengths);
  for (const VekSurfaceCrossing& crossing :
       VekCreateIntersection(factory, *face.GetSurface(), locator.GetSurroundings(face), wall,
                             {edge.GetLimits(), lengths}, locator.GetTolerance())) {
    // The crossing has a parameter of its own. The curve on the wall is kept with it because its u
    // leads back to the edge.
    images.push_back({&face, crossing.on_first, crossing.on_second});
  }
}

/// Follows the feet of the points of an edge on the surface of one face.
class FootFollower {
 public:
  // The edge, the face and the samples are held by reference and must outlive the follower.
  FootFollower(const VekEdge& edge, VekFace& face, const std::vector<VekCrvParam>& samples, SupportLocator& locator)
      : edge_(edge),
        face_(face),
        samples_(samples),
        limits_(locator.GetSurroundings(face)),
        feet_(*face.GetSurface(), limits_),
        tolerance_(locator.GetTolerance()) {}

  /// Adds the images, not yet known, that pass through a foot of the point at a parameter.
  void Seed(VekCrvParam param, std::vector<EdgeImage>& images) {
    for (const VekSurfaceFoot& foot : feet_.All(edge_.GetPoint(param))) {
      // A foot that is not orthogonal is merely the nearest place on the border of the limits, not
      // a projection.
      if (!foot.is_orthogonal || IsKnown({param, foot})) continue;
      std::vector<Step> steps = March({param, foot}, -1);
      std::ranges::reverse(steps);
      // Both marches begin with the seed, so the second one drops it. Marches 5, 4, 3 and 5, 6, 7
      // join to 3, 4, 5, 6, 7, and a branch thus has rising parameters.
      std::ranges::copy(std::span<const Step>(March({param, foot}, 1)).subspan(1), std::back_inserter(steps));
      if (VekPCurve* curve = MakeCurve(steps)) images.push_back({&face_, curve});
      // The branch is remembered even when it gave no curve, so that later seeds on it do not
      // march again.
      branches_.push_back(std::move(steps));
    }
  }

 private:
  struct Step {
    VekCrvParam param;
    VekSurfaceFoot foot;
  };

  // The search starts from a foot already known, to stay on its branch. Whether it did is for
  // IsSmooth to check.
  Step Follow(const Step& from, VekCrvParam param) const {
    return {param, feet_.Follow(edge_.GetPoint(param), from.foot.param)};
  }

  // Starts from the step with the nearest parameter. The branch must not be empty, which holds
  // because March returns at least its seed.
  Step Follow(const std::vector<Step>& branch, VekCrvParam param) const {
    return Follow(*std::ranges::min_element(branch, {}, [&](const Step& step) { return std::abs(step.param - param); }),
                  param);
  }

  // A step is known if a branch covers its parameter and, followed to that parameter, has its foot
  // within ten tolerances. Both are needed, as several branches may cover the same stretch of the
  // edge.
  bool IsKnown(const Step& step) const {
    return std::ranges::any_of(branches_, [&](const std::vector<Step>& branch) {
      return VekCrvLimits{branch.front().param, branch.back().param}.Contains(step.param, tolerance_) &&
             Follow(branch, step.param).foot.point.DistanceTo(step.foot.point) <= 10 * tolerance_;
    });
  }

  /// Whether the foot goes from one step to the next without leaving the surface and without a jump.
  bool IsSmooth(const Step& from, const Step& to) const {
    // Following back from the new foot must lead to the old one; after a jump to another branch it
    // generally does not.
    if (!to.foot.is_orthogonal || Follow(to, from.param).foot.point.DistanceTo(from.foot.point) > tolerance_)
      return false;
    // The foot halfway must lie near the middle of the chord. For feet 10 apart and a tolerance of
    // 0.01 it may be off by 0.2 * 10 + 0.01 = 2.01; more means that the step is too long.
    const VekSurfaceFoot middle = Follow(from, (from.param + to.param) / 2).foot;
    return middle.is_orthogonal && middle.point.DistanceTo(from.foot.point.Midpoint(to.foot.point)) <=
                                       0.2 * from.foot.point.DistanceTo(to.foot.point) + tolerance_;
  }

  // Walks from the seed towards one end of the edge, with sense 1 or -1, and stops early where the
  // foot is lost. The samples must be sorted; those on the other side of the seed are skipped by
  // the loop condition.
  std::vector<Step> March(const Step& seed, int sense) const {
    std::vector<Step> steps = {seed};
    for (std::size_t i = 0; i < samples_.size(); ++i) {
      const VekCrvParam goal = samples_[sense > 0 ? i : samples_.size() - 1 - i];
      // An infinite stride makes the first attempt go straight to the goal.
      double stride = VekMathInfinite;
      while ((goal - steps.back().param) * sense > 0) {
        const double rest = std::abs(goal - steps.back().param);
        const Step next = Follow(steps.back(), stride >= rest ? goal : steps.back().param + sense * stride);
        if (IsSmooth(steps.back(), next)) {
          steps.push_back(next);
          continue;
        }
        // A failed step is halved until it holds. With 8 to go, the next attempt covers 4, then 2.
        // The end of a branch is thus closed in on before the march gives up.
        stride = std::min(stride, rest) / 2;
        if (stride < tolerance_ / 1000) return steps;
      }
    }
    return steps;
  }

  VekPCurve* MakeCurve(const std::vector<Step>& steps) const {
    const auto has_moved = [&](const Step& step) {
      return step.foot.point.DistanceTo(steps[0].foot.point) > 2 * tolerance_;
    };
    // A branch whose feet all stay by the first one is a point and gives no curve. This also
    // covers a branch of a single step.
    if (std::ranges::none_of(steps, has_moved)) return nullptr;
    // The projection of the whole curve recognises lines and conics, but has its own idea of the branch.
    const VekCrvLimits range{steps.front().param, steps.back().param};
    // The foot in the middle of the range tells the projection which branch is meant.
    const VekCurveProjectionOptions options{.limits = limits_, .seed = Follow(steps, range.Middle()).foot.param};
    VekPCurve* curve = nullptr;
    // If the projection throws, the curve stays null and the steps are fitted instead.
    VekCatch([&] {
      curve = VekCreateProjection(face_.GetFactory(), *edge_.GetCurve(), range, *face_.GetSurface(), options).curve;
    });
    const auto is_met = [&](const Step& step) {
      return curve->EvalPoint(step.param).DistanceTo(step.foot.point) <= tolerance_;
    };
    // The projected curve is taken only if it meets each step at the same parameter, which proves
    // that it follows this branch. The null test must come first, as is_met uses the curve.
    return curve && std::ranges::all_of(steps, is_met) ? curve : FitCurve(steps);
  }

  /// A branch that ends where the edge passes a centre of curvature runs out at unbounded speed. It is fitted up to
  /// where the foot moves a hundred times as fast as the point.
  VekPCurve* FitCurve(std::vector<Step> steps) const {
    constexpr double kMaxSpeed = 100;
    // Each pass trims the back and then reverses the steps, so two passes trim both ends and
    // restore the order.
    for (int end = 0; end < 2; ++end) {
      while (steps.size() > 1) {
        const Step &last = steps.back(), &before = steps[steps.size() - 2];
        const double move = edge_.GetPoint(last.param).DistanceTo(edge_.GetPoint(before.param));
        // If the point moves by 0.01, the foot may move by 1 at most. Steps closer than a tenth of
        // the tolerance are dropped too, such as those that pile up where a march ran out.
        if (last.foot.point.DistanceTo(before.foot.point) <= kMaxSpeed * move && move > tolerance_ / 10) break;
        steps.pop_back();
      }
      std::ranges::reverse(steps);
    }
    if (steps.size() < 2) return nullptr;
    const VekCrvLimits range{steps.front().param, steps.back().param};
    VekSplineApproximation options{.tolerance = tolerance_ / 10, .breaks = edge_.GetCurve()->GetKnots(range, 1)};
    for (const Step& step : steps) options.seeds.push_back(step.param);
    const auto foot = [&](VekCrvParam param) { return Follow(steps, param).foot.param; };
    return VekApproximatePCurve(face_.GetFactory(), *face_.GetSurface(), foot, range, options).geometry;
  }

  const VekEdge& edge_;
  VekFace& face_;
  const std::vector<VekCrvParam>& samples_;
  VekSurLimits limits_;
  // Built from limits_, which must therefore be declared before it.
  VekDistanceMinPtSur feet_;
  double tolerance_;
  std::vector<std::vector<Step>> branches_;
};

std::vector<VekCrvParam> SampleEdge(const VekEdge& edge) {
  constexpr int kEvenCount = 12;
  std::vector<VekCrvParam> params = VekSampleCurve(*edge.GetCurve(), edge.GetLimits());
  // Adds the eleven inner twelfths, for example 2, 4 and so on to 22 for limits of 0 and 24, so
  // that a curve with few samples of its own is still seeded densely.
  for (int i = 1; i < kEvenCount; ++i) params.push_back(edge.GetLimits().At(1.0 * i / kEvenCount));
  // March takes its goals in this order. Equal parameters do no harm, because a goal already
  // reached is skipped.
  std::ranges::sort(params);
  return params;
}

/// The parameters at which an edge comes nearest to the normals of a face at its corners and at its middle, so that a
/// face is found however small it is beside the steps of the samples.
std::vector<VekCrvParam> FindSeeds(const VekEdge& edge, const VekFace& face) {
  std::vector<VekSurParam> places = {face.Get2DBoundingBox().Middle()};
  for (const VekVertex* vertex : face.GetVertices()) places.push_back(vertex->GetParamOn(face));
  const VekMathBox box = edge.GetBoundingBox();
  std::vector<VekCrvParam> seeds;
  for (const VekSurParam& uv : places) {
    const VekMathPoint point = face.GetPoint(uv);
    // Long enough to pass the edge on either side: the distance to the centre of its box plus the
    // whole diagonal, so 10 + 4 = 14 each way.
    const VekMathVector reach = face.GetNormal(uv) * (point.DistanceTo(box.GetCenter()) + box.Diagonal());
    // Without a normal, as at a singular point of the surface, there is no line to measure from.
    if (reach.SquareNorm() == 0) continue;
    const VekLine& normal = *face.GetFactory().CreateLine(point - reach, point + reach);
    seeds.push_back(VekCreateDistanceMin(*edge.GetCurve(), edge.GetLimits(), normal, normal.GetLimits()).first_param);
  }
  return seeds;
}

void AddNormalImages(const VekEdge& edge, VekFace& face, SupportLocator& locator, std::vector<EdgeImage>& images) {
  const std::vector<VekCrvParam> samples = SampleEdge(edge);
  FootFollower follower(edge, face, samples, locator);
  for (const VekCrvParam param : samples) follower.Seed(param, images);
  // These seeds come second and start a march only where the samples have not already found the
  // branch.
  for (const VekCrvParam param : FindSeeds(edge, face)) follower.Seed(param, images);
}

}  // namespace

VekCrvParam EdgeImage::GetOrigin(VekCrvParam param) const { return origins ? origins->EvalUV(param).u : param; }

std::vector<EdgeImage> FindEdgeImages(const VekEdge& edge, const std::optional<VekMathDirection>& direction,
                                      SupportLocator& locator) {
  std::vector<EdgeImage> images;
  for (VekFace* face : locator.GetSupport().GetFaces()) {
    if (direction) {
      AddDirectedImages(edge, *direction, *face, locator, images);
    } else if (const auto* plane = face->GetSurface()->As<VekPlane>()) {
      // The normal of a plane is the same everywhere, so projecting along it gives the feet
      // without following them.
      AddDirectedImages(edge, plane->EvalNormal({}), *face, locator, images);
    } else {
      AddNormalImages(edge, *face, locator, images);
    }
  }
  return images;
}

}  // namespace vek::modeling
