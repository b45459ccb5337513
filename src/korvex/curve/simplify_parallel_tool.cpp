/*
 * Simplifies a wire with a clean-curve operator and records which new cells stand for the old
 * ones. CleanWire opens a factory scope and handles errors around Clean, which derives the targets
 * from the wire and the options, configures the operator, runs it and lists the images. The
 * journal of the run goes to the output journal only after the wire has really been replaced.
 */
#include <korvex/curve/simplify_parallel_tool.h>

#include <korvex/curve/clean_curve.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/wires/wire_measures.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "curve/level_flags.h"

namespace {

/// What a clean is asked for.
struct Targets {
  // Stays 0 when the gap is not measured, or when measuring it fails.
  double gap = 0;
  double deviation = 0;
  double curvature_ratio = 0;

  // A ratio of 0 or less, or above 1, means that the clean aims for tangency only.
  bool ReachesForCurvature() const { return curvature_ratio > 0 && curvature_ratio <= 1; }
};

Targets ChooseTargets(const VekBody& wire, const VekSimplifyOptions& options, short level) {
  const VekTolerance& tolerance = wire.GetFactory().GetTolerance();
  Targets targets;
  // Without a support the gap is always measured; with one, only at levels that ask for it. An
  // error while measuring is caught and does not stop the clean.
  if (!options.support || korvex::curve::LevelFlags(level).measures_gaps_on_support) {
    VekCatch([&] { targets.gap = VekCreateComputeGap(wire); });
  }
  // The gap widens the allowed deviation only when there is no support. With a gap of 0.02, a
  // requested deviation of 0.01 and a smaller resolution, the result is 0.02 without a support and
  // 0.01 with one. The resolution is the floor in both cases.
  targets.deviation = std::max({options.support ? 0 : targets.gap, options.deviation, tolerance.Resolution()});
  const VekCrvLimits range{tolerance.Resolution(), tolerance.CoarseLength()};
  // Blends the two ratios by where the deviation falls between the resolution and the coarse
  // length. Ratios 0.2 and 0.6 at a fraction of 0.5 give 0.4. The clamp keeps the blend from
  // running past either ratio.
  targets.curvature_ratio = std::lerp(options.curvature_ratios[0], options.curvature_ratios[1],
                                      range.FractionOf(range.Clamp(targets.deviation)));
  return targets;
}

VekListPtrVekCell ListFixedCells(const VekBody& wire, const VekSimplifyOptions& options) {
  VekListPtrVekCell cells;
  for (VekEdge* edge : wire.GetEdges()) {
    // Circular edges are fixed along with the caller's own cells, so that the clean leaves them as
    // they are.
    if (edge->GetCurve()->AsCircle()) cells.Append(edge);
  }
  cells.Append(VekListPtrVekCell(options.fixed_cells));
  return cells;
}

void Configure(VekTopCleanCrvOperator& clean, const VekBody& wire, const VekSimplifyOptions& options,
               const Targets& targets) {
  clean.SetForceFillEdgeTreatment(1);
  clean.SetCellReduction(true);
  clean.SetMaxDeformation(targets.deviation);
  if (targets.ReachesForCurvature()) {
    clean.SetContinuityLevel(VekTopCleanCrvOperator::kCurvature);
    clean.SetCurvatureRatio(targets.curvature_ratio);
  } else {
    clean.SetContinuityLevel(VekTopCleanCrvOperator::kTangency);
  }
  clean.SetPriorityMode(VekTopCleanCrvOperator::kDeformationFirst);
  clean.SetLocalOptimization(1);
  // A gap up to the coarse length is not passed on, and neither is an angle of 0 or less; the
  // operator then keeps its own settings for them.
  if (targets.gap > wire.GetFactory().GetTolerance().CoarseLength()) clean.SetConnexityGap(targets.gap);
  if (options.angle > 0) clean.SetTangencyAngle(options.angle);
  if (options.support) clean.SetShell(const_cast<VekBody*>(options.support));  // which only reads it
  clean.SetFixedElements(ListFixedCells(wire, options));
}

void TraceTargets(const VekSimplifyOptions& options, const Targets& targets) {
  // The variable only has to exist; its value is not read.
  if (!std::getenv("Parallel_PrintTolOfClean")) return;
  VekNoxOutput& out = VekNoxOutput::GetOut();
  out << "*************************\n" << (options.support ? "Parallel:Clean Output\n" : "Parallel:Clean Input\n");
  out << "Deviation Tolerance=" << targets.deviation << "\n";
  if (targets.ReachesForCurvature()) {
    out << "Smooth G2\nCurvature Ratio=" << targets.curvature_ratio << "\n" << options.angle << "\n";
  } else {
    out << "Smooth G1\nAngular Tolerance=" << options.angle << "\n";
  }
  out << "************************\n";
}

void ListDescendance(VekTopCleanCrvOperator& clean, const VekBody& wire, VekSimplifiedWire& simplified) {
  for (const VekEdge* edge : wire.GetEdges()) {
    int kind = VekTopCleanCrvOperator::kDisappeared;
    // One entry is added for each edge, even one without images, so entry n of simplified.edges
    // belongs to edge n of the wire.
    clean.GetEdgeDescendance(edge, kind, simplified.edges.emplace_back());
  }
  for (VekVertex* vertex : wire.GetVertices()) {
    int kind = VekTopCleanCrvOperator::kDisappeared;
    VekVertex* image = nullptr;
    clean.GetVertexDescendance(vertex, kind, image);
    // Only a vertex with a single image of its own is kept. Both lists grow together, so equal
    // positions form a pair.
    if (kind != VekTopCleanCrvOperator::kAlone || !image) continue;
    simplified.input_vertices.push_back(vertex);
    simplified.result_vertices.push_back(image);
  }
}

class VekSimplifyParallelToolCx8 final : public VekSimplifyParallelTool {
 public:
  VEK_META_CLASS(VekSimplifyParallelToolCx8, VekSimplifyParallelTool);

