/*
 * Lays copies of a flat pattern on the tray, one after another or as a grid of columns. Both ways
 * rest on no-fit polygons, which tell where the moving set's reference point may go so that it
 * touches the placed set. FindBestPlacement walks their edges, keeps positions inside the tray and
 * ranks them with IsBetterPlacement. PlaceSuccessiveCopies gathers these polygons copy by copy;
 * FillTrayWithRegularPatterns builds one column, repeats or alternates it and ends in SpreadGrid.
 * When the first copy is top-heavy, the layout grows from the tray's top and is moved down at the
 * end.
 */
#include "printing/patterns/pattern_nesting.h"

#include "nesting/level_flags.h"

#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/no_fit_polygon.h>
#include <korvex/nesting/orbit_no_fit_polygon.h>
#include <korvex/nesting/piecewise_polynomial.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/math/constants.h>
#include <vek/math/line2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

VekMathTransformation Translation(const VekMathVector& v) { return VekMathTransformation::Translation(v); }

// The point that stands for the whole set in a no-fit polygon: a point of that polygon minus this
// one is the set's translation. The set must hold at least one polygon with a point.
VekMathPoint ReferencePoint(const VekNestingPolygonSet& set) {
  return set.GetMembers().front().polygon.GetPoints().front();
}

VekPlacementFootprint FootprintOf(const VekNestingPolygonSet& set) {
  const VekMathBox box = set.GetBox();
  return {box, set.GetCentroid(), box.GetSize().x, box.GetSize().y};
}

}  // namespace

// Compares x and y and leaves z out. An empty container holds nothing, not even an empty box;
// otherwise an empty box fits. The tolerance widens the container on all four sides.
bool IsBoxInsideBox(double tolerance, const VekMathBox& container, const VekMathBox& box) {
  if (container.IsEmpty()) return false;
  if (box.IsEmpty()) return true;
  return box.GetLow().x >= container.GetLow().x - tolerance && box.GetHigh().x <= container.GetHigh().x + tolerance &&
         box.GetLow().y >= container.GetLow().y - tolerance && box.GetHigh().y <= container.GetHigh().y + tolerance;
}

// Gives 1 when just the low corner lies in the tray, -1 when just the high one does, and 0 for
// both or neither. In a tray from 0 to 100, a box from (90, 10) to (120, 30) gives 1.
int ClassifyBoxCornersInTray(const VekMathBox& tray, const VekMathBox& box) {
  if (tray.IsEmpty() || box.IsEmpty()) return 0;
  const auto holds = [&](const VekMathPoint& p) {
    return p.x >= tray.GetLow().x && p.x <= tray.GetHigh().x && p.y >= tray.GetLow().y && p.y <= tray.GetHigh().y;
  };
  const bool low = holds(box.GetLow()), high = holds(box.GetHigh());
  return low == high ? 0 : low ? 1 : -1;
}

// Returns the translation that takes the candidate to the end of the edge from prev to cur, or to
// the point on it where the candidate's box meets the tray's boundary. The plain vertex is the
// answer when no crossing qualifies, so the result can lie outside the tray and the caller has to
// test it.
VekMathVector VekPatternNesting::ClipEdgeToTray(const VekPlacementRequest& request, int vertex, double tolerance,
                                                const VekMathPoint& ref, const VekMathPoint& cur,
                                                const VekMathPoint& prev, const VekMathBox& box_cur,
                                                const VekMathBox& box_prev) const {
  const VekMathVector fallback = cur - ref;
  // Vertices count from 1 here, and the first one is taken as it is, without looking at the edge
  // that closes the polygon.
  if (vertex == 1) return fallback;
  const VekMathVector d = cur - prev;
  const bool in_cur = IsBoxInsideBox(tolerance, tray_, box_cur), in_prev = IsBoxInsideBox(tolerance, tray_, box_prev);
  if (in_cur && in_prev) return fallback;
  // When the box leaves the tray along the edge, the earliest crossing counts; when it enters, the
  // latest, since the box is fully inside just from there on.
  bool leaving = in_prev, crossing = false;
  if (!in_cur && !in_prev) {
    if (!tray_.IsIntersecting(box_cur)) return fallback;
    const int a = ClassifyBoxCornersInTray(tray_, box_cur), b = ClassifyBoxCornersInTray(tray_, box_prev);
    // With the box outside at both ends, the edge is of use when opposite corners are inside at
    // its two ends, so that the products of 1 and -1 give -1.
    if (a * b != -1) return fallback;
    leaving = a == 1;
    crossing = true;
  }
  const VekMathPoint& lo = tray_.GetLow();
  const VekMathPoint& hi = tray_.GetHigh();
  // The tray's sides, counter-clockwise from the bottom one.
  enum Side : int { kBottom = 0, kRight = 1, kTop = 2, kLeft = 3 };
  const VekMathLine2D sides[4] = {{VekMathPoint2D(lo.x, lo.y), VekMathPoint2D(hi.x, lo.y)},
                                  {VekMathPoint2D(hi.x, lo.y), VekMathPoint2D(hi.x, hi.y)},
                                  {VekMathPoint2D(hi.x, hi.y), VekMathPoint2D(lo.x, hi.y)},
                                  {VekMathPoint2D(lo.x, hi.y), VekMathPoint2D(lo.x, lo.y)}};
  const VekMathVector2D step(d.x, d.y);
  // The box is followed by its low and its high corner, each moving by the same step. On these
  // paths parameter 0 is the position at prev and 1 the one at cur.
  const VekMathLine2D paths[2] = {{VekMathPoint2D(box_prev.GetLow().x, box_prev.GetLow().y), step},
                                  {VekMathPoint2D(box_prev.GetHigh().x, box_prev.GetHigh().y), step}};
  // About 1.5e-8. Parameters this close to 0 or 1 are set to them, so that a hit at the end of a
  // side or an edge is not lost to rounding.
  const double snap = std::sqrt(DBL_EPSILON);
  const auto snapped = [&](double value) {
    if (std::abs(value) <= snap) return 0.0;
    if (std::abs(value - 1) <= snap) return 1.0;
    return value;
  };
  double t_min = 1, t_max = 0;
  bool found = false;
  VekMathVector delta;
  for (int i = 0; i < 4; ++i) {
    bool hit0 = false;
    for (int c = 0; c < 2; ++c) {
      const std::optional<VekMathLineParams> params = sides[i].Intersect(paths[c]);
      if (!params) continue;
      const double u = snapped(params->on_this), t = snapped(params->on_other);
      if (u < 0 || u > 1 || t < 0 || t > 1) continue;
      if (leaving && t < t_min) {
        t_min = t;
        delta = t * d;
        if (crossing || hit0 || (!request.fromTop && i == kLeft) || (request.fromTop && i == kTop)) found = true;
      } else if (!leaving && t > t_max) {
        t_max = t;
        delta = t * d;
        if (crossing || hit0 || (!request.fromTop && i == kBottom) || (request.fromTop && i == kLeft)) found = true;
      }
      if (found && c == 0) hit0 = true;
    }
  }
  if (!found) return fallback;
  const VekMathPoint at = prev + delta;
  return VekMathVector(at.x - ref.x, at.y - ref.y, cur.z - ref.z);
}

