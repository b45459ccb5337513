/*
 * Cleans one wire with the kernel's curve cleaning operator, on its support if there is one, and
 * returns either the result or the wire it was given. The clean runs in the run's own factory or
 * on a copy at scale 1, and its result is then compared with the wire to see whether it changed
 * anything. A failure leads to a plain lay-down, which may throw, or back to the given wire. The
 * journal is filled along the way and reaches a report only when a result is taken.
 */
#include "sweep/inputs/wire_cleaner.h"

#include <korvex/curve/clean_curve.h>
#include <korvex/services/debug_switches.h>
#include <vek/base/ordered_map.h>
#include <vek/base/output.h>
#include <vek/geometry/clone_manager.h>
#include <vek/math/transformation.h>
#include <vek/topology/journal/journal.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

using Clean = VekTopCleanCrvOperator;

std::vector<VekCell*> EdgesAndVertices(const VekBody& wire) {
  std::vector<VekCell*> cells = wire.GetCells(1);
  std::ranges::copy(wire.GetCells(0), std::back_inserter(cells));
  return cells;
}

// Serves a single clean: journal_ gathers the history of this wire alone. With pseudo_ and a
// support, the operator is set to lay the wire down and change nothing else.
class WireCleaner {
 public:
  WireCleaner(RunData& run, CleanMode mode, VekBody& wire, VekBody* support, bool pseudo)
      : run_(run), mode_(mode), wire_(wire), support_(support), pseudo_(pseudo) {}

  VekBody& Run() {
    // Before clean_parameters_v4 a wire with a support is left alone, unless this clean is the one
    // that has to lay it down.
    if (support_ && !run_.levels.clean_parameters_v4 && !(pseudo_ && LaysDown())) return wire_;
    VekBody* cleaned = nullptr;
    const VekRef<VekError> error = VekCatch([&] {
      cleaned = WantsScale1() ? CleanAtScale1() : &CleanIn(run_.factory, wire_, support_, journal_, 1);
      if (!IsWorthTaking(*cleaned)) cleaned = nullptr;
    });
    // The debug switch makes the clean count as failed, but keeps a result that was accepted.
    const bool failed = error || IsKorvexSwitchOn(VekKorvexSwitch::kFailClean);
    // An error can also come from the comparison, after the clean has made its body. That body
    // goes to the arena before the pointer is dropped.
    if (error && cleaned && cleaned != &wire_) run_.arena.Hold(cleaned);
    if (error) cleaned = nullptr;
    if (failed) {
      // A clean that was to lay the wire down, or did nothing else, must not leave it off its support.
      if (support_ && (pseudo_ || LaysDown())) {
        // Reached with a body only through the debug switch, as an error has already cleared the
        // pointer.
        if (cleaned && cleaned != &wire_) run_.arena.Hold(cleaned);
        cleaned = LayDownInstead();
      }
      if (run_.IsWarningModeOn()) {
        run_.diagnostics.Warn("TopOpInSweepImpossibleCleanWarning_ERR_7038",
                              run_.diagnostics.KeepBodyForDiagnosis(&wire_, "NotCleanedWire"));
      }
    }
    // Null here means that the clean failed without a replacement or changed nothing. The given
    // wire goes on, and nothing is reported.
    if (!cleaned) return wire_;
    Report(*cleaned);
    return *cleaned;
  }

 private:
  // The spine is never laid down by the clean, whatever the options say.
  bool LaysDown() const { return mode_ != CleanMode::kSpine && run_.preprocessing.LaysDownByClean(); }

  bool WantsScale1() const {
    return run_.factory.GetScale() != 1 &&
           (run_.sweep.env.clean_in_scale1_factory || IsKorvexSwitchOn(VekKorvexSwitch::kCleanAtScale1));
  }

  // The ratio turns lengths of the run's factory into lengths of the given one, and is 1 when they
  // are the same.
  VekBody& CleanIn(VekGeoFactory& factory, VekBody& wire, VekBody* support, VekNoxJournalList& journal,
                   double ratio) const {
    const VekTopData top_data = run_.top_data.WithJournal(&journal);
    const std::unique_ptr<Clean> clean(VekCreateTopCleanCrvOperator(&factory, &top_data, &wire));
    Tune(*clean, support, ratio);
    return clean->RunForResult();
  }

