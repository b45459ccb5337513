/*
 * Places parts one after another in a tray. For each part and angle it keeps a region of positions
 * the part's reference point may still take. Run fills these regions from the inner-fit polygons,
 * asks BottomLeft or BestFit for a candidate, and goes on with the regions UpdateRegions has cut
 * down for it. FillHoles then lays smaller parts in the placed part's holes by running nested
 * strategies of the same kind. The counts in placed_ tie these steps together: both Run and
 * FillHoles raise them, and Run empties the regions of used-up parts only after both have done so.
 */
#include <korvex/nesting/nesting_strategies.h>
#include <korvex/nesting/polygon_set_operations.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

// One chosen placement. The polygon and vertex indices point into the region of the slot for this
// part and angle, so they hold only while that region is unchanged. The regions in next are those
// left after the placement, and Run takes them over as its new state.
struct VekNestingContourStrategy::Candidate {
  int part = -1;
  int angle = 0;
  int polygon = 0;
  int vertex = 0;
  VekMathPoint position;
  Regions next;
};

// A nested strategy's layout of one hole of a part, in the part's own frame.
struct VekNestingContourStrategy::HoleLayout {
  // Kept after its run because its placed counts tell whether the layout can be used again, and
  // because a new run copies its tray and parts.
  std::unique_ptr<VekNestingContourStrategy> strategy;
  // Set even when no part could go into the hole, so an empty layout is remembered too and the
  // work is not repeated for the next copy.
  bool computed = false;
  std::vector<VekNestingPlacement> placements;
};

namespace {

// The region's point that comes first along the primary axis, ties within the tolerance going to the smaller
// coordinate on the other axis: by x then y (leftmost) or by y then x (lowest).
bool FirstVertex(const VekNestingPolygonSet& region, double tolerance, bool by_y, int& polygon, int& vertex) {
  const auto primary = [by_y](const VekMathPoint& p) { return by_y ? p.y : p.x; };
  const auto secondary = [by_y](const VekMathPoint& p) { return by_y ? p.x : p.y; };
  const VekMathPoint* best = nullptr;
  const std::vector<VekNestingPolygonSetMember>& members = region.GetMembers();
  for (int m = 0; m < static_cast<int>(members.size()); ++m) {
    const std::vector<VekMathPoint>& points = members[m].polygon.GetPoints();
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
      const VekMathPoint& point = points[i];
      // With a tolerance of 0.1 and the best point at (5, 3), going by x, (5.05, 1) wins as a tie
      // with a smaller y, (4.8, 9) wins outright, and (5.05, 4) loses.
      if (!best || primary(point) < primary(*best) - tolerance ||
          (primary(point) <= primary(*best) + tolerance && secondary(point) < secondary(*best))) {
        best = &point;
        polygon = m;
        vertex = i;
      }
    }
  }
  // An empty region gives false and leaves the two indices as the caller set them.
  return best != nullptr;
}

bool LeftmostVertex(const VekNestingPolygonSet& region, double tolerance, int& polygon, int& vertex) {
  return FirstVertex(region, tolerance, false, polygon, vertex);
}

bool LowestVertex(const VekNestingPolygonSet& region, double tolerance, int& polygon, int& vertex) {
  return FirstVertex(region, tolerance, true, polygon, vertex);
}

// The length of the set's bars and the number of its lone points: the positions where a part fits exactly.
std::pair<double, int> ExactFits(const VekNestingPolygonSet& set) {
  double length = 0;
  int points = 0;
  for (const VekNestingPolygonSetMember& member : set.GetMembers()) {
    const std::vector<VekMathPoint>& corners = member.polygon.GetPoints();
    if (corners.size() == 1) ++points;
    if (corners.size() == 2) length += (corners[1] - corners[0]).Norm();
  }
  return {length, points};
}