// Compares angles modulo a full turn, so 270 degrees matches -90: their difference of 360 leaves a
// remainder of 0.
bool VekPatternNesting::HoldsTurn(const std::vector<double>& angles, double turn) {
  return std::ranges::any_of(angles,
                             [&](double angle) { return std::abs(std::remainder(angle - turn, Vek2PI)) <= 1e-9; });
}

// True when the angles rise by one equal step of a full turn over their number, as in 0, 90, 180,
// 270. The first angle other than 0 sets the step. For 0, 90, 180 the step is even, but 90 is not
// 360 / 3, so the list is not regular. A list of one angle gives false, and the caller deals with
// that case itself.
bool VekPatternNesting::IsRegularRotationList(const std::vector<double>& angles) {
  const double e = VekMathEpsilon;
  const int n = static_cast<int>(angles.size());
  if (n < 2) return false;
  double previous = 0, step = 0;
  bool has_step = false;
  for (const double angle : angles) {
    const double difference = angle - previous;
    previous = angle;
    if (!has_step) {
      if (difference == 0) continue;
      step = difference;
      has_step = true;
      continue;
    }
    if (std::abs(difference - step) > e) return false;
  }
  return has_step && std::abs(step - Vek2PI / n) <= e;
}

VekNestingPolygonSet VekPatternNesting::Unite(const VekNestingPolygonSet& a, const VekNestingPolygonSet& b) const {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return UnitePolygonSets(context_, a, b, true);
}

// Works on a copy, so the set passed in stays where it was and can be moved again from there.
VekNestingPolygonSet VekPatternNesting::Moved(const VekNestingPolygonSet& set,
                                              const VekMathTransformation& transformation) const {
  return VekNestingPolygonSet(VekNestingPolygonSet(set), context_, transformation);
}

bool VekPatternNesting::IsTopHeavy(const VekNestingPolygonSet& set) const {
  const VekMathBox box = set.GetBox();
  return (set.GetCentroid().y - box.GetLow().y) - 0.5 * box.GetSize().y > 1000 * resolution_;
}

// An empty result means that no position is known, and FindBestPlacement then reports failure.
VekNestingPolygonSet VekPatternNesting::ComputePatternNoFitPolygon(const VekNestingPolygonSet& stationary,
                                                                   const VekNestingPolygonSet& orbiting) const {
  if (stationary.IsEmpty() || orbiting.IsEmpty()) return {};
  if (VekNestingLevelFlags::Of(configuration_).polygon_sets)
    return ComputeNoFitPolygonSet(context_, stationary, orbiting, true);
  // Older levels orbit the first polygon of one set round the first of the other.
  const VekNestingPolygon& orbiting_polygon = orbiting.GetMembers().front().polygon;
  VekNoFitPolygonGenerator generator(factory_, configuration_, stationary.GetMembers().front().polygon.GetPoints(),
                                     orbiting_polygon.GetPoints());
  generator.Run();
  VekNestingPolygon nfp(generator.GetNFPPoints());
  nfp.Translate(ReferencePoint(orbiting) - orbiting_polygon.GetPoints().front());
  VekNestingPolygonSet result;
  if (nfp.GetNbPoints() > 0) result.AddPolygon(VekNestingPolygonSetMember::kOuter, true, std::move(nfp));
  return result;
}