  // The journal is carried back from the other factory cell by cell.
  VekBody* CleanAtScale1() {
    // This factory lives only as long as the call, so the result and its journal must be carried
    // over before the return.
    VekGeoFactory standard;
    // With a factory scale of 1000 the ratio is 0.001: a length of 5 becomes 0.005 on the way
    // there, and the way back multiplies by 1000.
    const double ratio = 1 / run_.factory.GetScale();
    VekTransfoManager there(VekMathTransformation::Scaling({}, ratio), standard);
    there.Add(wire_);
    if (support_) there.Add(*support_);
    there.Run();
    VekNoxJournalList journal;
    const VekBody& cleaned = CleanIn(standard, *there.ReadImage(&wire_), there.ReadImage(support_), journal, ratio);
    run_.curves.TraceWireBodyAsCCV(&cleaned, nullptr, " body cleaned in Scale1 Factory");

    VekTransfoManager back(VekMathTransformation::Scaling({}, 1 / ratio), run_.factory);
    VekBody* result = back.ComputeImage(&cleaned);
    VekOrderedMap<const VekCell*, const VekCell*> originals;
    // Maps each copied cell to the cell it was copied from. If the clean made an edge from the
    // copy of edge A, the journal names that copy, this map leads back to A, and journal_ records
    // A as the origin of the edge brought back.
    for (const VekCell* cell : EdgesAndVertices(wire_)) originals[there.ReadImage(cell)] = cell;
    for (const VekCell* cell : EdgesAndVertices(cleaned)) {
      std::vector<const VekCell*> origins;
      for (const VekCell* first : journal.FindFirsts<VekCell>(*cell)) origins.push_back(originals[first]);
      journal_.ReportCreation(origins, back.ReadImage(cell), journal.TrackObjectInfo(*cell));
    }
    // The copy lies on a copy of the support.
    return support_ ? run_.preprocessing.LayDownWireBody(&journal_, *result, *support_) : result;
  }

  void Tune(Clean& clean, VekBody* support, double ratio) const {
    const LevelFlags& levels = run_.levels;
    const DeformationParameters parameters = run_.cleaning.GetDeformationParameters(mode_);
    // A ridge on a segment sweep is treated like input that is not C2, even when the analysis
    // found every curve to be C2.
    const bool non_c2 =
        run_.preprocessing.HasNonC2Input() || (run_.options.ridge && run_.inputs.type == kVekSweepSegment);
    if (support) {
      // A pure lay-down wins over a lay-down with cleaning, and cleaning on the surfaces is what
      // remains for a wire that is not to be laid down.
      if (pseudo_ || LaysDown() || levels.hybrid_clean) {
        clean.SetHybridMode2D3D(pseudo_      ? Clean::kLayDownOnly
                                : LaysDown() ? Clean::kLayDownAndClean
                                             : Clean::kCleanOnSurfaces);
        clean.SetLayDownToleranceFHM2D3D(ratio * parameters.lay_down_tolerance);
      }
      clean.SetShell(support, /*recover_link=*/false);
      clean.SetLayDown(0);
      clean.SetForceFillEdgeTreatment(1);
    }
    clean.SetCellReduction(parameters.reduces_cells);
    // Lengths are multiplied by the ratio, here and below, because the operator may work in the
    // factory at scale 1. Angles and the curvature ratio do not depend on scale and are passed as
    // they are.
    clean.SetMaxDeformation(
        ratio * (non_c2 && pseudo_ ? run_.factory.GetTolerance().CoarseLength() : parameters.max_deformation));
    clean.SetMinimumEdgeLength(ratio * parameters.small_curves_max_length, /*is_absolute=*/true);
    clean.SetContinuityLevel(Clean::kCurvature);
    clean.SetCurvatureRatio(parameters.curvature_threshold);
    clean.SetPriorityMode(Clean::kDeformationFirst);
    if (non_c2) clean.SetC1ToC2Management(2);
    if (levels.clean_parameters_v2) {
      clean.SetLocalOptimization(1);
      if (levels.local_optimization_3) clean.SetForceLocalOpti3Level(1);
      clean.SetTangencyMinAngle(parameters.least_angle);
      clean.SetConnexityMinGap(ratio * parameters.least_gap);
    }
    if (const std::optional<double> angle = run_.options.frame.smooth_angle; angle && levels.clean_parameters_v5) {
      // The option is in radians, and the operator gets degrees from clean_parameters_v6 on: a
      // sixth of pi arrives as 30 there, and as about 0.52 under v5 alone.
      clean.SetTangencyAngle(levels.clean_parameters_v6 ? VekRadiansToDegrees(*angle) : *angle);
    }
  }

