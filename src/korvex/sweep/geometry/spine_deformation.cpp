/*
 * Removes small gaps and kinks from a spine by one of three methods, picked by debug switches: the
 * curve improvement, the second cleaner or, by default, the first cleaner. CCVDeformation makes
 * that choice and may then pass the result through a C2 conversion, arc by arc. Both local helpers
 * return the very reference they were given when they change no curve.
 */
#include "sweep/geometry/spine_deformation.h"

#include <korvex/services/debug_switches.h>
#include <vek/freeform/improvement/ccv_cleaner.h>
#include <vek/freeform/improvement/curves_improvement.h>

#include <algorithm>

#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

// Copies the arcs into pieces, lets the improvement work up to curvature continuity within the
// cleaning parameters, and turns the pieces back into arcs. A nonzero return code from the run
// gives back the original spine.
VekFrFCompositeCurveRef Improve(RunData& run, const VekFrFCompositeCurveRef& spine,
                                const DeformationParameters& parameters) {
  std::vector<VekCurvesImprovement::Piece> pieces;
  for (const VekFrFArc& arc : spine->GetArcs()) pieces.push_back({arc.curve, arc.limits, arc.orientation});
  VekCurvesImprovement improvement(run.factory, std::move(pieces));
  improvement.SetClosure(spine->IsClosed());
  improvement.SetLowerG0Threshold(parameters.least_gap);
  improvement.SetMaxDeformationThreshold(parameters.max_deformation);
  improvement.SetLengthThreshold(parameters.small_curves_max_length, /*absolute=*/true);
  improvement.SetG2Threshold(parameters.curvature_threshold);
  improvement.SetLevelContinuityToImprove(VekCurvesImprovement::Continuity::kCurvature);
  improvement.SetDataReduction(parameters.reduces_cells);
  improvement.SetLocalOptimization(run.levels.local_optimization_3);
  if (improvement.Run() != 0) return spine;

  std::vector<VekFrFArc> arcs;
  for (const VekCurvesImprovement::Piece& piece : improvement.GetResult().pieces)
    arcs.push_back({piece.curve, piece.limits, piece.orientation});
  // Only a curve the spine does not already hold counts as a change. Pieces that reuse its curves,
  // even with other limits, give back the original reference.
  const bool has_new_curve =
      std::ranges::any_of(arcs, [&](const VekFrFArc& arc) { return !spine->FindCurve(*arc.curve); });
  return has_new_curve ? CreateCompositeCurve(std::move(arcs), spine->IsClosed()) : spine;
}

VekFrFCompositeCurveRef MakeArcsC2(RunData& run, const VekFrFCompositeCurveRef& spine) {
  std::vector<VekFrFArc> arcs = spine->GetArcs();
  bool changed = false;
  for (VekFrFArc& arc : arcs) {
    const VekRef<VekCurve> before = arc.curve;
    // The assignment comes after the conversion, so an arc whose conversion throws keeps its old
    // curve and does not count as changed.
    VekCatch([&] { arc = VekCreateCnToC2(arc, 100 * run.factory.GetResolution(), run.levels.local_optimization_3); });
    changed |= arc.curve != before;
  }
  return changed ? CreateCompositeCurve(std::move(arcs), spine->IsClosed()) : spine;
}

}  // namespace

VekFrFCompositeCurveRef CCVDeformation(RunData& run, const VekFrFCompositeCurveRef& spine) {
  const DeformationParameters parameters = run.cleaning.GetDeformationParameters(CleanMode::kSpine);
  VekFrFCompositeCurveRef deformed;
  if (IsKorvexSwitchOn(VekKorvexSwitch::kDeformSpineByImprovement)) {
    deformed = Improve(run, spine, parameters);
  } else if (IsKorvexSwitchOn(VekKorvexSwitch::kDeformSpineBySecondCleaner)) {
    deformed = CreateCCVCleanerV2(*spine, parameters.least_gap).curve;
  } else {
    deformed = CreateCCVCleaner(*spine);
  }
  // Either the switch or a ridge on a segment sweep asks for C2 arcs, whichever method gave the
  // curve.
  const bool is_ridge = run.options.ridge && run.inputs.type == kVekSweepSegment;
  return is_ridge || IsKorvexSwitchOn(VekKorvexSwitch::kMakeSpineC2) ? MakeArcsC2(run, deformed) : deformed;
}

}  // namespace korvex::sweep
