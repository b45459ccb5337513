/*
 * Fills a tray with rows and columns of a small pattern, which is one part or two copies of it
 * fitted together; it serves jobs of one or two different parts. MakePairPatterns takes candidates
 * from no-fit polygons, GetPatternInfo measures each one's box and repeat steps and marks it
 * invalid when no steps work, and TilePattern lays out copies until the box is full or a part runs
 * out. For two parts, TileTwoPatterns gives the space left by one pattern to the other. Run keeps
 * the layout with the most instances, or for two parts the one with the larger placed area.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/nesting_strategies.h>
#include <korvex/nesting/polygon_set_operations.h>

#include <cmath>

namespace {

using Pattern = VekNestingBoxPatternStrategy::Pattern;
using Info = VekNestingBoxPatternStrategy::Info;

// Whether the point lies in the open region of the set: on a boundary is outside.
bool IsStrictlyInside(const VekNestingPolygonSet& set, const VekMathPoint& point) {
  const VekMathPoint2D p(point.x, point.y);
  int sum = 0;
  // Each polygon is tested by itself with the even-odd rule; the kinds of those that hold the
  // point are added up, and the sum decides.
  for (const VekNestingPolygonSetMember& member : set.GetMembers()) {
    const std::vector<VekMathPoint>& points = member.polygon.GetPoints();
    if (points.size() < 3) continue;
    bool inside = false;
    for (std::size_t i = 0, n = points.size(); i < n; ++i) {
      const VekMathPoint2D a(points[i].x, points[i].y), b(points[(i + 1) % n].x, points[(i + 1) % n].y);
      // Zero orientation puts the point on the edge's line, and the range tests put it between the
      // ends. A boundary point ends the whole test, even if another member holds it inside.
      if (VekPolyExactArithmetic::Orientation2D(a, b, p) == 0 && std::min(a.x, b.x) <= p.x &&
          p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y))
        return false;
      // Only an edge with exactly one end above the point counts. An outline passing through the
      // point's height at a vertex is therefore crossed once, and horizontal edges are not crossed
      // at all.
      if ((a.y > p.y) != (b.y > p.y)) {
        const int side = VekPolyExactArithmetic::Orientation2D(a, b, p);
        // Comparing the edge's direction with the side of the point counts the crossings on one
        // side of it only.
        if ((b.y > a.y) == (side > 0)) inside = !inside;
      }
    }
    if (inside) sum += member.kind;
  }
  return sum > 0;
}

}  // namespace

// The strict comparison keeps the lowest index among equal boxes, and index 0 when there is no
// other angle.
int VekNestingBoxPatternStrategy::FindSmallestBoxAngle(int part) const {
  const VekNesting2DPart& record = parts_[part];
  int best = 0;
  for (int i = 1; i < record.GetNbAngles(); ++i)
    if (GetBoxXYArea(record.GetContourBox(i)) < GetBoxXYArea(record.GetContourBox(best))) best = i;
  return best;
}

// The first pattern is the part alone, so there is a candidate even if no pair is good enough. The
// others add a second copy, at each available angle, placed at a vertex of the no-fit polygon,
// where the two touch.
std::vector<Pattern> VekNestingBoxPatternStrategy::MakePairPatterns(int part, int base_angle) const {
  const VekNesting2DPart& record = parts_[part];
  std::vector<Pattern> patterns{{{part, base_angle, VekMathVector()}}};
  const double area = record.GetContour(0).GetArea();
  const VekMathBox base_box = record.GetContourBox(base_angle);
  // A pair has to fill its box at least 5% better than the single part does. With area 60 in a box
  // of 100 the threshold is 0.63: a pair in a box of 180 reaches 0.67 and passes, one in a box of
  // 200 reaches 0.6 and does not.
  const double threshold = 1.05 * area / GetBoxXYArea(base_box);
  for (int j = 0; j < record.GetNbAngles(); ++j) {
    const VekMathPoint reference = record.GetReferencePoint(j);
    const VekMathBox box = record.GetContourBox(j);
    const auto density = [&](const VekMathPoint& position) {
      return 2 * area / GetBoxXYArea(UniteBoxes(base_box, TranslateBox(box, position - reference)));
    };
    for (const VekNestingPolygonSetMember& member : GetNoFitPolygon(part, base_angle, part, j).GetMembers()) {
      const std::vector<VekMathPoint>& points = member.polygon.GetPoints();
      const int m = static_cast<int>(points.size());
      if (m == 0) continue;
      double previous = density(points[m - 1]), current = density(points[0]);
      // Walks the closed outline with a window of three densities, in which `current` belongs to
      // points[k - 1]; k % m brings the last step back to the first point.
      for (int k = 1; k <= m; ++k) {
        const double next = density(points[k % m]);
        // Only local maxima along the outline are kept. Equal neighbours pass as well, so a flat
        // stretch can yield several patterns.
        if (current >= threshold && current >= previous && current >= next)
          patterns.push_back({{part, base_angle, VekMathVector()}, {part, j, points[k - 1] - reference}});
        previous = current;
        current = next;
      }
    }
  }
  return patterns;
}

// Whether a copy of the pattern moved by `step` overlaps it.
bool VekNestingBoxPatternStrategy::Overlaps(const Pattern& pattern, const VekMathVector& step) const {
  // Each instance is tested against the moved copy of every instance, its own included, so a pair
  // takes up to four tests.
  for (const Instance& a : pattern) {
    for (const Instance& b : pattern) {
      // The no-fit polygon is traced by b's reference point, a's contour standing where it was turned; in the
      // pattern a is moved by its offset and b's copy by its offset and the step.
      const VekMathPoint position = parts_[b.part].GetReferencePoint(b.angle_index) + b.offset + step - a.offset;
      if (IsStrictlyInside(GetNoFitPolygon(a.part, a.angle_index, b.part, b.angle_index), position)) return true;
    }
  }
  return false;
}

// Finds the pattern's box and the smallest steps to the right and upwards at which a copy clears
// the original, then checks these steps together as a lattice.
Info VekNestingBoxPatternStrategy::GetPatternInfo(const Pattern& pattern) const {
  const VekMathPoint r0 = parts_[pattern[0].part].GetReferencePoint(pattern[0].angle_index);
  VekNestingPolygonSet forbidden;
  VekMathBox box;
  for (const Instance& a : pattern) {
    for (const Instance& b : pattern) {
      VekNestingPolygonSet moved = GetNoFitPolygon(a.part, a.angle_index, b.part, b.angle_index);
      // Brings all the no-fit polygons into one frame, in which the point r0 + step stands for
      // moving the whole pattern by `step`. Their union is then every step at which some two
      // instances overlap.
      moved.Translate((r0 - parts_[b.part].GetReferencePoint(b.angle_index)) - b.offset + a.offset);
      forbidden = UnitePolygonSets(*context_, forbidden, moved);
    }
    // The contour's own box, in the plane: heights of the parts do not move them.
    box.AddInside(TranslateBox(parts_[a.part].GetContour(a.angle_index).GetBox(), a.offset));
  }
  const VekMathPoint& low = tray_box_.GetLow();
  const VekMathPoint& high = tray_box_.GetHigh();
  // Step zero now falls on the tray's low corner, so distances from that corner along the tray's
  // edges can be read as steps.
  forbidden.Translate(low - r0);
  VekNestingPolygonSet tray;
  tray.AddPolygon(VekNestingPolygonSetMember::kOuter, true, VekNestingPolygon(tray_box_));
  const VekNestingPolygonSet free = SubtractPolygonSets(*context_, tray, forbidden);
  // If no free vertex lies on an edge, the step stays at the tray's full length in that direction.
  double step_x = high.x, step_y = high.y;
  for (const VekNestingPolygonSetMember& member : free.GetMembers()) {
    for (const VekMathPoint& point : member.polygon.GetPoints()) {
      // The comparison is exact: only vertices on the tray's bottom edge give a step in x, and
      // only those on its left edge one in y.
      if (point.y == low.y && point.x < step_x) step_x = point.x;
      if (point.x == low.x && point.y < step_y) step_y = point.y;
    }
  }
  Info info{box.GetLow(), step_x - low.x, step_y - low.y, GetBoxXLength(box), GetBoxYLength(box), true};
  // Returns before the lattice test, which has no meaning for a pattern without area.
  if (box.IsEmpty() || GetBoxXYArea(box) <= 0) {
    info.valid = false;
    return info;
  }
  // The steps are free along the tray's edges only; a diagonal neighbour, or a copy further along a row, may still
  // overlap. Every lattice vector shorter than the pattern's box in both directions is tested (one of each pair
  // v, -v); a step is widened to the pattern's extent, which no copy in another row or column can overlap, or the
  // pattern is given up.
  const auto lattice_overlaps = [&] {
    // With width 10, step 4 and a height equal to its step, this gives 3 columns and 1 row. The
    // loops then test 3 vectors in row 0 and 7 in row 1. The limit is checked on doubles, before a
    // huge ratio could overflow the conversion to int.
    const double columns_needed = std::ceil(info.width / info.step_x),
                 rows_needed = std::ceil(info.height / info.step_y);
    // Steps far smaller than the pattern leave too many copies to test: they count as overlapping, so a step widens.
    if ((2 * columns_needed + 1) * (rows_needed + 1) > 65536) return true;
    const int columns = static_cast<int>(columns_needed), rows = static_cast<int>(rows_needed);
    // Row 0 starts at column 1, which leaves out the zero vector and the mirror images of its
    // steps; higher rows need both signs.
    for (int b = 0; b <= rows; ++b)
      for (int a = b == 0 ? 1 : -columns; a <= columns; ++a)
        if (Overlaps(pattern, VekMathVector(a * info.step_x, b * info.step_y, 0))) return true;
    return false;
  };
  const double tolerance = context_->GetLengthTolerance();
  // Has to come before the lattice test, which divides by both steps.
  if (info.step_x <= tolerance || info.step_y <= tolerance) info.valid = false;
  // Widens as little as possible: first the row step alone, then the column step too, and gives up
  // if copies still overlap.
  if (info.valid && lattice_overlaps()) {
    if (info.step_y < info.height) {
      info.step_y = info.height;
      if (lattice_overlaps()) {
        info.step_x = std::max(info.step_x, info.width);
        info.valid = !lattice_overlaps();
      }
    } else {
      info.step_x = std::max(info.step_x, info.width);
      info.valid = !lattice_overlaps();
    }
  }
  return info;
}

// Fills the box column by column from its low corner, each from the bottom up. Returns the last
// column and the last row reached in it; row -1 means that the column got nothing. `counters`
// carries the numbers already placed from one call to the next, so several calls on one tray share
// the remaining counts.
std::pair<int, int> VekNestingBoxPatternStrategy::TilePattern(const Pattern& pattern, const Info& info,
                                                              const VekMathBox& box,
                                                              std::vector<VekNestingPlacement>& placements,
                                                              std::vector<int>& counters) const {
  const double width = GetBoxXLength(box), height = GetBoxYLength(box);
  if (!info.valid || box.IsEmpty() || info.width > width || info.height > height) return {0, 0};
  // The first copy takes its full width and each further one a step: width 100, pattern 10 and
  // step 8 give nx = 11, so 12 columns, the last ending at 98.
  const int nx = static_cast<int>(std::floor((width - info.width) / info.step_x));
  const int ny = static_cast<int>(std::floor((height - info.height) / info.step_y));
  const VekMathVector e = box.GetLow() - info.low;
  for (int i = 0; i <= nx; ++i) {
    for (int j = 0; j <= ny; ++j) {
      for (std::size_t k = 0; k < pattern.size(); ++k) {
        const Instance& instance = pattern[k];
        // If a part runs out within a pair, the row is already partly used and counts as reached;
        // otherwise the last full row is the one below.
        if (counters[instance.part] >= parts_[instance.part].GetRemainingCount()) return {i, k > 0 ? j : j - 1};
        ++counters[instance.part];
        placements.emplace_back(instance.part, parts_[instance.part].GetAngle(instance.angle_index),
                                e + instance.offset + VekMathVector(i * info.step_x, j * info.step_y, 0));
      }
    }
  }
  return {nx, ny};
}

std::vector<VekNestingPlacement> VekNestingBoxPatternStrategy::TileTwoPatterns(const Pattern& first,
                                                                               const Info& first_info,
                                                                               const Pattern& second,
                                                                               const Info& second_info) const {
  std::vector<VekNestingPlacement> placements;
  std::vector<int> counters(parts_.size(), 0);
  auto [i, j] = TilePattern(first, first_info, tray_box_, placements, counters);
  const VekMathPoint& low = tray_box_.GetLow();
  const VekMathPoint& high = tray_box_.GetHigh();
  if (j >= 0) {
    // The last column may have stopped early. The second pattern gets the space above it, between
    // the right side of the column before and its own right side.
    const double x0 = i >= 1 ? (i - 1) * first_info.step_x + first_info.width + low.x : low.x;
    TilePattern(second, second_info,
                VekMathBox(x0, i * first_info.step_x + low.x + first_info.width,
                           j * first_info.step_y + low.y + first_info.height, high.y, low.z, high.z),
                placements, counters);
  } else {
    // The column got nothing, so the strip on the right starts after the one before it: an end at
    // i = 3 leaves i = 2.
    --i;
  }
  TilePattern(second, second_info,
              VekMathBox(i * first_info.step_x + low.x + first_info.width, high.x, low.y, high.y, low.z, high.z),
              placements, counters);
  return placements;
}

std::vector<VekNestingPlacement> VekNestingBoxPatternStrategy::RunOnePart() const {
  std::vector<VekNestingPlacement> best;
  for (const Pattern& pattern : MakePairPatterns(0, FindSmallestBoxAngle(0))) {
    StopIfDetached();
    std::vector<VekNestingPlacement> placements;
    std::vector<int> counters(parts_.size(), 0);
    TilePattern(pattern, GetPatternInfo(pattern), tray_box_, placements, counters);
    // On a tie the earlier pattern stays, so a pair has to place more instances than the part
    // alone.
    if (placements.size() > best.size()) best = std::move(placements);
  }
  return best;
}

std::vector<VekNestingPlacement> VekNestingBoxPatternStrategy::RunTwoParts() const {
  std::vector<Pattern> patterns[2];
  std::vector<Info> infos[2];
  for (int p = 0; p < 2; ++p) {
    patterns[p] = MakePairPatterns(p, FindSmallestBoxAngle(p));
    // The measurements do not depend on the partner, so they are made once per pattern and reused
    // for every combination.
    for (const Pattern& pattern : patterns[p]) infos[p].push_back(GetPatternInfo(pattern));
  }
  std::vector<VekNestingPlacement> best;
  double best_area = 0;
  const auto compete = [&](std::vector<VekNestingPlacement> placements) {
    const double area = GetPlacedArea(placements);
    // A gain of 0.1% or less does not replace the best: after 1000, an area of 1000.5 is ignored
    // and 1002 taken.
    if (area > 1.001 * best_area) {
      best_area = area;
      best = std::move(placements);
    }
  };
  for (std::size_t a = 0; a < patterns[0].size(); ++a) {
    for (std::size_t b = 0; b < patterns[1].size(); ++b) {
      StopIfDetached();
      compete(TileTwoPatterns(patterns[0][a], infos[0][a], patterns[1][b], infos[1][b]));
      // Both orders are tried, because the first pattern gets the whole tray and the second only
      // what remains.
      compete(TileTwoPatterns(patterns[1][b], infos[1][b], patterns[0][a], infos[0][a]));
    }
  }
  return best;
}

std::vector<VekNestingPlacement> VekNestingBoxPatternStrategy::Run() {
  if (parts_.size() == 1) return RunOnePart();
  if (parts_.size() == 2) return RunTwoParts();
  // Any other number of parts yields no placements.
  return {};
}