  // Refuses a clean that gave back the same curve, so that the given wire stays in use. Levels
  // before clean_parameters_v5 take any result without comparing, and so do laid-down wires where
  // the level allows it.
  bool IsWorthTaking(VekBody& cleaned) const {
    run_.curves.TraceWireBodyAsCCV(&wire_, support_, " body to clean");
    run_.curves.TraceWireBodyAsCCV(&cleaned, support_, " cleaned body (by VekTopCleanCrvOperator)");
    const bool was_laid_down = support_ && run_.options.lay_down.requested;
    if (!run_.levels.clean_parameters_v5 || (was_laid_down && run_.levels.accepts_laid_body_without_analysis))
      return true;
    // The given wire need not lie on the support when the clean was to lay it down, so its curve
    // is then built without it.
    const VekFrFCompositeCurveRef before = run_.curves.CreateCCV(
        wire_, {.support = was_laid_down || pseudo_ ? nullptr : support_, .non_connex = true, .warns = false});
    const VekFrFCompositeCurveRef after = run_.curves.CreateCCV(
        cleaned, {.support = support_, .non_connex = true, .ignores_outside = true, .warns = false});
    if (!after->IsSameAs(*before, VekFrFCompositeCurve::Sameness::kStrict)) return true;
    // The operator may return the wire itself, which is not a new body for the arena to hold.
    if (&cleaned != &wire_) run_.arena.Hold(&cleaned, "CleanedBodyRefusedBecauseIdentical_");
    return false;
  }

  // Stands in for a failed clean only when the clean journal was requested and the debug switch
  // allows it. Otherwise the sweep stops with a located error.
  VekBody* LayDownInstead() {
    VekNoxOutput::GetOut() << "VekFrFTopologicalSweepCx2::CleanWireBody Echec clean/posage\n";
    if (!run_.options.lay_down.clean_journal_requested || IsKorvexSwitchOn(VekKorvexSwitch::kNoLayDownAfterClean)) {
      run_.diagnostics
          .LocatedError(kNotOnSkinKey, "the clean could not lay a wire down on its support", &wire_, {support_})
          ->Throw();
    }
    // Drops what the failed clean may have recorded, so that the journal tells only of the
    // lay-down.
    journal_.Clear();
    return run_.preprocessing.LayDownWireBody(&journal_, wire_, *support_);
  }

  // With a lay-down the caller gets the journal of this step as it is, and the report starts from its results.
  void Report(const VekBody& cleaned) const {
    VekFrFTopologicalSweepReport& report = run_.reporting.GetReport();
    VekNoxJournalList* target =
        run_.options.lay_down.in_preparation_report ? report.GetPreparationReport() : report.GetPreproReport();
    if (!target || mode_ == CleanMode::kSpine) return;
    // Without generic naming the journal goes over whole; otherwise each edge is reduced to one or
    // two origins.
    if (run_.options.report.generic_naming == 0) return target->InsertJournal(journal_);
    ReportOneOriginEach(cleaned, *target);
  }

  void ReportOneOriginEach(const VekBody& cleaned, VekNoxJournalList& target) const {
    constexpr int kFirstAndLast = 2;
    VekOrderedSet<VekEdge*> in_order;
    in_order.InsertAll(wire_.GetEdges());
    for (VekEdge* edge : cleaned.GetEdges()) {
      std::vector<VekEdge*> origins = journal_.FindFirsts<VekEdge>(*edge);
      // An edge that came through unchanged may be its own origin and needs no entry. Origins that
      // are not edges of the given wire are dropped too, since they have no place in its order.
      std::erase_if(origins, [&](VekEdge* origin) { return origin == edge || !in_order.Contains(origin); });
      if (origins.empty()) continue;
      const auto [first, last] =
          std::ranges::minmax(origins, {}, [&](VekEdge* origin) { return in_order.IndexOf(origin); });
      // With origins at places 2, 0 and 1 of the wire, the edge at 0 is reported, and under
      // kFirstAndLast the edge at 2 as well. A single origin leaves the second entry null.
      target.ReportCreation(
          {first, run_.options.report.generic_naming == kFirstAndLast && last != first ? last : nullptr}, edge);
    }
    for (const VekVertex* vertex : cleaned.GetVertices()) {
      // Vertices that the given wire already had are not creations and are left out.
      if (!wire_.Contains(*vertex))
        target.ReportCreation(journal_.FindFirsts(*vertex), vertex, journal_.TrackObjectInfo(*vertex));
    }
  }

  RunData& run_;
  CleanMode mode_;
  VekBody& wire_;
  VekBody* support_;
  bool pseudo_;
  VekNoxJournalList journal_;
};

}  // namespace

VekBody& CleanWireBody(RunData& run, CleanMode mode, VekBody& wire, VekBody* support, bool pseudo) {
  return WireCleaner(run, mode, wire, support, pseudo).Run();
}

}  // namespace korvex::sweep