// Whether the forbidden region takes nothing from the feasible one: no area, and none of its bars and lone points,
// which a test of regions alone would not see.
bool TakesNothing(const VekNestingGeometryContext& context, const VekNestingPolygonSet& feasible,
                  const VekNestingPolygonSet& forbidden) {
  // The area test comes first, and only a region that passes it needs the finer look at members
  // with fewer than three points.
  if (!PolygonSetsAreDisjoint(context, feasible, forbidden)) return false;
  VekNestingPolygonSet fits;
  for (const VekNestingPolygonSetMember& member : feasible.GetMembers())
    if (member.polygon.GetNbPoints() < 3) fits.AddPolygon(VekNestingPolygonSetMember::kOuter, true, member.polygon);
  if (fits.IsEmpty()) return true;
  const auto [length, points] = ExactFits(fits);
  const auto [kept_length, kept_points] = ExactFits(SubtractPolygonSets(context, fits, forbidden));
  // Bars may shorten by the length tolerance in total, since subtraction can round their ends, but
  // no lone point may go. With bars of total length 10 and a tolerance of 0.01, 9.995 left still
  // passes and 9.9 does not.
  return kept_length >= length - context.GetLengthTolerance() && kept_points >= points;
}

const VekMathPoint& PointOf(const VekNestingPolygonSet& region, int polygon, int vertex) {
  return region.GetMembers()[polygon].polygon.GetPoints()[vertex];
}

}  // namespace

// Takes just the base part of the given strategy, so the placed counts start at zero even when
// another contour strategy is passed in.
VekNestingContourStrategy::VekNestingContourStrategy(const VekNestingStrategy& base, int mode)
    : VekNestingStrategy(base), mode_(mode), placed_(parts_.size(), 0) {
  int total = 0;
  // Running totals of the angle counts: parts with 2, 1 and 4 angles give 2, 3 and 7. The last
  // total is the number of slots.
  for (const VekNesting2DPart& part : parts_) offsets_.push_back(total += part.GetNbAngles());
}

// The moves and the destructor are defined here because hole_layouts_ holds HoleLayout objects,
// whose type is complete only in this file.
VekNestingContourStrategy::VekNestingContourStrategy(VekNestingContourStrategy&&) noexcept = default;
VekNestingContourStrategy& VekNestingContourStrategy::operator=(VekNestingContourStrategy&&) noexcept = default;
VekNestingContourStrategy::~VekNestingContourStrategy() = default;

// Flattens part and angle into one index. With 2, 1 and 4 angles, part 2 at angle 1 gets 3 + 1 =
// 4; part 0 has no total before it and starts at 0.
int VekNestingContourStrategy::Slot(int part, int angle_index) const {
  return (part == 0 ? 0 : offsets_[part - 1]) + angle_index;
}

// Computes the regions left once the part lies at the given translation, which is its position
// minus its reference point for that angle. The no-fit polygon is taken for the part unmoved, so
// it is shifted before it is subtracted. The output must not be the input, as it is cleared before
// the input is read.
void VekNestingContourStrategy::UpdateRegions(const Regions& regions, int part, int angle_index,
                                              const VekMathVector& translation, Regions& next) const {
  next.assign(regions.size(), VekNestingPolygonSet());
  for (int q = 0; q < static_cast<int>(parts_.size()); ++q) {
    for (int b = 0; b < parts_[q].GetNbAngles(); ++b) {
      const VekNestingPolygonSet& region = regions[Slot(q, b)];
      // An empty region can only stay empty, so the no-fit polygon of a used-up part is not asked
      // for.
      if (region.IsEmpty()) continue;
      VekNestingPolygonSet forbidden = GetNoFitPolygon(part, angle_index, q, b);
      forbidden.Translate(translation);
      next[Slot(q, b)] = SubtractPolygonSets(*context_, region, forbidden);
    }
  }
}

