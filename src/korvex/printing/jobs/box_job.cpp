/*
 * Greedy packing of axis-aligned boxes, in a frame where the tray and each part have their low
 * corner at the origin. The constructor sets up that frame, the turns, the walls as solid boxes
 * and the first anchors. `Run` then fits candidates to the anchors, scores those that overlap
 * nothing and records the best with the offsets undone. A placed box must enter `placed_` before
 * `UpdateAnchors`, which recounts octants from that list. Counts and lists are used up on the way,
 * so a second `Run` goes on from where the first ended.
 */
#include "printing/jobs/box_job.h"

#include <vek/math/exact_arithmetic.h>

#include <algorithm>
#include <cmath>

namespace {

// Bit k of a corner code set: the box extends towards negative coordinates on axis k.
double Sign(int code, int axis) { return (code >> axis) & 1 ? -1.0 : 1.0; }

double Coordinate(const VekMathPoint& point, int axis) { return axis == 0 ? point.x : axis == 1 ? point.y : point.z; }

// Later steps compare coordinates with == and use them as map keys, so the boxes are rounded to
// one grid before any packing.
VekMathBox SnapBoxToGrid(const VekPolyExactArithmetic& grid, const VekMathBox& box) {
  return {grid.Grid(box.GetLow()), grid.Grid(box.GetHigh())};
}

// Two opposite corners are enough, as the motions here turn by right angles. A turn can swap low
// and high on an axis, so this relies on the box constructor to sort them.
VekMathBox ImageBox(const VekMathTransformation& motion, const VekMathBox& box) {
  return {motion * box.GetLow(), motion * box.GetHigh()};
}

// Touching is not overlapping.
bool Overlap(const VekMathBox& a, const VekMathBox& b) {
  for (int axis = 0; axis < 3; ++axis) {
    if (Coordinate(a.GetHigh(), axis) <= Coordinate(b.GetLow(), axis) ||
        Coordinate(b.GetHigh(), axis) <= Coordinate(a.GetLow(), axis)) {
      return false;
    }
  }
  return true;
}

// For two ranges that meet, the length they share: [0, 4] and [3, 9] sort to 0, 3, 4, 9 and give
// 1; ranges that just touch give 0. For ranges apart it would give the gap between them, so
// callers check for intersection first.
double MiddleGap(double a_low, double b_low, double a_high, double b_high) {
  std::array<double, 4> values{a_low, b_low, a_high, b_high};
  std::sort(values.begin(), values.end());
  return values[2] - values[1];
}

}  // namespace

VekNesting3DBoxJob::VekNesting3DBoxJob(std::vector<VekNesting3DPart> parts, const VekMathBox& tray)
    : parts_(std::move(parts)) {
  const VekMathVector size = tray.GetSize();
  VekPolyExactArithmetic grid(VekPolyExactArithmetic::Mode::kGrid);
  grid.SetMaxCoord(static_cast<float>(std::max({size.x, size.y, size.z, 1.0})));
  tray_offset_ = VekMathPoint() - tray.GetLow();
  tray_ = SnapBoxToGrid(grid, {tray.GetLow() + tray_offset_, tray.GetHigh() + tray_offset_});
  for (VekNesting3DPart& part : parts_) {
    const VekMathVector offset = VekMathPoint() - part.box.GetLow();
    part_offsets_.push_back(offset);
    part_boxes_.push_back(
        part.box.IsEmpty() ? part.box : SnapBoxToGrid(grid, {part.box.GetLow() + offset, part.box.GetHigh() + offset}));
    // A part that cannot be placed keeps its entries with a count of 0, so that one index serves
    // `parts_`, `part_offsets_` and `part_boxes_`.
    if (part.box.IsEmpty() || !tray_.IsContaining(part_boxes_.back())) part.count = 0;
  }
  const VekMath3x3Matrix r1(1, 0, 0, 0, 0, 1, 0, -1, 0);
  const VekMath3x3Matrix r2(0, 0, 1, 0, 1, 0, -1, 0, 0);
  const VekMath3x3Matrix r3(0, -1, 0, 1, 0, 0, 0, 0, 1);
  // The six ways to assign a box's sides to the axes. The identity must stay first, as parts
  // without free orientation try only index 0.
  rotations_ = {VekMathTransformation(),       VekMathTransformation(r1, {}),      VekMathTransformation(r2, {}),
                VekMathTransformation(r3, {}), VekMathTransformation(r2 * r3, {}), VekMathTransformation(r1 * r3, {})};

  const VekMathPoint& low = tray_.GetLow();
  const VekMathPoint& high = tray_.GetHigh();
  anchors_[{low.x, low.y, low.z}] = 0;
  anchors_[{high.x, low.y, low.z}] = 1;
  anchors_[{low.x, high.y, low.z}] = 2;
  anchors_[{high.x, high.y, low.z}] = 3;
  // The walls are 1 thick and overhang so that, without overlapping, they fill seven octants at
  // each tray corner: four from the x wall, two from the y wall, one from the floor or ceiling.
  // Without the overhang the count would fall short of 7 and the corner would be dropped as an
  // anchor.
  placed_ = {{low.x, high.x, low.y, high.y, low.z - 1, low.z},
             {low.x, high.x, low.y, high.y, high.z, high.z + 1},
             {low.x, high.x, low.y - 1, low.y, low.z - 1, high.z + 1},
             {low.x, high.x, high.y, high.y + 1, low.z - 1, high.z + 1},
             {low.x - 1, low.x, low.y - 1, high.y + 1, low.z - 1, high.z + 1},
             {high.x, high.x + 1, low.y - 1, high.y + 1, low.z - 1, high.z + 1}};
}