bool VekPatternNesting::IsBetterPlacement(const VekPlacementRequest& request, const VekPlacementFootprint& current,
                                          const VekPlacementFootprint& best,
                                          const VekPlacementFootprint& candidate) const {
  const VekMathVector ub = UniteBoxes(current.box, best.box).GetSize();
  const VekMathVector un = UniteBoxes(current.box, candidate.box).GetSize();
  const double dx = best.centroid.x - candidate.centroid.x;
  // Positive dx and dy mean that the candidate lies further left and lower than the best so far.
  // When the layout grows from the top, the sign of dy turns, so that higher counts as better.
  const double dy = (best.centroid.y - candidate.centroid.y) * (request.fromTop ? -1 : 1);
  const double r = resolution_;
  switch (request.criterion) {
    case VekPlacementCriterion::kSmallestUnitedBox: {
      // The square root turns areas into lengths, and the margin grows with the size. For a best
      // of 100 by 100 and a resolution of 0.001 the margin is 0.1; a candidate giving 100 by 99
      // has a root of about 99.5 and wins by 0.5. Closer calls go to the centroid.
      const double ab = std::sqrt(ub.x * ub.y), an = std::sqrt(un.x * un.y);
      const double diff = ab - an, margin = ab * r;
      if (diff > margin) return true;
      return std::abs(diff) < margin ? dx + dy > r : (margin == 0 && diff == 0 && dx + dy > r);
    }
    case VekPlacementCriterion::kLowestFirst:
      if (dy > r) return true;
      return std::abs(dy) <= r && dx > 0;
    case VekPlacementCriterion::kLeftmostFirst:
      if (dx > r) return true;
      return std::abs(dx) <= r && dy > 0;
    case VekPlacementCriterion::kUnitedBoxKept: {
      // A position that leaves the size of the placed layout's box as it was beats one that makes
      // it grow. Between two of the same kind the centroid decides.
      const bool keep_best = std::abs(ub.x - current.width) <= r && std::abs(ub.y - current.height) <= r;
      const bool keep_new = std::abs(un.x - current.width) <= r && std::abs(un.y - current.height) <= r;
      if (keep_new != keep_best) return keep_new;
      return dx + dy > r;
    }
    default:
      return false;
  }
}

// Returns the parameter, from 0 at the start of the segment to 1 at its end, at which the
// criterion is smallest. The sides of the united box are written as functions of that parameter,
// so the minimum may lie inside the segment and not just at its ends. Where several parameters do
// equally well within the resolution, preferred guides the choice.
double VekPatternNesting::OptimizeOnSegment(const VekPlacementRequest& request, const VekPlacementFootprint& current,
                                            const VekMathBox& box, const VekMathVector& segment,
                                            double preferred) const {
  const VekSoftwareConfiguration* c = configuration_;
  const VekPiecewisePolynomial fy = MakeLinear(c, 0, 1, 0, request.fromTop ? -segment.y : segment.y);
  const VekPiecewisePolynomial fx = MakeLinear(c, 0, 1, 0, segment.x);
  auto linear = [&](double start, double delta) { return MakeLinear(c, 0, 1, start, start + delta); };
  auto constant = [&](double value) { return MakeConstant(c, 0, 1, value); };
  const VekPiecewisePolynomial min_x = Min(constant(current.box.GetLow().x), linear(box.GetLow().x, segment.x));
  const VekPiecewisePolynomial min_y = Min(constant(current.box.GetLow().y), linear(box.GetLow().y, segment.y));
  // Each side stays at the placed layout's limit until the moving box passes it. With a placed
  // high side of 10 and a moving one going from 13 to 7, the united side falls from 13 to 10 at
  // 0.5 and stays there.
  const VekPiecewisePolynomial max_x = Max(constant(current.box.GetHigh().x), linear(box.GetHigh().x, segment.x));
  const VekPiecewisePolynomial max_y = Max(constant(current.box.GetHigh().y), linear(box.GetHigh().y, segment.y));
  const VekPiecewisePolynomial w = max_x - min_x, h = max_y - min_y;
  const double r = resolution_;
  // When the first function changes by no more than the resolution over the segment, it cannot
  // tell positions apart, and the second one decides.
  auto lowest = [&](const VekPiecewisePolynomial& first, const VekPiecewisePolynomial& second) {
    if (ArgMax(first, preferred, r).second - ArgMin(first, preferred, r).second > r) {
      return ArgMin(first, preferred, r).first;
    }
    return ArgMin(second, preferred, r).first;
  };
  switch (request.criterion) {
    case VekPlacementCriterion::kSmallestUnitedBox:
      return ArgMin(w * h, preferred, r).first;
    case VekPlacementCriterion::kUnitedBoxKept:
      return ArgMin(Abs(w) + Abs(h), preferred, r).first;
    case VekPlacementCriterion::kLowestFirst:
      return lowest(fy, fx);
    case VekPlacementCriterion::kLeftmostFirst:
      return lowest(fx, fy);
    default:
      return preferred;
  }
}