// Takes the largest part that still has a position and, among its angles, the one that puts its
// centroid furthest left, then lowest. It leaves candidate.next unfilled, which Run does
// afterwards.
bool VekNestingContourStrategy::BottomLeft(const Regions& regions, Candidate& candidate) const {
  const double tolerance = context_->GetLengthTolerance();
  std::vector<int> order(parts_.size());
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps parts of equal area in index order, so the choice between them does not
  // vary.
  std::ranges::stable_sort(
      order, [&](int a, int b) { return parts_[a].GetContour(0).GetArea() > parts_[b].GetContour(0).GetArea(); });
  for (int p : order) {
    if (placed_[p] >= parts_[p].GetRemainingCount()) continue;
    bool found = false;
    VekMathPoint kept;
    for (int a = 0; a < parts_[p].GetNbAngles(); ++a) {
      const VekNestingPolygonSet& region = regions[Slot(p, a)];
      int polygon = 0, vertex = 0;
      if (!LeftmostVertex(region, tolerance, polygon, vertex)) continue;
      const VekMathPoint& position = PointOf(region, polygon, vertex);
      // Where the part's centroid lands decides between its turns.
      const VekMathPoint compared = position + (parts_[p].GetContour(a).GetCentroid() - parts_[p].GetReferencePoint(a));
      // Reference points differ from angle to angle, so centroids are compared instead of
      // positions. With a tolerance of 0.1 and (10, 5) kept, (10.05, 4) replaces it as lower in
      // the same column and (9.5, 20) as further left, while (10.05, 4.95) does not.
      if (found && !((std::abs(compared.x - kept.x) <= tolerance && compared.y < kept.y - tolerance) ||
                     (std::abs(compared.x - kept.x) > tolerance && compared.x < kept.x)))
        continue;
      found = true;
      kept = compared;
      candidate.part = p;
      candidate.angle = a;
      candidate.polygon = polygon;
      candidate.vertex = vertex;
      candidate.position = position;
    }
    if (found) return true;
  }
  return false;
}

// Tries each available part and angle at its lowest and leftmost positions, computes the regions
// that would remain, and keeps the placement that costs the other parts least for its own size.
// Each trial subtracts a no-fit polygon from the non-empty regions, so this is much dearer than
// BottomLeft.
bool VekNestingContourStrategy::BestFit(const Regions& regions, Candidate& candidate) const {
  const double tolerance = context_->GetLengthTolerance();
  double largest = 0, total = 0;
  for (const VekNestingPolygonSet& region : regions) {
    const double area = region.GetArea();
    largest = std::max(largest, area);
    total += area;
  }
  double best1 = 0, best2 = 0;
  Regions next;
  for (int p = 0; p < static_cast<int>(parts_.size()); ++p) {
    if (placed_[p] >= parts_[p].GetRemainingCount()) continue;
    const double area = parts_[p].GetContour(0).GetArea();
    for (int a = 0; a < parts_[p].GetNbAngles(); ++a) {
      const VekNestingPolygonSet& region = regions[Slot(p, a)];
      int polygons[2] = {}, vertices[2] = {};
      if (!LowestVertex(region, tolerance, polygons[0], vertices[0])) continue;
      // The result needs no check: a lowest vertex was found, so the region has a leftmost one.
      LeftmostVertex(region, tolerance, polygons[1], vertices[1]);
      const VekMathPoint& lowest = PointOf(region, polygons[0], vertices[0]);
      const VekMathPoint& leftmost = PointOf(region, polygons[1], vertices[1]);
      // When both corners are the same point within the tolerance, one trial is enough and the
      // second update is saved.
      const bool distinct = std::max(std::abs(lowest.x - leftmost.x), std::abs(lowest.y - leftmost.y)) > tolerance;
      for (int c = 0; c < (distinct ? 2 : 1); ++c) {
        const VekMathPoint& position = PointOf(region, polygons[c], vertices[c]);
        UpdateRegions(regions, p, a, position - parts_[p].GetReferencePoint(a), next);
        double next_largest = 0, next_total = 0;
        for (const VekNestingPolygonSet& set : next) {
          next_largest = std::max(next_largest, set.GetArea());
          next_total += set.GetArea();
        }
        // Squared part area over the region area lost, first for the largest region, then for the
        // sum. A part of area 4 that cuts the largest region from 100 to 92 and the sum from 300
        // to 260 scores 16 / 8 = 2 and 16 / 40 = 0.4.
        const double s1 = area * area / (largest - next_largest), s2 = area * area / (total - next_total);
        // The margin of one thousandth keeps rounding from deciding. Against a best of 2, a first
        // score above 2.002 wins outright, while 1.999 counts as a tie and wins only if its second
        // score is clearly better.
        if (s1 > best1 * 1.001 || (s1 * 1.001 > best1 && s2 > best2 * 1.001)) {
          best1 = s1;
          best2 = s2;
          candidate.part = p;
          candidate.angle = a;
          candidate.polygon = polygons[c];
          candidate.vertex = vertices[c];
          candidate.position = position;
          // Copied, not moved, because the next trial writes into the same buffer.
          candidate.next = next;
        }
      }
    }
  }
  // Still zero when no candidate was taken; the candidate then has no regions to slide along.
  if (best1 == 0) return false;
  Slide(regions, candidate);
  return true;
}

