/*
 * Lays parts out on one level by whichever method suits them, and stacks such levels into layers.
 * The flat Run sends rectangles in a plain tray to pallet loading, rows and columns or box
 * packing, and other cases to box patterns and contour nesting; it keeps the result of largest
 * placed area and centres it. The layer Run calls the flat one again and again with the counts
 * still remaining, then lifts each layout to its height. Both depend on the remaining counts in
 * parts_, which the layer Run lowers as it goes.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/nesting_strategies.h>
#include <korvex/nesting/pallet_loading.h>
#include <vek/math/constants.h>

#include <cmath>
#include <limits>

namespace {

// Compares angles modulo a full turn: the remainder lies between -pi and pi, so an allowed 3pi/2
// matches -pi/2, their difference of 2pi leaving 0.
bool AllowsAngle(const VekNesting2DPart& part, double angle, double tolerance) {
  for (double allowed : part.GetAngles())
    if (std::abs(std::remainder(allowed - angle, 2 * VekPI)) < tolerance) return true;
  return false;
}

}  // namespace

std::vector<VekNestingPlacement> VekNesting2DStrategy::Run() {
  std::vector<VekNestingPlacement> best;
  double best_area = 0;
  // Only a strictly larger area replaces the best, so on a tie the method run first wins, and an
  // empty result never does.
  const auto compete = [&](std::vector<VekNestingPlacement> placements) {
    const double area = GetPlacedArea(placements);
    if (area > best_area) {
      best_area = area;
      best = std::move(placements);
    }
  };
  if (parts_.empty()) return best;
  const int instances = GetNbInstances();
  const double angle_tolerance = context_->GetAngleTolerance();
  // Box packing and pallet loading turn parts by 0 or a quarter turn, so they serve parts that allow both; a part that
  // allows no quarter turn is placed unturned.
  bool rectangles = tray_set_.IsEmpty(), quarter_turns = true;
  // One part that is no rectangle, or may not lie unturned, sends the whole set to the contour
  // methods. One part that forbids quarter turns forbids them for the whole set.
  for (const VekNesting2DPart& part : parts_) {
    rectangles = rectangles && part.GetBaseContour().IsRectangle() && AllowsAngle(part, 0, angle_tolerance);
    quarter_turns = quarter_turns && AllowsAngle(part, VekPI / 2, angle_tolerance);
  }
  if (rectangles) {
    if (parts_.size() == 1) {
      const VekNesting2DPart& part = parts_[0];
      const VekMathBox box = part.GetBaseContour().GetBox();
      std::vector<VekNestingPlacement> placements;
      if (quarter_turns) {
        VekPalletLoadingSolver solver(tray_box_, box, context_->GetTolerance());
        solver.SetWantedCount(part.GetRemainingCount());
        placements = solver.BuildPattern();
      } else {
        // Equal rectangles that keep their orientation fill best in rows and columns. Only the instances asked for
        // are laid out: a wide tray holds far more cells than can be counted, let alone stored.
        const double w = GetBoxXLength(box), h = GetBoxYLength(box);
        // Kept as doubles because a quotient beyond the range of int could not be converted.
        const double columns = std::floor(GetBoxXLength(tray_box_) / w),
                     rows = std::floor(GetBoxYLength(tray_box_) / h);
        const std::size_t wanted = static_cast<std::size_t>(std::max(part.GetRemainingCount(), 0));
        const VekMathPoint& low = tray_box_.GetLow();
        // Fills column by column. A 100 by 50 tray with 30 by 20 parts has 3 columns and 2 rows; 4
        // wanted copies fill the first two columns and leave the third empty.
        for (int i = 0; i < columns && placements.size() < wanted; ++i)
          for (int j = 0; j < rows && placements.size() < wanted; ++j)
            placements.emplace_back(
                0, 0.0,
                VekMathVector(low.x + i * w - box.GetLow().x, low.y + j * h - box.GetLow().y, low.z - box.GetLow().z));
      }
      if (static_cast<int>(placements.size()) > part.GetRemainingCount())
        placements.resize(std::max(part.GetRemainingCount(), 0));
      compete(std::move(placements));
    } else {
      VekNestingBoxStrategy boxes(*this);
      boxes.SetQuarterTurns(quarter_turns);
      compete(boxes.Run());
    }
  } else {
    if (tray_set_.IsEmpty()) compete(VekNestingBoxPatternStrategy(*this).Run());
    // The contour methods run only while some instance is unplaced, and best fit only in a tray
    // with its own contour that bottom-left did not fill completely.
    if (static_cast<int>(best.size()) < instances) {
      compete(VekNestingContourStrategy(*this, VekNestingContourStrategy::kBottomLeft).Run());
      if (static_cast<int>(best.size()) < instances && !tray_set_.IsEmpty())
        compete(VekNestingContourStrategy(*this, VekNestingContourStrategy::kBestFit).Run());
    }
  }
  Centre(best);
  return best;
}

// Moves the whole layout by one shift, so the parts keep their places relative to each other. In a
// plain tray the shift evens out the margins; in a contoured one it is looked up in the region
// from GetPlacedRegion.
void VekNesting2DStrategy::Centre(std::vector<VekNestingPlacement>& placements) const {
  if (placements.empty()) return;
  VekMathVector shift;
  if (tray_set_.IsEmpty()) {
    const VekMathBox layout = GetPlacedBox(placements);
    const VekMathPoint& low = tray_box_.GetLow();
    const VekMathPoint& high = tray_box_.GetHigh();
    // Half the difference between the far and near margins: a layout from 0 to 60 in a tray from 0
    // to 100 moves by ((100 - 60) - 0) * 0.5 = 20.
    shift = VekMathVector(((high.x - layout.GetHigh().x) - (layout.GetLow().x - low.x)) * 0.5,
                          ((high.y - layout.GetHigh().y) - (layout.GetLow().y - low.y)) * 0.5, 0);
  } else {
    const VekNestingPlacement& first = placements[0];
    const VekNesting2DPart& part = parts_[first.part];
    const int angle = part.FindAngle(first.transformation.GetMatrix(), context_->GetAngleTolerance());
    if (angle < 0) return;
    // Where the reference point of the first part now lies. The region is searched for the group
    // of polygons that has a vertex there.
    const VekMathPoint anchor = part.GetReferencePoint(angle) + first.transformation.GetVector();
    const VekNestingPolygonSet region = GetPlacedRegion(placements);
    const double tolerance = context_->GetLengthTolerance();
    const std::vector<VekNestingPolygonSetMember>& members = region.GetMembers();
    bool found = false;
    for (std::size_t begin = 0; begin < members.size() && !found;) {
      std::size_t end = begin + 1;
      while (end < members.size() && members[end].group == members[begin].group) ++end;
      bool near = false;
      for (std::size_t m = begin; m < end && !near; ++m)
        for (const VekMathPoint& point : members[m].polygon.GetPoints())
          if (std::hypot(point.x - anchor.x, point.y - anchor.y) < tolerance) near = true;
      const VekMathPoint centroid = members[begin].polygon.GetCentroid();
      // The centroid of a concave or holed region can fall outside it, and moving there would
      // leave the permitted positions, so it must lie in the region. If no group qualifies, the
      // layout stays where it is.
      if (near && members[begin].polygon.GetNbPoints() >= 3 && region.ContainsPoint(centroid, false)) {
        shift = VekMathVector(centroid.x - anchor.x, centroid.y - anchor.y, 0);
        found = true;
      }
      begin = end;
    }
    if (!found) return;
  }
  for (VekNestingPlacement& placement : placements) placement = VekNestingPlacement(placement, shift);
}

// Builds layers from the tray's floor upwards until no part fits, either in height or on the
// level. It uses up the counts in parts_ and flattens tray_box_, so the strategy is not fit for a
// second run.
std::vector<VekNestingPlacement> VekNestingLayerStrategy::Run() {
  std::vector<VekNestingPlacement> result;
  const double top = tray_box_.GetHigh().z;
  double level = tray_box_.GetLow().z;
  // The floor and top heights are read before this line, which flattens the tray; placements get
  // their height back as a shift.
  tray_box_ =
      VekMathBox(tray_box_.GetLow().x, tray_box_.GetHigh().x, tray_box_.GetLow().y, tray_box_.GetHigh().y, 0, 0);
  for (;;) {
    // The level only rises, so a part too tall here is too tall for later layers as well and its
    // count can be dropped for good.
    for (VekNesting2DPart& part : parts_)
      if (part.GetHeight() + level > top) part.SetRemainingCount(0);
    std::vector<VekNestingPlacement> layer = VekNesting2DStrategy(static_cast<const VekNestingStrategy&>(*this)).Run();
    if (layer.empty()) return result;
    double highest = 0, lowest = std::numeric_limits<double>::max();
    for (const VekNestingPlacement& placement : layer) {
      highest = std::max(highest, parts_[placement.part].GetHeight());
      lowest = std::min(lowest, parts_[placement.part].GetHeight());
    }
    // Flat parts stack without limit: they are laid once. The level then rises by at least the spacing or, with no
    // spacing either, the layer is not repeated, so the run ends.
    const double ratio = lowest > 0 ? highest / lowest : 1;
    const int sublevels = ratio >= 1 && ratio < std::numeric_limits<int>::max() ? static_cast<int>(ratio) : 1;
    // Copies of each part used by this layer, sublevels included. Together with kept, the number
    // of placements added, they describe what one repeat of the layer costs.
    std::vector<int> counters(parts_.size(), 0);
    int kept = 0;
    for (int s = 0; s < sublevels; ++s) {
      for (const VekNestingPlacement& placement : layer) {
        VekNesting2DPart& part = parts_[placement.part];
        const double h = part.GetHeight();
        // Short parts are stacked within the height of the tallest. With heights 30 and 10 and a
        // spacing of 2, the short part gets a second copy, as 2 + 20 is within 30, but no third,
        // as 4 + 30 is not.
        if (s * spacing_ + (s + 1) * h > highest || part.GetRemainingCount() == 0) continue;
        part.SetRemainingCount(part.GetRemainingCount() - 1);
        result.emplace_back(placement, VekMathVector(0, 0, (h + spacing_) * s + (level - part.GetLowZ())));
        ++counters[placement.part];
        ++kept;
      }
    }
    const double rise = highest + spacing_;
    level += rise;
    if (rise <= 0) return result;
    // Repeats the finished layer without a new search while height and counts allow. With a height
    // of 30, a spacing of 2 and a tray from 0 to 100, copies go in at 32 and 64; at 96 the height
    // is used up.
    while (top >= level + highest) {
      bool enough = true;
      for (std::size_t p = 0; p < parts_.size(); ++p)
        if (counters[p] > parts_[p].GetRemainingCount()) enough = false;
      if (!enough) break;
      // Points at the copy made last, not at the first one, so a shift by a single rise is right
      // each time.
      const std::size_t from = result.size() - kept;
      for (int k = 0; k < kept; ++k) result.emplace_back(result[from + k], VekMathVector(0, 0, rise));
      for (std::size_t p = 0; p < parts_.size(); ++p)
        parts_[p].SetRemainingCount(parts_[p].GetRemainingCount() - counters[p]);
      level += rise;
    }
  }
}