// Tries each edge of each polygon in nfp and keeps the best position of the candidate inside the
// tray. The translation is relative to where the candidate lies now, so nfp has to be built for
// the candidate's own reference point. On failure the four outputs are left untouched.
bool VekPatternNesting::FindBestPlacement(const VekNestingPolygonSet& placed, const VekNestingPolygonSet& candidate,
                                          const VekNestingPolygonSet& nfp, const VekPlacementRequest& request,
                                          VekNestingPolygonSet& united, VekMathVector& translation,
                                          VekMathPoint& centroid, VekMathBox& united_box) const {
  if (candidate.IsEmpty() || nfp.IsEmpty()) return false;
  const VekMathPoint ref = ReferencePoint(candidate);
  const VekMathBox candidate_box = candidate.GetBox();
  const VekMathPoint candidate_centroid = candidate.GetCentroid();
  const VekPlacementFootprint current = FootprintOf(placed);
  const double r = resolution_;
  const VekNestingLevelFlags levels = VekNestingLevelFlags::Of(configuration_);
  const bool accurate = levels.accurate_union;
  const bool full_edges = levels.optimizes_full_nfp;
  bool found = false;
  VekPlacementFootprint best;
  VekMathVector best_translation;
  for (const VekNestingPolygonSetMember& member : nfp.GetMembers()) {
    const std::vector<VekMathPoint>& points = member.polygon.GetPoints();
    const std::size_t n = points.size();
    for (std::size_t p = 0; p < n; ++p) {
      const VekMathPoint& cur = points[p];
      const VekMathPoint& prev = points[(p + n - 1) % n];
      const VekMathVector d = cur - prev;
      // Edges no longer than the resolution add no new position. A polygon of one point has an
      // edge of length 0, and the test on n lets it through.
      if (accurate && n > 1 && d.Norm() <= r) continue;
      const VekMathBox box_cur = TranslateBox(candidate_box, cur - ref);
      const VekMathBox box_prev = TranslateBox(candidate_box, prev - ref);
      // The whole edge, from prev at 0 to cur at 1, searched in the part where the candidate's box stays in the tray.
      const auto search_edge = [&](VekMathVector& v) {
        double lo = 0, hi = 1;
        // Narrows the range from lo to hi to where a value that runs from b at prev to a at cur
        // stays at or below c. With a high side going from 90 to 130 and a tray limit of 100, hi
        // becomes 10 / 40 = 0.25. The low sides are passed with their signs turned, so that one
        // form serves all four.
        auto constrain = [&](double b, double a, double c) {
          if (a == b) {
            if (b > c) lo = 1, hi = 0;
          } else if (a > b) {
            hi = std::min(hi, (c - b) / (a - b));
          } else {
            lo = std::max(lo, (c - b) / (a - b));
          }
        };
        constrain(-box_prev.GetLow().x, -box_cur.GetLow().x, -tray_.GetLow().x);
        constrain(-box_prev.GetLow().y, -box_cur.GetLow().y, -tray_.GetLow().y);
        constrain(box_prev.GetHigh().x, box_cur.GetHigh().x, tray_.GetHigh().x);
        constrain(box_prev.GetHigh().y, box_cur.GetHigh().y, tray_.GetHigh().y);
        // The bounds may miss each other by rounding when the box just fits the tray, so a gap
        // within the resolution along both axes is accepted.
        if (lo > hi && ((lo - hi) * std::abs(d.x) > r || (lo - hi) * std::abs(d.y) > r)) return false;
        const VekMathVector start = (prev + lo * d) - ref;
        const VekMathVector segment = (hi - lo) * d;
        // Ties go to the start when the tray cut off the beginning of the edge but not its end;
        // otherwise they go to the end.
        const double preferred = lo != 0 && hi == 1 ? 0 : 1;
        const double s =
            lo <= hi ? OptimizeOnSegment(request, current, TranslateBox(candidate_box, start), segment, preferred)
                     : preferred;
        v = start + s * segment;
        return true;
      };
      VekMathVector v;
      if (full_edges) {
        if (!search_edge(v)) continue;
      } else {
        // Older levels try the vertex, or where the edge into it crosses the tray's boundary.
        v = ClipEdgeToTray(request, static_cast<int>(p) + 1, r, ref, cur, prev, box_cur, box_prev);
        if (!IsBoxInsideBox(r, tray_, TranslateBox(candidate_box, v))) continue;
      }
      VekPlacementFootprint footprint;
      footprint.box = TranslateBox(candidate_box, v);
      footprint.centroid = candidate_centroid + v;
      const VekMathVector size = UniteBoxes(current.box, footprint.box).GetSize();
      footprint.width = size.x;
      footprint.height = size.y;
      // The first position found is taken without a comparison, because best holds nothing yet.
      if (found && !IsBetterPlacement(request, current, best, footprint)) continue;
      best = footprint;
      best_translation = v;
      found = true;
    }
  }
  if (!found) return false;
  // Boxes and centroids are enough to rank the positions, so the polygons are united once, for the
  // winner.
  united = Unite(placed, Moved(candidate, Translation(best_translation)));
  united_box = UniteBoxes(placed.GetBox(), best.box);
  centroid = best.centroid;
  translation = best_translation;
  return true;
}

