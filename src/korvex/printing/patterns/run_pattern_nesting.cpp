#include "nesting/level_flags.h"
#include "printing/contours/part_contours.h"
#include "printing/patterns/pattern_nesting.h"
#include "printing/print_setup_runs.h"

#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/orbit_no_fit_polygon.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/math/exact_arithmetic.h>

#include <algorithm>
#include <cmath>

namespace {

// The most copies that one pattern run places, or that one pattern holds.
constexpr int kMaxPatternCopies = 10000;

double PolygonArea(const std::vector<VekMathPoint>& points) {
  double area = 0;
  for (std::size_t i = 0, n = points.size(); i < n; ++i) {
    area += points[i].x * points[(i + 1) % n].y - points[i].y * points[(i + 1) % n].x;
  }
  return std::abs(area) / 2;
}

// 0 first, then the turns that the part's constraint lists.
std::vector<double> GetPartRotationAngles(const VekPrintSetupPart& part) {
  VekMath3x3Matrix initial;
  std::vector<double> listed;
  bool mirror = false;
  part.constraint.GetRotationList(initial, listed, mirror);
  std::vector<double> angles{0};
  angles.insert(angles.end(), listed.begin(), listed.end());
  return angles;
}

}  // namespace

VekPrintSetupRunCode VekPrintSetupRuns::RunPatternNesting() {
  // Every run starts from nothing: its results are not added to an earlier run's.
  results_.Clear();
  const double resolution = factory_ ? factory_->GetResolution() : 0;
  const VekTolerance tolerance = factory_ ? factory_->GetTolerance() : VekGetDefaultTolerance();
  auto context = std::make_shared<const VekNestingGeometryContext>(
      VekPolyExactArithmetic(VekPolyExactArithmetic::Mode::kRawDoubles), configuration_, tolerance);
  geometry_context_ = context;
  results_.placed_area = 0;
  results_.area_density = true;
  if (!factory_ || definition_.tray_box.IsEmpty()) return VekPrintSetupRunCode::kNothingRun;
  if (definition_.parts.empty()) {
    VekThrow<VekTopOpInError>("TopOpInNestingPartGeometry",
                              "pattern nesting places copies of a first part: there is none");
  }
  const VekPrintSetupPart& part = definition_.parts.front();
  const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry);
  if (!bodies) {
    VekThrow<VekTopOpInError>("TopOpInNestingPartGeometry",
                              "pattern nesting places copies of part 0, which must be given as exact bodies");
  }
  const std::vector<double> angles = GetPartRotationAngles(part);
  const VekPartContours contours(*factory_, configuration_, *context, definition_.sag);
  const std::vector<const VekBody*> part_bodies(bodies->begin(), bodies->end());
  const VekNestingPolygonSet contour =
      contours.ComputePartContour(part_bodies, definition_.distance_between_parts, definition_.fill_holes);
  if (contour.IsEmpty()) {
    VekThrow<VekTopOpIntError>("TopOpIntNestingFootprint", "the footprint of part 0 on the tray could not be made");
  }
  const VekMathVector tray = definition_.tray_box.GetSize();
  // The work grows with the copies placed: a tray that would hold too many of them is refused before any is placed.
  const double capacity = std::ceil(tray.x * tray.y / contour.GetArea());
  if (!(capacity <= kMaxPatternCopies) || definition_.nb_part_in_pattern > kMaxPatternCopies) {
    VekThrow<VekTopOpInError>(
        "TopOpInNestingInstanceCount",
        VekText("the tray holds about ", capacity, " copies of part 0, in patterns of ", definition_.nb_part_in_pattern,
                "; pattern nesting places at most ", kMaxPatternCopies, " copies"));
  }
  // The tray is too small when the contour fits it strictly in none of the listed turns: a long part may fit turned.
  const auto fits = [&](double angle) {
    const VekMathVector size =
        (angle == 0 ? contour : VekNestingPolygonSet(VekNestingPolygonSet(contour), *context, MakeZRotation(angle)))
            .GetBox()
            .GetSize();
    return size.x < tray.x && size.y < tray.y;
  };
  if (std::ranges::none_of(angles, fits)) return VekPrintSetupRunCode::kTrayTooSmall;

  VekPatternNesting nesting(*context, configuration_, definition_.tray_box, resolution, factory_);
  const int in_pattern = std::max(definition_.nb_part_in_pattern, 1);
  double shift = definition_.distance_between_parts;
  int copies = in_pattern;  // the copies in the pattern that is placed
  VekNestingPolygonSet pattern = contour;
  if (in_pattern > 1) {
    VekPatternNestingResult built;
    if (VekPatternNesting::IsRegularRotationList(angles)) {
      nesting.PlaceSuccessiveCopies(contour, angles, in_pattern, VekPlacementCriterion::kSmallestUnitedBox, built);
      results_.transformations_within_pattern = built.transformations;
      if (built.count < in_pattern && VekNestingLevelFlags::Of(configuration_).refuses_short_patterns) {
        return VekPrintSetupRunCode::kTrayTooSmall;
      }
      // Older levels place a pattern short of copies as it is: only its copies count as placed.
      copies = built.count;
    } else {
      built = BuildIrregularPattern(contour, angles, in_pattern);
      results_.transformations_within_pattern = built.transformations;
      if (built.count < in_pattern) return VekPrintSetupRunCode::kTrayTooSmall;
      // The pair outlines hold the spacing already: the pattern is not shifted.
      shift = 0;
    }
    pattern = std::move(built.polygonSet);
    if (pattern.IsEmpty()) return VekPrintSetupRunCode::kTrayTooSmall;
  }
  const double pattern_area = pattern.GetArea();
  if (!(pattern_area > 0)) return VekPrintSetupRunCode::kTrayTooSmall;
  const int estimate = static_cast<int>(std::ceil(tray.x * tray.y / pattern_area));

  VekPatternNestingResult placed;
  if (definition_.nesting_optimization_target == VekNestingTarget::kMaximizeNbPart) {
    nesting.PlaceSuccessiveCopies(pattern, angles, estimate, definition_.placement_criterion, placed);
  } else {
    placed = nesting.FillTrayWithRegularPatterns(pattern, angles, definition_.nesting_criterion);
  }
  results_.nb_placed_parts = placed.count * copies;
  results_.filled_box = placed.box;
  const VekMathTransformation half_shift = VekMathTransformation::Translation({-shift / 2, -shift / 2, 0});
  // Every copy placed is an instance on the tray; a pattern of one copy places it by the pattern's transformation.
  VekPrintSetupInstance copy;
  copy.status = VekTrayStatus::kPlaced;
  results_.instances.assign(static_cast<std::size_t>(results_.nb_placed_parts), copy);
  results_.has_statuses = true;
  results_.has_transformations = in_pattern == 1;
  for (std::size_t k = 0; k < placed.transformations.size(); ++k) {
    const VekMathTransformation t = half_shift * placed.transformations[k];
    if (in_pattern > 1) {
      results_.pattern_transformations.push_back(t);
    } else {
      results_.instances[k].transformation = t;
    }
  }
  // The part's own footprint, without the spacing: the density is that of the placed footprints, and the copies
  // must lie on the tray and keep the spacing between them.
  const VekNestingPolygonSet footprint = definition_.distance_between_parts == 0 && definition_.fill_holes
                                             ? contour
                                             : contours.ComputePartContour(part_bodies, 0, true);
  solution_.Checked([&] { solution_.CheckPatternSolution(footprint, copies); });
  results_.placed_area = results_.nb_placed_parts * footprint.GetArea();

  const double tray_area = tray.x * tray.y;
  const double filled_box_area =
      results_.filled_box.IsEmpty() ? 0 : results_.filled_box.GetSize().x * results_.filled_box.GetSize().y;
  const double nested_area = results_.nb_placed_parts * contour.GetArea();
  const double filled_area =
      placed.polygonSet.IsEmpty() ? 0 : PolygonArea(placed.polygonSet.GetMembers().front().polygon.GetPoints());
  VekNoxOutput::GetOut() << "NbNested = " << results_.nb_placed_parts << "TrayArea = " << tray_area
                         << " FilledBoxArea = " << filled_box_area << " NestedPartArea = " << nested_area
                         << " FilledPolygonArea = " << filled_area
                         << " FilledBoxRation = " << filled_box_area * 100 / tray_area << "%"
                         << "NestedPartAreaRation =" << nested_area * 100 / tray_area << "%"
                         << "FilledAreaRation =" << filled_area * 100 / tray_area << "%"
                         << "\n";
  return VekPrintSetupRunCode::kDone;
}