  VekSimplifyParallelToolCx8(VekGeoFactory* factory, const VekTopData& top_data, VekNoxJournalList* output_journal)
      : VekSimplifyParallelTool(factory, &top_data), output_journal_(output_journal) {
    if (!factory) VekNoxnull();
  }

  void SetOutputJournal(VekNoxJournalList* journal) override { output_journal_ = journal; }
  VekNoxJournalList* GetOutputJournal() const override { return output_journal_; }

  // The copy writes to the same output journal as this tool.
  std::unique_ptr<VekSimplifyParallelTool> Clone() const override {
    return std::make_unique<VekSimplifyParallelToolCx8>(GetFactory(), GetTopData(), output_journal_);
  }

  VekSimplifiedWire CleanWire(VekBody* wire, const VekSimplifyOptions& options) override {
    if (!GetFactory() || !wire) {
      VekNoxnull();
      return {};
    }
    VekNoxOutput& out = VekNoxOutput::GetOut();
    out << "Cleaning Input Wire\n";
    VekFactoryScope scope(Factory());
    VekSimplifiedWire simplified;
    if (const VekRef<VekError> error = VekCatch([&] { Clean(*wire, options, simplified); })) {
      // The body is set only after the run has succeeded. An error with a new body therefore comes
      // from listing the images or the journal, and the half-filled answer must not be returned.
      // An earlier error is only traced, and the caller gets an answer without a body.
      if (simplified.body && simplified.body != wire) error->Throw();
      out << "Cleaning not done, operator throws\n";
    }
    // Only a warning: the simplified wire is still returned.
    if (simplified.deformation > options.deviation) {
      out << "\nWARNING: Cleaning of Wire causes deformation beyond user tolerance...\nDeformation = "
          << simplified.deformation << "   Tol. = " << options.deviation << "\n";
    }
    if (simplified.body && options.support) simplified.body = VekBody::Create(Factory(), simplified.body->GetDomains());
    // The new body was made inside the scope and has to be kept to outlive it. The input wire
    // existed before the scope.
    if (simplified.body != wire) scope.Keep(simplified.body);
    return simplified;
  }

 private:
  void Clean(VekBody& wire, const VekSimplifyOptions& options, VekSimplifiedWire& simplified) {
    // The run writes to a local journal first, so a failed run, or one that changes nothing,
    // leaves the output journal untouched.
    VekNoxJournalList journal;
    const VekTopData top_data = GetTopData().WithJournal(output_journal_ ? &journal : nullptr);
    const std::unique_ptr<VekTopCleanCrvOperator> clean(VekCreateTopCleanCrvOperator(&Factory(), &top_data, &wire));
    const Targets targets = ChooseTargets(wire, options, GetLevel());
    Configure(*clean, wire, options, targets);
    TraceTargets(options, targets);
    clean->Run();
    // Stored before the images are listed, because CleanWire looks at the body to tell when an
    // error occurred.
    simplified.body = clean->GetResult();
    simplified.deformation = clean->GetMaxReachedDeformation();
    if (const auto debug = VekCX_NNox::GetDebug("Parallel_InputWireCleaned")) debug->Save({&wire, simplified.body});
    if (!simplified.body || simplified.body == &wire) return;
    ListDescendance(*clean, wire, simplified);
    if (output_journal_) output_journal_->InsertJournal(journal);
  }

  // Not deleted by the tool. When null, the run keeps no journal.
  VekNoxJournalList* output_journal_;
};

}  // namespace

// The journal of top_data becomes the output journal until another is set. A null factory still
// gives a tool, whose CleanWire then returns an empty answer.
VekSimplifyParallelTool* CreateSimplifyParallelTool(VekGeoFactory* factory, const VekTopData* top_data) {
  if (!top_data) {
    VekNoxnull();
    return nullptr;
  }
  return new VekSimplifyParallelToolCx8(factory, *top_data, top_data->GetJournal());
}