// Puts each turn's box in the tray's left corner, at the bottom or at the top, and picks the turn
// whose centroid lies nearest to that corner, measured as x plus the distance from the bottom or
// top side. A later turn must win by more than the resolution. Returns the index of the turn, or
// -1 with both outputs untouched when none fits.
int VekPatternNesting::PlaceInCorner(const std::vector<VekNestingPolygonSet>& turned, const std::vector<double>& angles,
                                     int fromTop, VekNestingPolygonSet& copy,
                                     VekMathTransformation& transformation) const {
  int chosen = -1;
  double best_score = 0;
  for (std::size_t i = 0; i < turned.size(); ++i) {
    if (turned[i].IsEmpty()) continue;
    const VekMathBox box = turned[i].GetBox();
    const VekMathVector v(tray_.GetLow().x - box.GetLow().x,
                          fromTop ? tray_.GetHigh().y - box.GetHigh().y : tray_.GetLow().y - box.GetLow().y, 0);
    // A turn in which the copy does not fit the tray is not placed: it would stand out of it.
    if (!IsBoxInsideBox(resolution_, tray_, TranslateBox(box, v))) continue;
    const VekMathPoint c = turned[i].GetCentroid() + v;
    const double score = c.x + (fromTop ? tray_.GetHigh().y - c.y : c.y);
    if (chosen >= 0 && !(best_score - score > resolution_)) continue;
    chosen = static_cast<int>(i);
    best_score = score;
    transformation = Translation(v) * MakeZRotation(angles[i]);
  }
  // The turned set already holds the rotation, so it is moved by the translation alone, while the
  // transformation applies to the pattern before its turn.
  if (chosen >= 0) copy = Moved(turned[chosen], Translation(transformation.GetVector()));
  return chosen;
}

// Places a single copy in the corner. Of the request, only fromTop is used. The result must come
// in fresh, because entries are appended to it; its count stays 0 when no turn fits. Rotations are
// stored as positions in the angle list, counted from 1.
void VekPatternNesting::PlaceNextPattern(const VekNestingPolygonSet& pattern, const std::vector<double>& angles,
                                         const VekPlacementRequest& request, VekPatternNestingResult& result) const {
  std::vector<VekNestingPolygonSet> turned;
  for (const double angle : angles) turned.push_back(Moved(pattern, MakeZRotation(angle)));
  VekNestingPolygonSet copy;
  VekMathTransformation transformation;
  const int chosen = PlaceInCorner(turned, angles, request.fromTop, copy, transformation);
  if (chosen < 0) return;
  result.count = 1;
  result.box = copy.GetBox();
  result.polygonSet = std::move(copy);
  result.transformations.push_back(transformation);
  result.rotations.push_back(chosen + 1);
}

// Adds copies one at a time, each at the best position over all turns, and does not move earlier
// ones to make room. It ends early when no turn of the next copy fits, so the count can be lower
// than asked for.
void VekPatternNesting::PlaceSuccessiveCopies(const VekNestingPolygonSet& pattern, const std::vector<double>& angles,
                                              int count, VekPlacementCriterion criterion,
                                              VekPatternNestingResult& result) const {
  if (count < 1 || angles.empty() || pattern.IsEmpty()) return;
  result.count = 0;
  const int n = static_cast<int>(angles.size());
  std::vector<VekNestingPolygonSet> turned;
  for (const double angle : angles) turned.push_back(Moved(pattern, MakeZRotation(angle)));
  // With evenly spaced turns the no-fit polygon depends on the difference between two turns, so n
  // polygons made once serve all later copies.
  const bool regular = n == 1 || IsRegularRotationList(angles);
  std::vector<VekNestingPolygonSet> first_nfps(n), accumulated(n);
  int fromTop = 0;
  for (int k = 1; k <= count; ++k) {
    const VekPlacementFootprint current = FootprintOf(result.polygonSet);
    VekNestingPolygonSet best_set;
    VekMathTransformation best_transformation;
    VekMathBox best_box;
    int best_rotation = -1;
    if (k == 1) {
      best_rotation = PlaceInCorner(turned, angles, 0, best_set, best_transformation);
      if (best_rotation < 0) break;
      best_box = best_set.GetBox();
    } else {
      if (k == 2 && regular) {
        // Made at the second copy, so a request for a single copy does without them. Entry j holds
        // the unturned pattern against turn j.
        for (int j = 0; j < n; ++j) first_nfps[j] = ComputePatternNoFitPolygon(pattern, turned[j]);
      }
      const VekMathTransformation& last = result.transformations.back();
      const int r = result.rotations.back() - 1;
      const VekPlacementRequest request{fromTop, criterion};
      VekPlacementFootprint best;
      for (int i = 0; i < n; ++i) {
        // The copy's own no-fit polygon against this turn: a first one moved with the copy when the list is regular.
        const VekNestingPolygonSet nfp = regular ? Moved(first_nfps[((i - r) % n + n) % n], last)
                                                 : ComputePatternNoFitPolygon(Moved(pattern, last), turned[i]);
        // Holds, for each turn, the no-fit polygons of all copies placed so far, and each round
        // adds the one of the latest copy. This has to happen before the search can skip the turn,
        // or that copy would be missing in later rounds. For the index above, with four quarter
        // turns, a last copy at r = 3 and i = 1, the sum -2 + 4 picks entry 2: 270 plus 180
        // degrees is 90.
        accumulated[i] = k == 2 ? nfp : UnitePolygonSets(context_, accumulated[i], nfp);
        VekNestingPolygonSet united;
        VekMathVector v;
        VekMathPoint centroid;
        VekMathBox united_box;
        if (!FindBestPlacement(result.polygonSet, turned[i], accumulated[i], request, united, v, centroid,
                               united_box)) {
          continue;
        }
        // Turns are ranked by the box and centroid of the whole layout with the new copy in it,
        // unlike the ranking inside FindBestPlacement, which uses the centroid of the copy.
        const VekPlacementFootprint footprint{united_box, united.GetCentroid(), united_box.GetSize().x,
                                              united_box.GetSize().y};
        if (best_rotation >= 0 && !IsBetterPlacement(request, current, best, footprint)) continue;
        best = footprint;
        best_set = std::move(united);
        best_box = united_box;
        best_rotation = i;
        best_transformation = Translation(v) * MakeZRotation(angles[i]);
      }
      if (best_rotation < 0) break;
    }
    ++result.count;
    result.polygonSet = std::move(best_set);
    result.transformations.push_back(best_transformation);
    result.box = best_box;
    result.rotations.push_back(best_rotation + 1);
    // Decided once, on the first copy, before anything else rests on its position. In a tray from
    // 0 to 100, a box from 0 to 30 moves up by 70. The stored transformation moves along, since
    // the next round derives its no-fit polygon from it.
    if (k == 1 && IsTopHeavy(result.polygonSet)) {
      const VekMathBox& box = result.box;
      const VekMathVector w(0, tray_.GetHigh().y - box.GetSize().y - box.GetLow().y, 0);
      result.polygonSet = Moved(result.polygonSet, Translation(w));
      result.box = result.polygonSet.GetBox();
      result.transformations.front() = Translation(w) * result.transformations.front();
      fromTop = 1;
    }
  }
  // The finished layout goes to the tray's low corner as a whole. The translation is applied after
  // each copy's own transformation, so the copies keep their distances.
  if (fromTop && result.count > 0) {
    const VekMathVector u(tray_.GetLow().x - result.box.GetLow().x, tray_.GetLow().y - result.box.GetLow().y, 0);
    result.polygonSet = Moved(result.polygonSet, Translation(u));
    result.box = result.polygonSet.GetBox();
    for (VekMathTransformation& t : result.transformations) t = Translation(u) * t;
  }
}