bool VekNesting3DBoxJob::OverlapsPlaced(const VekMathBox& box) const {
  return std::any_of(placed_.begin(), placed_.end(), [&](const VekMathBox& placed) { return Overlap(box, placed); });
}

VekNestingPlacements VekNesting3DBoxJob::Run() {
  VekNestingPlacements result;
  int total = 0;
  for (const VekNesting3DPart& part : parts_) total += std::max(part.count, 0);
  while (!IsDetached()) {
    double best_score = 0;
    int best_part = -1;
    VekMathTransformation best_motion;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      if (parts_[i].count <= 0) continue;
      const int turns = parts_[i].free_orientation ? 6 : 1;
      for (const auto& [key, code] : anchors_) {
        const VekMathPoint anchor(std::get<0>(key), std::get<1>(key), std::get<2>(key));
        for (int r = 0; r < turns; ++r) {
          VekMathBox box = ImageBox(rotations_[r], part_boxes_[i]);
          const VekMathVector t1 = VekMathPoint() - box.GetLow();
          box = {box.GetLow() + t1, box.GetHigh() + t1};
          // The corner to put on the anchor is the one the box extends away from. With code 1 and
          // an anchor at x = 10, a box 3 wide gets its high x there and spans 7 to 10.
          const VekMathPoint reference(Sign(code, 0) > 0 ? box.GetLow().x : box.GetHigh().x,
                                       Sign(code, 1) > 0 ? box.GetLow().y : box.GetHigh().y,
                                       Sign(code, 2) > 0 ? box.GetLow().z : box.GetHigh().z);
          const VekMathVector t2 = anchor - reference;
          box = {box.GetLow() + t2, box.GetHigh() + t2};
          if (OverlapsPlaced(box)) continue;
          const double score = ScorePlacement(box, anchor, code);
          // Strictly greater, so on a tie the earlier part, anchor and turn win.
          if (score > best_score) {
            best_score = score;
            best_part = static_cast<int>(i);
            best_motion = VekMathTransformation::Translation(t1 + t2) * rotations_[r];
          }
        }
      }
    }
    if (best_part < 0) break;
    const VekMathBox placed = ImageBox(best_motion, part_boxes_[best_part]);
    // Read from right to left: the part goes to the origin, takes its place in the packing, then
    // moves back to the tray's given position.
    result.push_back({best_part, VekMathTransformation::Translation(-tray_offset_) * best_motion *
                                     VekMathTransformation::Translation(part_offsets_[best_part])});
    ReportSolution(parts_, result);
    ReportProgress(static_cast<double>(result.size() - 1) / total * 100.0);
    placed_.push_back(placed);
    --parts_[best_part].count;
    UpdateAnchors(placed);
  }
  ReportProgress(100.0);
  return result;
}

