/*
 * Smooths the arcs of a composite curve one for one, so that the result has as many arcs as the
 * input. A shared setup gives the improvement its tolerances, each entry point then adjusts it,
 * and only after that is it run. Arcs whose curve did not change are passed through as they are.
 */
#include <vek/freeform/improvement/ccv_cleaner.h>

#include <vek/base/error.h>
#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/geometry/factory.h>

#include <algorithm>

namespace {

using Improvement = VekCurvesImprovement;

/// An improvement that keeps every arc, and leaves alone what is mere noise of fitting.
Improvement ImprovementOf(const std::vector<VekFrFArc>& arcs, bool closed, double max_deformation) {
  std::vector<Improvement::Piece> pieces;
  for (const VekFrFArc& arc : arcs) pieces.push_back({arc.curve, arc.limits, arc.orientation});
  // The factory is taken from the first arc, so the list must not be empty.
  VekGeoFactory& factory = arcs.front().curve->GetFactory();
  const VekTolerance& tolerance = factory.GetTolerance();
  Improvement improvement(factory, std::move(pieces));
  improvement.SetClosure(closed);
  improvement.SetSmallCurvesManagement(Improvement::SmallCurves::kModified);
  improvement.SetMaxDeformationThreshold(max_deformation);
  improvement.SetG0Threshold(max_deformation);
  improvement.SetG1Threshold(VekRadiansToDegrees(tolerance.AngularResolution()));
  // Defects below a hundredth of the resolution are left alone: with a resolution of 0.001, gaps
  // under 0.00001 stay.
  improvement.SetLowerG0Threshold(tolerance.Resolution() / 100);
  improvement.SetLowerG1Threshold(VekRadiansToDegrees(tolerance.AngularResolution()) / 100);
  return improvement;
}

void SmoothCurvatures(Improvement& improvement) {
  improvement.SetLevelContinuityToImprove(Improvement::Continuity::kCurvature);
  improvement.SetG2Threshold(0);
  improvement.SetC1ToC2Management(Improvement::C1ToC2::kInAllCurves);
  improvement.SetForceSmoothOneEdge(true);
}

// The new arc takes the curve, limits and sense of the piece but keeps the old domain, so
// parameters along the composite curve still fall on the same arc.
VekFrFArc Replaced(const VekFrFArc& arc, const Improvement::Piece& piece) {
  if (piece.curve == arc.curve) return arc;
  return {.curve = piece.curve, .limits = piece.limits, .orientation = piece.orientation, .domain = arc.domain};
}

// Piece i of the result must stand for arc i, so callers may not add settings that merge or drop
// curves.
VekCleanedCompositeCurve Cleaned(VekFrFCompositeCurve& curve, Improvement& improvement) {
  improvement.Run();
  VekCleanedCompositeCurve result{&curve, {}};
  std::vector<VekFrFArc> arcs;
  for (int i = 0; i < curve.GetNbCurves(); ++i) {
    arcs.push_back(Replaced(curve.GetArc(i), improvement.GetResult().pieces[i]));
    if (arcs.back().curve != curve.GetArc(i).curve) result.created.push_back(arcs.back().curve);
  }
  // If no curve is new, the result points to the input curve itself.
  if (!result.created.empty()) result.curve = CreateCompositeCurve(std::move(arcs), curve.IsClosed());
  return result;
}

}  // namespace

VekFrFCompositeCurveRef CreateCCVCleaner(VekFrFCompositeCurve& curve) {
  Improvement improvement = ImprovementOf(curve.GetArcs(), curve.IsClosed(), 10 * curve.GetTolerance().Resolution());
  improvement.SetFixLevelLines(Improvement::FixLevel::kSpared);
  improvement.SetFixLevelCanonics(Improvement::FixLevel::kSpared);
  improvement.SetMapInitialVertices(true);
  return Cleaned(curve, improvement).curve;
}

VekCleanedCompositeCurve CreateCCVCleanerV2(VekFrFCompositeCurve& curve, double max_deformation) {
  Improvement improvement = ImprovementOf(curve.GetArcs(), curve.IsClosed(), max_deformation);
  SmoothCurvatures(improvement);
  return Cleaned(curve, improvement);
}

VekFrFArc VekCreateCnToC2(const VekFrFArc& arc, double tolerance, bool local) {
  constexpr double kSharpestCorner = 170;
  Improvement improvement = ImprovementOf({arc}, false, tolerance);
  SmoothCurvatures(improvement);
  // These replace thresholds set by ImprovementOf, so they must come after it. A kink of 175
  // degrees exceeds the 170 allowed, stays in place and makes the C2 check below throw.
  improvement.SetG1Threshold(kSharpestCorner);
  improvement.SetLowerG1Threshold(0);
  improvement.SetLocalOptimization(local);
  improvement.Run();
  VekFrFArc smooth = Replaced(arc, improvement.GetResult().pieces.front());
  if (improvement.GetMaxReachedDeformation() > tolerance || !CreateCompositeCurve(std::vector{smooth})->IsC2()) {
    VekThrow<VekFrFOpeInternalError>("FrFOpeIntNotSmoothed", "The curve cannot be made C2 within the tolerance.");
  }
  return smooth;
}