// Unites the set moved by each multiple of v from -(n - 1) to n - 1, which are the offsets that
// occur between the copies of two columns of n. For n = 3 the pair gives 0 and 1, the odd step
// adds 2, and the last union adds the same shifted by -2, which makes -2 to 2.
VekNestingPolygonSet VekPatternNesting::RepeatPolygonSet(const VekNestingPolygonSet& set, int n,
                                                         const VekMathVector& v) const {
  if (n <= 1) return set;
  const VekNestingPolygonSet pair = UnitePolygonSets(context_, set, Moved(set, Translation(v)));
  VekNestingPolygonSet acc = pair;
  for (int j = 1; j <= n / 2 - 1; ++j) acc = UnitePolygonSets(context_, acc, Moved(pair, Translation((2.0 * j) * v)));
  if (n % 2) acc = UnitePolygonSets(context_, acc, Moved(set, Translation(static_cast<double>(n - 1) * v)));
  return UnitePolygonSets(context_, acc, Moved(acc, Translation(static_cast<double>(1 - n) * v)));
}

// Builds the grid in two levels: a column of copies, and a list of moves for the whole column.
// SpreadGrid multiplies the two at the end. An empty pattern or angle list, a kind out of range,
// or a first copy that does not fit gives an empty result.
VekPatternNestingResult VekPatternNesting::FillTrayWithRegularPatterns(const VekNestingPolygonSet& pattern,
                                                                       const std::vector<double>& angles,
                                                                       VekPatternGrid kind) const {
  VekPatternNestingResult grid;
  if (pattern.IsEmpty() || angles.empty() || kind < VekPatternGrid::kColumns || kind > VekPatternGrid::kTurnedRows) {
    return grid;
  }
  // The first copy, in the corner; a top-heavy one grows the grid down from the tray's top.
  VekPatternNestingResult first;
  PlaceNextPattern(pattern, angles, {0, VekPlacementCriterion::kUnitedBoxKept}, first);
  if (first.count == 0) return grid;
  int fromTop = 0;
  if (IsTopHeavy(first.polygonSet)) {
    fromTop = 1;
    const VekMathVector t0(0, tray_.GetHigh().y - first.box.GetSize().y - first.box.GetLow().y, 0);
    first.transformations.front() = Translation(t0) * first.transformations.front();
    first.polygonSet = Moved(first.polygonSet, Translation(t0));
    first.box = first.polygonSet.GetBox();
  }
  // The stacking vector between neighbours of a column.
  const VekNestingPolygonSet n0 = ComputePatternNoFitPolygon(first.polygonSet, first.polygonSet);
  VekMathVector v;
  const bool neighbour = FindStackingVector(first, n0, fromTop, kind, v);
  // Without a usable neighbour the column is the first copy alone. Its count of 1 makes
  // RepeatPolygonSet return its input, so v no longer matters.
  const VekPatternNestingResult column = neighbour ? StackColumn(pattern, first, v) : first;
  // Up to SpreadGrid, the grid's count and transformations refer to columns and not to copies. The
  // mark 1 stands for a column in the first orientation, 2 for one in the second.
  grid.count = 1;
  grid.polygonSet = column.polygonSet;
  grid.box = column.box;
  grid.rotations.push_back(1);
  grid.transformations.push_back(VekMathTransformation());
  if (kind == VekPatternGrid::kColumns) {
    RepeatColumn(first, column, n0, v, fromTop, grid);
  } else {
    // The second orientation is the first turned by a half turn when the list holds that turn, else the first itself:
    // only a half turn maps a column's stacking vector onto its opposite, which the columns' no-fit polygons rely on.
    const double first_angle = angles[first.rotations.front() - 1];
    const double column_angle = HoldsTurn(angles, first_angle + VekPI) ? VekPI : 0;
    // The first angle turns a bare pattern, the second a column that already has the first copy's
    // turn, so they differ by that turn.
    AlternateColumns(pattern, first, column, v, {first_angle + column_angle, column_angle}, fromTop, kind, grid);
  }
  return SpreadGrid(std::move(grid), column, fromTop);
}