double VekNesting3DBoxJob::ScorePlacement(const VekMathBox& box, const VekMathPoint& anchor, int code) const {
  const VekMathVector d = box.GetSize();
  const double half_surface = d.x * d.y + d.y * d.z + d.x * d.z;
  int contacts = 0;
  double contact_sum = 0;
  for (const VekMathBox& placed : placed_) {
    if (!box.IsIntersecting(placed)) continue;
    const double ox = MiddleGap(box.GetLow().x, placed.GetLow().x, box.GetHigh().x, placed.GetHigh().x);
    const double oy = MiddleGap(box.GetLow().y, placed.GetLow().y, box.GetHigh().y, placed.GetHigh().y);
    const double oz = MiddleGap(box.GetLow().z, placed.GetLow().z, box.GetHigh().z, placed.GetHigh().z);
    // The box overlaps nothing, so at least one extent is 0 and the sum is the shared face area: 4
    // by 5 on the floor gives 20. Contact along an edge or at a point gives 0 and is not counted.
    const double f = ox * oy + oy * oz + ox * oz;
    if (f != 0) ++contacts;
    contact_sum += f;
  }
  VekMathPoint far;
  for (int axis = 0; axis < 3; ++axis) {
    const double value = Sign(code, axis) > 0 ? Coordinate(tray_.GetHigh(), axis) : Coordinate(tray_.GetLow(), axis);
    (axis == 0 ? far.x : axis == 1 ? far.y : far.z) = value;
  }
  const VekMathBox free(anchor, far);
  double nearest = -1;
  for (const VekMathBox& placed : placed_) {
    // Only what lies ahead of the anchor counts, and boxes already touched are left to the contact
    // terms.
    if (!placed.IsIntersecting(free) || placed.IsIntersecting(box)) continue;
    const VekMathVector gap = box.GetCenter() - placed.GetCenter();
    const VekMathVector widths = box.GetSize() + placed.GetSize();
    const double distance = std::max(0.0, std::abs(gap.x) - widths.x / 2) +
                            std::max(0.0, std::abs(gap.y) - widths.y / 2) +
                            std::max(0.0, std::abs(gap.z) - widths.z / 2);
    if (nearest < 0 || distance < nearest) nearest = distance;
  }
  const double proximity = nearest < 0 ? 10.0 : 10.0 * std::exp(-nearest / std::cbrt(free.Volume()));
  // One more contact outweighs everything else: the touched share of the surface is at most 1 and
  // the proximity at most 10.
  return 100.0 * contacts + contact_sum / (2 * half_surface) + proximity;
}

int VekNesting3DBoxJob::CountOccupiedOctants(const VekMathPoint& point, std::array<int, 8>& counts) const {
  counts.fill(0);
  for (const VekMathBox& placed : placed_) {
    if (!placed.IsContaining(point)) continue;
    // Per axis: the octant bit is fixed where the point lies on a limit, free where it lies strictly inside.
    int fixed_bits = 0;
    int free_axes = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const double value = Coordinate(point, axis);
      const double low = Coordinate(placed.GetLow(), axis);
      const double high = Coordinate(placed.GetHigh(), axis);
      // A box that ends at the point lies on its negative side, hence the set bit. At the tray's
      // low corner the low x wall sets bit 0 and is free on y and z, so it counts in octants 1, 3,
      // 5 and 7.
      if (value == high) {
        fixed_bits |= 1 << axis;
      } else if (value != low) {
        free_axes |= 1 << axis;
      }
    }
    // A point strictly inside a box on all axes cannot occur: placed boxes do not overlap the anchors' octants.
    for (int octant = 0; octant < 8; ++octant) {
      if ((octant & ~free_axes) == fixed_bits) ++counts[octant];
    }
  }
  int total = 0;
  for (const int count : counts) total += count;
  return total;
}

void VekNesting3DBoxJob::UpdateAnchors(const VekMathBox& placed_box) {
  std::array<int, 8> counts{};
  for (auto it = anchors_.begin(); it != anchors_.end();) {
    const auto& [x, y, z] = it->first;
    // The new box fills the free octant of the anchor it was put on, which raises that count to 8
    // and removes it.
    it = CountOccupiedOctants({x, y, z}, counts) != 7 ? anchors_.erase(it) : std::next(it);
  }
  for (const VekMathBox& placed : std::vector<VekMathBox>(placed_)) {
    if (!placed.IsIntersecting(placed_box)) continue;
    const std::array<VekMathPoint, 8> corners = placed.GetCorners();
    for (const VekMathPoint& corner : corners) {
      if (CountOccupiedOctants(corner, counts) != 7) continue;
      // As placed boxes do not overlap, a total of 7 means seven octants filled once and one
      // empty, whose index is the anchor's code.
      const int free_octant = static_cast<int>(std::find(counts.begin(), counts.end(), 0) - counts.begin());
      anchors_.emplace(Anchor{corner.x, corner.y, corner.z}, free_octant);
    }
  }
}