// Moves the candidate along its region's boundary while the part there takes nothing from the other regions.
void VekNestingContourStrategy::Slide(const Regions& regions, Candidate& candidate) const {
  const VekNestingPolygonSet& region = regions[Slot(candidate.part, candidate.angle)];
  const std::vector<VekMathPoint>& points = region.GetMembers()[candidate.polygon].polygon.GetPoints();
  const int n = static_cast<int>(points.size());
  const VekMathPoint reference = parts_[candidate.part].GetReferencePoint(candidate.angle);
  // Tests a vertex against candidate.next, the regions already cut by the part at its first
  // position. A vertex that takes nothing from them leaves the other parts at least as much room
  // as before.
  const auto harmless = [&](int vertex) {
    for (int q = 0; q < static_cast<int>(parts_.size()); ++q) {
      for (int b = 0; b < parts_[q].GetNbAngles(); ++b) {
        const VekNestingPolygonSet& kept = candidate.next[Slot(q, b)];
        if (kept.IsEmpty()) continue;
        VekNestingPolygonSet forbidden = GetNoFitPolygon(candidate.part, candidate.angle, q, b);
        forbidden.Translate(points[vertex] - reference);
        if (!TakesNothing(*context_, kept, forbidden)) return false;
      }
    }
    return true;
  };
  int vertex = candidate.vertex;
  for (int step : {1, -1}) {
    // Walks vertex by vertex until one does harm or the walk is back at the start. Adding n keeps
    // the index from going negative: from vertex 0 of 5, a step back gives (0 - 1 + 5) % 5 = 4.
    // The backward walk is tried only if the forward one did not move.
    for (int k = (vertex + step + n) % n; k != candidate.vertex && harmless(k); k = (k + step + n) % n) vertex = k;
    if (vertex != candidate.vertex) break;
  }
  if (vertex == candidate.vertex) return;
  candidate.vertex = vertex;
  candidate.position = points[vertex];
  // Starts again from the regions before the placement, not from candidate.next, so that the room
  // taken at the first position is given back.
  UpdateRegions(regions, candidate.part, candidate.angle, candidate.position - reference, candidate.next);
}

// Returns no placements for an unknown mode. Otherwise each pass places at least one copy of a
// part that still has some left, so the loop ends when the counts or the regions run out.
std::vector<VekNestingPlacement> VekNestingContourStrategy::Run() {
  std::vector<VekNestingPlacement> placements;
  if (mode_ != kBottomLeft && mode_ != kBestFit) return placements;
  Regions regions(offsets_.empty() ? 0 : offsets_.back());
  // Parts with no copies left keep an empty region, which UpdateRegions and the searches pass
  // over.
  for (int p = 0; p < static_cast<int>(parts_.size()); ++p)
    for (int a = 0; a < parts_[p].GetNbAngles(); ++a)
      if (placed_[p] < parts_[p].GetRemainingCount()) regions[Slot(p, a)] = GetInnerFitPolygon(p, a);
  for (;;) {
    StopIfDetached();
    Candidate candidate;
    if (mode_ == kBottomLeft) {
      if (!BottomLeft(regions, candidate)) break;
      // Only the bottom-left search needs this; BestFit returns with candidate.next already
      // filled.
      UpdateRegions(regions, candidate.part, candidate.angle,
                    candidate.position - parts_[candidate.part].GetReferencePoint(candidate.angle), candidate.next);
    } else if (!BestFit(regions, candidate)) {
      break;
    }
    // Held apart from the list because FillHoles appends to the list, which may move its elements,
    // while it still reads this transformation.
    const VekNestingPlacement placement =
        parts_[candidate.part].PlaceAt(candidate.part, candidate.angle, candidate.position);
    placements.push_back(placement);
    ++placed_[candidate.part];
    FillHoles(candidate.part, candidate.angle, placement.transformation, placements);
    regions = std::move(candidate.next);
    // Must follow FillHoles, which may have used the last copies of other parts; their regions are
    // dropped here.
    for (int p = 0; p < static_cast<int>(parts_.size()); ++p)
      if (placed_[p] >= parts_[p].GetRemainingCount())
        for (int a = 0; a < parts_[p].GetNbAngles(); ++a) regions[Slot(p, a)] = VekNestingPolygonSet();
  }
  return placements;
}