bool VekPatternNesting::FindStackingVector(const VekPatternNestingResult& first, const VekNestingPolygonSet& n0,
                                           int fromTop, VekPatternGrid kind, VekMathVector& v) const {
  const double r = resolution_;
  // Rows stack their copies leftmost first, columns lowest first.
  const VekPlacementCriterion stacking =
      kind == VekPatternGrid::kTurnedRows ? VekPlacementCriterion::kLowestFirst : VekPlacementCriterion::kLeftmostFirst;
  VekNestingPolygonSet united;
  VekMathPoint centroid;
  VekMathBox united_box;
  if (!FindBestPlacement(first.polygonSet, first.polygonSet, n0, {fromTop, stacking}, united, v, centroid,
                         united_box)) {
    return false;
  }
  // The second copy is accepted when it lies straight beside the first, for kTurnedRows along x
  // and otherwise along y. The cross component is set to 0 so that a long column does not drift,
  // and the stacking is refused when the united box grows across it by more than the resolution.
  if (kind == VekPatternGrid::kTurnedRows) {
    v.y = 0;
    return united_box.GetSize().y - first.box.GetSize().y <= r;
  }
  v.x = 0;
  return united_box.GetSize().x - first.box.GetSize().x <= r;
}

// Repeats the copy at steps of v while the united box stays in the tray. The search that found v
// already kept the second copy inside, so the test starts with the third. v must not be zero, or
// the box would not grow and the loop would not end.
VekPatternNestingResult VekPatternNesting::StackColumn(const VekNestingPolygonSet& pattern,
                                                       const VekPatternNestingResult& first,
                                                       const VekMathVector& v) const {
  VekPatternNestingResult column = first;
  column.count = 2;
  column.polygonSet = Unite(first.polygonSet, Moved(first.polygonSet, Translation(v)));
  column.box = UniteBoxes(first.box, TranslateBox(first.box, v));
  column.transformations.push_back(Translation(v) * first.transformations.front());
  for (;;) {
    const VekMathTransformation t = Translation(v) * column.transformations.back();
    const VekNestingPolygonSet copy = Moved(pattern, t);
    const VekMathBox box = UniteBoxes(copy.GetBox(), column.box);
    if (!IsBoxInsideBox(resolution_, tray_, box)) break;
    ++column.count;
    column.box = box;
    column.polygonSet = Unite(column.polygonSet, copy);
    column.transformations.push_back(t);
  }
  return column;
}

// Tests the box before uniting any polygons and leaves the grid as it was when the column does not
// fit. The false result is what ends the callers' loops.
bool VekPatternNesting::ExtendGrid(const VekNestingPolygonSet& candidate, const VekMathTransformation& t, int mark,
                                   VekPatternNestingResult& grid) const {
  const VekMathBox box = UniteBoxes(candidate.GetBox(), grid.box);
  if (!IsBoxInsideBox(resolution_, tray_, box)) return false;
  ++grid.count;
  grid.box = box;
  grid.rotations.push_back(mark);
  grid.transformations.push_back(t);
  grid.polygonSet = Unite(grid.polygonSet, candidate);
  return true;
}

void VekPatternNesting::RepeatColumn(const VekPatternNestingResult& first, const VekPatternNestingResult& column,
                                     const VekNestingPolygonSet& n0, const VekMathVector& v, int fromTop,
                                     VekPatternNestingResult& grid) const {
  // n0 speaks of the first copy's reference point, while the search uses the column's. The united
  // column may begin at another point, so the polygon is moved by the difference.
  const VekMathVector d = ReferencePoint(column.polygonSet) - ReferencePoint(first.polygonSet);
  const VekNestingPolygonSet nc = Moved(RepeatPolygonSet(n0, column.count, v), Translation(d));
  VekNestingPolygonSet united;
  VekMathVector w;
  VekMathPoint centroid;
  VekMathBox united_box;
  if (!FindBestPlacement(column.polygonSet, column.polygonSet, nc, {fromTop, VekPlacementCriterion::kLowestFirst},
                         united, w, centroid, united_box)) {
    return;
  }
  grid.polygonSet = united;
  grid.box = united_box;
  grid.count = 2;
  grid.rotations.push_back(1);
  grid.transformations.push_back(Translation(w));
  // The count is also the next multiple of w: with two columns placed the third goes to 2w, and
  // ExtendGrid raises the count for the next try.
  while (ExtendGrid(Moved(column.polygonSet, Translation(static_cast<double>(grid.count) * w)),
                    Translation(static_cast<double>(grid.count) * w), 1, grid)) {
  }
}