VekPatternNestingResult VekPrintSetupRuns::BuildIrregularPattern(const VekNestingPolygonSet& contour,
                                                                 const std::vector<double>& angles,
                                                                 int in_pattern) const {
  // Each further copy is put, in its best turn, where the outline of the pattern so far and the copy is smallest,
  // and the pattern's outline becomes that pair's outline.
  VekPatternNestingResult result;
  const VekNestingGeometryContext& context = *geometry_context_;
  VekNestingPolygonSet outline = contour;
  result.count = 1;
  result.transformations.push_back(VekMathTransformation());
  result.rotations.push_back(1);
  for (int copy = 2; copy <= in_pattern; ++copy) {
    bool found = false;
    double best_area = 0;
    VekMathTransformation best_transformation;
    std::vector<VekMathPoint> best_contour;
    int best_rotation = 0;
    for (std::size_t a = 0; a < angles.size(); ++a) {
      const VekMathTransformation rotation = MakeZRotation(angles[a]);
      const VekNestingPolygonSet turned(VekNestingPolygonSet(contour), context, rotation);
      VekNoFitPolygonGenerator generator(factory_, configuration_, outline.GetMembers().front().polygon.GetPoints(),
                                         turned.GetMembers().front().polygon.GetPoints());
      generator.SetPlacementBox(definition_.tray_box);
      generator.SetComputeContour();
      generator.Run();
      const double area = generator.GetResultBox2D().Area();
      if (generator.GetContourPoints().size() < 3) continue;
      if (found && !(area < best_area)) continue;
      found = true;
      best_area = area;
      best_transformation = VekMathTransformation::Translation(generator.GetNFPResultTransfo()) * rotation;
      best_contour = generator.GetContourPoints();
      best_rotation = static_cast<int>(a) + 1;
    }
    if (!found) break;
    result.transformations.push_back(best_transformation);
    result.rotations.push_back(best_rotation);
    ++result.count;
    outline = MakePolygonSetFromPoints(std::move(best_contour));
  }
  // The irregular pattern is handed back as the outline of its last pair.
  result.polygonSet = std::move(outline);
  result.box = result.polygonSet.GetBox();
  return result;
}