// Adds the layouts of the placed part's holes to the list. A layout is computed for the first copy
// of the part and used again for later copies while enough parts remain.
void VekNestingContourStrategy::FillHoles(int part, int angle_index, const VekMathTransformation& placed,
                                          std::vector<VekNestingPlacement>& placements) {
  (void)angle_index;
  // Holes are those of the contour as given, which the placement moves: a layout in the part's own frame follows
  // the placement's turn once.
  const std::vector<VekNestingPolygonSetMember>& members = parts_[part].GetBaseContour().GetMembers();
  int hole = -1;
  for (const VekNestingPolygonSetMember& member : members) {
    if (member.kind == VekNestingPolygonSetMember::kOuter) continue;
    ++hole;
    HoleLayout& layout = hole_layouts_[{part, hole}];
    if (layout.computed && layout.strategy) {
      const std::vector<int>& used = layout.strategy->GetPlacedCounts();
      bool valid = true;
      // The stored layout can be repeated only if the counts still cover it: with 7 copies placed,
      // 2 in the layout and 8 wanted, 9 exceeds 8 and the hole is laid out anew.
      for (std::size_t i = 0; i < parts_.size(); ++i)
        if (placed_[i] + used[i] > parts_[i].GetRemainingCount()) valid = false;
      if (!valid) {
        auto strategy = std::make_unique<VekNestingContourStrategy>(
            static_cast<const VekNestingStrategy&>(*layout.strategy), mode_);
        // A count of zero stays zero, which keeps out parts found too large for this hole. The
        // others get what is left now.
        for (std::size_t i = 0; i < parts_.size(); ++i)
          if (strategy->parts_[i].GetRemainingCount() != 0)
            strategy->parts_[i].SetRemainingCount(std::max(parts_[i].GetRemainingCount() - placed_[i], 0));
        layout.placements = strategy->Run();
        layout.strategy = std::move(strategy);
      }
    } else if (!layout.computed) {
      const VekMathBox box = member.polygon.GetBox();
      VekNestingPolygonSet tray;
      tray.AddPolygon(VekNestingPolygonSetMember::kOuter, true, VekNestingPolygon(box));
      tray.AddPolygon(VekNestingPolygonSetMember::kHole, false, member.polygon);
      const double hole_area = member.polygon.GetArea();
      std::vector<VekNesting2DPart> parts = parts_;
      bool any = false;
      // The part around the hole has a larger outer area than the hole, so it gets a count of zero
      // inside. Each level of nesting thus has fewer parts to use, and the recursion ends.
      for (std::size_t i = 0; i < parts.size(); ++i) {
        // A part as large as the hole still fits it exactly when it has its shape.
        const int count = parts_[i].GetBaseContour().GetOuterArea() > hole_area
                              ? 0
                              : std::max(parts_[i].GetRemainingCount() - placed_[i], 0);
        parts[i].SetRemainingCount(count);
        any = any || count > 0;
      }
      VekNesting2DStrategy base(context_, box, std::move(tray), std::move(parts));
      base.SetMonitor(monitor_);  // a detached run stops inside holes too; nested runs report nothing
      layout.strategy = std::make_unique<VekNestingContourStrategy>(base, mode_);
      if (any) layout.placements = layout.strategy->Run();
      layout.computed = true;
    }
    // The layout already includes what the nested run put into holes of its own parts, so one pass
    // is enough. Counting the copies in placed_ makes Run see them as used.
    for (const VekNestingPlacement& inner : layout.placements) {
      placements.emplace_back(inner.part, placed * inner.transformation);
      ++placed_[inner.part];
    }
  }
}