// Lays columns of the first and the second orientation in turn. It finds w, which sets the turned
// column against the first, then w2, which sets the next first-orientation column against that
// pair, and repeats the pair by w2. If either search fails, the grid keeps the one or two columns
// it has.
void VekPatternNesting::AlternateColumns(const VekNestingPolygonSet& pattern, const VekPatternNestingResult& first,
                                         const VekPatternNestingResult& column, const VekMathVector& v,
                                         const SecondTurn& turn, int fromTop, VekPatternGrid kind,
                                         VekPatternNestingResult& grid) const {
  VekPatternNestingResult second;
  PlaceNextPattern(pattern, {turn.angle}, {fromTop, VekPlacementCriterion::kUnitedBoxKept}, second);
  VekPatternNestingResult turned_column;
  PlaceNextPattern(column.polygonSet, {turn.column_angle}, {fromTop, VekPlacementCriterion::kUnitedBoxKept},
                   turned_column);
  // A half turn keeps the boxes' sizes, so both fit where the first did; without them the grid is one column.
  if (second.count == 0 || turned_column.count == 0) return;
  // The polygon is computed for two single copies and then repeated along v, which covers the
  // whole columns without uniting them first.
  const VekNestingPolygonSet n12 = ComputePatternNoFitPolygon(first.polygonSet, second.polygonSet);
  const VekMathVector d = ReferencePoint(turned_column.polygonSet) - ReferencePoint(second.polygonSet);
  const VekNestingPolygonSet nc2 = Moved(RepeatPolygonSet(n12, column.count, v), Translation(d));
  VekNestingPolygonSet united;
  VekMathVector w;
  VekMathPoint centroid;
  VekMathBox united_box;
  if (!FindBestPlacement(column.polygonSet, turned_column.polygonSet, nc2,
                         {fromTop, VekPlacementCriterion::kSmallestUnitedBox}, united, w, centroid, united_box)) {
    return;
  }
  grid.polygonSet = united;
  grid.box = united_box;
  grid.count = 2;
  grid.rotations.push_back(2);
  // Combines the turned column's own turn and corner position with w, so that it applies to the
  // column as first built.
  const VekMathTransformation tb = Translation(w) * turned_column.transformations.front();
  grid.transformations.push_back(tb);
  // One copy of each orientation, at the distance the two columns have, stands for the pair. Its
  // no-fit polygon, repeated along v, keeps the third column clear of both.
  const VekNestingPolygonSet u2 = Unite(first.polygonSet, Moved(second.polygonSet, Translation(w)));
  const VekNestingPolygonSet nu = ComputePatternNoFitPolygon(u2, first.polygonSet);
  const VekMathVector d2 = ReferencePoint(column.polygonSet) - ReferencePoint(first.polygonSet);
  const VekNestingPolygonSet nc3 = Moved(RepeatPolygonSet(nu, column.count, v), Translation(d2));
  VekMathVector w2;
  if (!FindBestPlacement(grid.polygonSet, column.polygonSet, nc3,
                         {fromTop, kind == VekPatternGrid::kTurnedColumns ? VekPlacementCriterion::kLowestFirst
                                                                          : VekPlacementCriterion::kLeftmostFirst},
                         united, w2, centroid, united_box)) {
    return;
  }
  grid.polygonSet = united;
  grid.box = united_box;
  grid.count = 3;
  grid.rotations.push_back(1);
  grid.transformations.push_back(Translation(w2));
  for (bool more = true; more;) {
    // The whole pairs of columns placed so far.
    const int pairs = grid.count / 2;
    // With 3 columns placed there is one whole pair, so the turned column goes to w + w2. With 4
    // there are two, so the next plain column goes to 2 * w2, and the fifth is followed by a
    // turned one at w + 2 * w2.
    const auto h = static_cast<double>(pairs);
    if (grid.count % 2 == 0) {
      const VekMathTransformation t = Translation(h * w2);
      more = ExtendGrid(Moved(column.polygonSet, t), t, 1, grid);
    } else {
      const VekMathTransformation t = Translation(h * w2) * tb;
      // The set is already turned and needs the translation alone, while t carries the turn for
      // the stored transformation.
      more = ExtendGrid(Moved(turned_column.polygonSet, Translation(w + h * w2)), t, 2, grid);
    }
  }
}

VekPatternNestingResult VekPatternNesting::SpreadGrid(VekPatternNestingResult grid,
                                                      const VekPatternNestingResult& column, int fromTop) const {
  // Every instance: the column's copy moved by its column, the whole moved back down when it grew from the top.
  VekMathTransformation flip;
  if (fromTop) {
    const VekMathVector u = tray_.GetLow() - grid.box.GetLow();
    grid.polygonSet = Moved(grid.polygonSet, Translation(u));
    grid.box = grid.polygonSet.GetBox();
    flip = Translation(u);
  }
  VekPatternNestingResult placed;
  placed.box = grid.box;
  placed.polygonSet = std::move(grid.polygonSet);
  for (std::size_t j = 0; j < grid.transformations.size(); ++j) {
    for (const VekMathTransformation& k : column.transformations) {
      // Read from the right: the pattern goes to its place in the column, the column to its place
      // in the grid, and the grid down to the tray's corner. Four columns of five copies give 20
      // entries, column by column.
      placed.transformations.push_back(flip * grid.transformations[j] * k);
      // The copies take over the mark of their column, 1 or 2, and not a position in the angle
      // list as in PlaceSuccessiveCopies.
      placed.rotations.push_back(grid.rotations[j]);
    }
  }
  placed.count = static_cast<int>(placed.transformations.size());
  return placed;
}
