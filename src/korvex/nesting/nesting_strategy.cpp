/*
 * Gives nesting strategies their common ground: where each turned part may stand in the tray,
 * which positions two parts exclude, how a layout is measured and reported, and how a run is
 * started as a job. Positions are those of a contour's reference point. Fit polygons are computed
 * on first request and kept in a cache, which copies of a strategy share. RunNestingStrategy hands
 * strategy and context to the job, which reports the placements once Run returns.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/nesting_job_launcher.h>
#include <korvex/nesting/nesting_strategy.h>
#include <korvex/nesting/no_fit_polygon.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/base/environment.h>

#include <map>
#include <tuple>

// Nothing here takes a lock, so strategies sharing one cache must not use it from several threads
// at once.
struct VekNestingPolygonCache {
  using Key = std::tuple<int, int, double, double>;

  std::vector<int> offsets;  // inclusive running totals of the parts' angles
  std::vector<VekNestingPolygonSet> inner_fit;
  // A std::map leaves its entries in place on insertion, so references from GetNoFitPolygon stay
  // good while others are added.
  std::map<Key, VekNestingPolygonSet> no_fit;

  // Parts with 2, 3 and 1 angles give the offsets 2, 5, 6; angle 2 of part 1 is then slot 2 + 2 =
  // 4.
  int Slot(int part, int angle_index) const { return (part == 0 ? 0 : offsets[part - 1]) + angle_index; }
};

// The context is kept as a plain pointer and has to outlive the strategy.
VekNestingStrategy::VekNestingStrategy(const VekNestingGeometryContext* context, const VekMathBox& tray_box,
                                       VekNestingPolygonSet tray_set, std::vector<VekNesting2DPart> parts)
    : context_(context),
      tray_box_(tray_box),
      tray_set_(std::move(tray_set)),
      parts_(std::move(parts)),
      cache_(std::make_shared<VekNestingPolygonCache>()) {
  int total = 0;
  for (const VekNesting2DPart& part : parts_) cache_->offsets.push_back(total += part.GetNbAngles());
  // Sized once for all parts and angles, so references to the slots stay valid.
  cache_->inner_fit.resize(total);
  // Tray and contours have to lie on one grid before any fit is computed, since cached fits are
  // not renewed.
  context_->SnapBoxToGrid(tray_box_);
  context_->SnapPolygonSetToGrid(tray_set_);
}

VekNestingStrategy::VekNestingStrategy(const VekNestingStrategy& other) = default;
VekNestingStrategy::VekNestingStrategy(VekNestingStrategy&& other) noexcept = default;
VekNestingStrategy& VekNestingStrategy::operator=(VekNestingStrategy&& other) noexcept = default;
VekNestingStrategy::~VekNestingStrategy() = default;

int VekNestingStrategy::GetNbInstances() const {
  int count = 0;
  for (const VekNesting2DPart& part : parts_) count += std::max(part.GetRemainingCount(), 0);
  return count;
}

void VekNestingStrategy::SetSolutionCallback(SolutionCallback callback) {
  solution_ = std::move(callback);
  has_solution_ = true;
}

// Does nothing if no callback was ever set, but throws if an empty one was. The monitor is told
// only after the callback has received the placements.
void VekNestingStrategy::ReportSolution(const std::vector<VekNestingPlacement>& placements) const {
  if (!has_solution_) return;
  if (!solution_) throw std::bad_function_call();
  solution_(parts_, placements);
  if (monitor_) monitor_->NotifySolution();
}

double VekNestingStrategy::GetPlacedArea(const std::vector<VekNestingPlacement>& placements) const {
  double area = 0;
  for (const VekNestingPlacement& placement : placements) area += parts_[placement.part].GetBaseContour().GetArea();
  return area;
}

// Starts from the base contour, not from a turned one, because the placement's transformation
// already contains the turn.
VekMathBox VekNestingStrategy::GetPlacedBox(const std::vector<VekNestingPlacement>& placements) const {
  VekMathBox box;
  for (const VekNestingPlacement& placement : placements)
    box.AddInside(VekNestingPolygonSet(VekNestingPolygonSet(parts_[placement.part].GetBaseContour()),
                                       context_->GetExactArithmetic(), placement.transformation)
                      .GetBox());
  return box;
}

// Gives the corners between which the reference point may move. In a tray of 10 x 8, a contour box
// from (-1, 0) to (3, 2) with its reference at (0, 0) allows x from 1 to 7 and y from 0 to 6. For
// a part too large, the upper limit falls below the lower.
std::array<VekMathPoint, 4> VekNestingStrategy::GetInnerFitRectangle(int part, int angle_index) const {
  const VekMathBox contour = parts_[part].GetContourBox(angle_index);
  const VekMathPoint reference = parts_[part].GetReferencePoint(angle_index);
  const VekMathPoint& low = tray_box_.GetLow();
  const VekMathPoint& high = tray_box_.GetHigh();
  const double dx = reference.x - contour.GetLow().x, dy = reference.y - contour.GetLow().y;
  const double w = contour.GetHigh().x - contour.GetLow().x, h = contour.GetHigh().y - contour.GetLow().y;
  const double x0 = low.x + dx, x1 = high.x - w + dx, y0 = low.y + dy, y1 = high.y - h + dy;
  return {VekMathPoint(x0, y0, 0), VekMathPoint(x1, y0, 0), VekMathPoint(x1, y1, 0), VekMathPoint(x0, y1, 0)};
}

const VekNestingPolygonSet& VekNestingStrategy::GetInnerFitPolygon(int part, int angle_index) const {
  VekNestingPolygonSet& slot = cache_->inner_fit[cache_->Slot(part, angle_index)];
  // An empty slot means either not computed yet or no place at all, so the second case is worked
  // out again on each request.
  if (!slot.IsEmpty()) return slot;
  // A contour without area has no place.
  if (parts_[part].GetContour(angle_index).GetArea() <= 0 || tray_box_.IsEmpty()) return slot;
  const std::array<VekMathPoint, 4> corners = GetInnerFitRectangle(part, angle_index);
  // A part larger than the tray fits nowhere; one as large fits along a line or at a point.
  if (corners[1].x < corners[0].x || corners[2].y < corners[1].y) return slot;
  std::vector<VekMathPoint> points(corners.begin(), corners.end());
  // A part as wide as the tray makes the corners coincide in pairs, leaving two points, a line.
  // With equal heights the last corner repeats the first, which std::unique can't see, hence the
  // check after it.
  points.erase(std::unique(points.begin(), points.end(),
                           [](const VekMathPoint& a, const VekMathPoint& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y)
    points.pop_back();
  slot = MakePolygonSetFromPoints(std::move(points));
  // The rectangle only respects the tray's box; a tray with a shape of its own narrows it further.
  if (!tray_set_.IsEmpty())
    slot = ComputeFeasibleRegion(*context_, slot, tray_set_, parts_[part].GetContour(angle_index));
  return slot;
}

const VekNestingPolygonSet& VekNestingStrategy::GetNoFitPolygon(int stationary, int stationary_angle, int orbiting,
                                                                int orbiting_angle) const {
  // The key holds the angles themselves, not their indices. Its order matters: swapping the
  // stationary and the orbiting part gives another entry.
  VekNestingPolygonSet& entry = cache_->no_fit[{stationary, orbiting, parts_[stationary].GetAngle(stationary_angle),
                                                parts_[orbiting].GetAngle(orbiting_angle)}];
  if (entry.IsEmpty())
    entry = ComputeNoFitPolygonSet(*context_, parts_[stationary].GetContour(stationary_angle),
                                   parts_[orbiting].GetContour(orbiting_angle), true);
  return entry;
}

// Finds where the first part's reference point may go when the whole layout moves as one and every
// part stays in the tray. The result is empty for no placements, for no common room, and for a
// placement whose angle isn't among its part's angles.
VekNestingPolygonSet VekNestingStrategy::GetPlacedRegion(const std::vector<VekNestingPlacement>& placements) const {
  VekNestingPolygonSet region;
  VekMathPoint first_reference;
  VekMathVector first_translation;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const VekNestingPlacement& placement = placements[i];
    const VekNesting2DPart& part = parts_[placement.part];
    const int angle = part.FindAngle(placement.transformation.GetMatrix(), context_->GetAngleTolerance());
    if (angle < 0) return {};
    const VekMathPoint reference = part.GetReferencePoint(angle);
    // The reference point of the part's contour at that angle stands at the placement's translation plus the
    // turned base reference; for a contour turned from the base, both are the same point.
    const VekMathVector translation = placement.transformation.GetVector();
    if (i == 0) {
      first_reference = reference;
      first_translation = translation;
      region = GetInnerFitPolygon(placement.part, angle);
      continue;
    }
    // Has to be a copy, as the shift below would otherwise move the cached polygon.
    VekNestingPolygonSet moved = GetInnerFitPolygon(placement.part, angle);
    // Brings this part's region into terms of the first part's reference point. If that stands at
    // (2, 1) and this one at (5, 1), the shift is (-3, 0), and an allowed x range of 4 to 9
    // becomes 1 to 6.
    moved.Translate((first_reference - reference) + (first_translation - translation));
    region = IntersectPolygonSets(*context_, region, moved);
  }
  return region;
}

std::unique_ptr<VekNesting2DStrategy> VekCreateNesting2DStrategy(const VekNestingGeometryContext* context,
                                                                 const VekMathBox& tray_box,
                                                                 VekNestingPolygonSet tray_set,
                                                                 std::vector<VekNesting2DPart> parts) {
  return std::make_unique<VekNesting2DStrategy>(context, tray_box, std::move(tray_set), std::move(parts));
}

namespace {

// Runs the strategy and hands over its placements; an interruption ends it quietly.
void RunAndReport(VekNestingStrategy& strategy) {
  std::vector<VekNestingPlacement> placements;
  try {
    placements = strategy.Run();
  } catch (const VekNestingInterruptException&) {
    return;
  }
  // Stands outside the try, so an exception from the callback is not mistaken here for an
  // interrupted run; it passes on to the launcher.
  if (strategy.HasSolutionCallback()) strategy.ReportSolution(placements);
}

}  // namespace

void RunNestingStrategy(std::unique_ptr<VekNestingStrategy> strategy, std::shared_ptr<VekNestingMonitor> monitor,
                        std::shared_ptr<const VekNestingGeometryContext> context) {
  // The run owns the strategy and the context that the strategy reads; the strategy goes first.
  struct StrategyRun {
    // Members are destroyed in reverse order, so the context has to be declared before the
    // strategy that points to it.
    std::shared_ptr<const VekNestingGeometryContext> context;
    std::unique_ptr<VekNestingStrategy> strategy;
  };
  // std::function needs a callable that can be copied, which a captured unique_ptr would prevent;
  // the shared pointer allows it.
  auto run = std::make_shared<StrategyRun>(StrategyRun{std::move(context), std::move(strategy)});
  VekRunNestingJob(std::move(monitor), [run = std::move(run)] { RunAndReport(*run->strategy); });
}
