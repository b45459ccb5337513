/*
 * Runs one pass of the clean over a wire: the geometry is extracted, its curves are improved, a
 * new wire is built from them, and the journal is told where its edges and vertices come from.
 * With a shell, the new wire is then either laid on it or just linked to faces. The extraction
 * stays outside the error handling, so its exceptions reach the caller, while a later VekException
 * is printed and gives an empty result.
 */
#include "curve/clean/pass.h"

#include <vek/modeling/builders/top_wire.h>

#include "curve/clean/checks.h"
#include "curve/clean/continuity_report.h"
#include "curve/clean/dumps.h"
#include "curve/clean/history.h"
#include "curve/clean/shell_support.h"

namespace korvex::clean {
namespace {

// Good for one run: CleanWireGeometry creates the improvement, and later steps read its result
// through Cleaned(), so it must come first. The context, wire and journal are held by reference
// and must outlive the object.
class Pass {
 public:
  Pass(const Context& context, VekWire& wire, Extraction extraction, VekNoxJournalList& journal)
      : context_(context), wire_(wire), extraction_(std::move(extraction)), journal_(journal) {}

  PassRecord CleanAndReportWire() {
    CleanWireGeometry();
    // The descendance is a placeholder here, since finding it needs the edges of the body that
    // this line builds.
    PassRecord record{&wire_, &MakeBodyWire(), Descendance(0), Cleaned().deformation};
    record.descendance = FindAndReportDescendance(*GetWireDomain(*record.result));
    if (context_.shell && context_.options.lay_down != 0) {
      LayResultDown(record);
    } else if (context_.shell) {
      LinkToFaces(*GetWireDomain(*record.result));
    }
    DumpDescendance(context_, extraction_, Cleaned(), record);
    DumpContinuities(context_, *improvement_, wire_, *record.result);
    return record;
  }

 private:
  const VekCurvesImprovement::Result& Cleaned() const { return improvement_->GetResult(); }

  void CleanWireGeometry() {
    // Without a shell the localizer stays empty, and the improvement is given a null pointer.
    if (context_.shell) localizer_ = PrepareLocalizer(context_, extraction_);
    improvement_ = VekTarnCreateCurvesImprovement(context_.factory, extraction_.pieces);
    improvement_->SetClosure(wire_.IsClosed());
    improvement_->SetLocalizer(localizer_.get());
    improvement_->SetFixedParameters(extraction_.fixed_parameters);
    improvement_->SetFixedCurves(extraction_.fixed_curves);
    SetOperatorOptions(context_, extraction_.hole_size, *improvement_);
    if (const int status = improvement_->Run(); status != 0) {
      ThrowInternalError("Warning Run of CurvesImprovement Failed return code =", status);
    }
    DumpCurves(context_, "CleanWireGeometry _LRCurve", Cleaned().pieces);
    DumpCurveDescendance(context_, extraction_, Cleaned());
    AnalyzeCurveDescendance(context_, extraction_, Cleaned());
  }

  VekBody& MakeBodyWire() const {
    std::vector<VekCurveSpan> spans;
    for (const auto& [curve, limits, orientation] : Cleaned().pieces) {
      spans.push_back(VekSpanOf(*curve, limits, orientation));
    }
    VekTopWire builder(context_.factory, context_.top_data, std::move(spans));
    // The builder receives bare spans, so the closure has to be passed on from the input wire.
    if (wire_.IsClosed()) builder.CloseWire();
    builder.SetFreezeMode(VekBodyFreezeMode::kOff);
    return builder.RunForResult();
  }

  Descendance FindAndReportDescendance(const VekWire& result) const {
    // One curve that comes out of the builder as two edges breaks the match between curve ranks
    // and edge ranks, so the curve maps are not used. For an input of 5 edges, both result edges
    // are then reported as created from all 5.
    const bool is_one_closed_curve = Cleaned().pieces.size() == 1 && result.GetNbEdges() == 2;
    const bool is_c3 = context_.options.c3_mode;
    context_.trace.Line("AnalyzeKPart :\n_KPartReport       = ", static_cast<int>(is_one_closed_curve),
                        "\n_KPartReportC3Mode = ", static_cast<int>(is_c3));
    Descendance descendance =
        is_one_closed_curve ? HalveClosedWire(wire_.GetNbEdges()) : FollowCurveMaps(wire_, extraction_, Cleaned());
    if (is_one_closed_curve || is_c3) {
      ReportEdgesAllToAll(journal_, wire_, result);
    } else {
      ReportEdgesFromRecords(journal_, wire_, descendance, result);
    }
    ReportVertices(journal_, wire_, descendance, result);
    context_.trace.DumpJournal(journal_, "ReportWire");
    // In C3 mode the record gets a descendance of its own, though the vertices above were reported
    // with the one from the curve maps.
    return is_c3 && !is_one_closed_curve ? DescendanceInC3Mode(wire_.GetNbEdges(), Cleaned()) : descendance;
  }

  /// Each edge lies on the faces of the pieces that went into it.
  void LinkToFaces(const VekWire& result) const {
    // Two for a single closed curve, where a target of 1 then stands for edges 1 and 2.
    const int edges_per_curve = result.GetNbEdges() / static_cast<int>(Cleaned().pieces.size());
    for (std::size_t piece = 0; piece < extraction_.faces.size(); ++piece) {
      const int target = Cleaned().target_map[piece];
      if (target == VekCurvesImprovement::kRemoved) continue;
      for (int i = 0; i < edges_per_curve; ++i) LinkToFace(*result.GetEdge(target + i), *extraction_.faces[piece]);
    }
  }

  /// The descendance goes by rank, so it holds for the laid wire unless that was cut at the borders of faces.
  void LayResultDown(PassRecord& record) const {
    context_.trace.Header("Journal Report Wire + Posage Cleaned Wire");
    const LevelFlags& levels = context_.levels;
    LayDownRequest request{.tries_resolution_first = levels.lays_down_at_resolution_first};
    if (levels.lays_down_at_tolerance) request.tolerance = context_.factory.GetTolerance().CoarseLength();
    const LaidWire laid = MakeBodyWirePoseOnShell(context_, *record.result, request, journal_);
    // A wire that is not fully laid ends the pass; the unlaid one is not returned in its place.
    if (!laid.is_complete || !IsWireLaidOnShell(laid.body, *context_.shell)) {
      ThrowInternalError("the cleaned wire cannot be laid on the shell");
    }
    // The edge count is the whole test: 3 edges laid as 3 keep the descendance, 3 laid as 4 reset
    // it.
    const bool keeps_edges = GetWireDomain(*laid.body)->GetNbEdges() == GetWireDomain(*record.result)->GetNbEdges();
    context_.trace.Line(keeps_edges ? "mode 2D isotopologique : MAJ descendance"
                                    : "mode 2D non isotopologique : RESET descendance");
    if (!keeps_edges) record.descendance = Descendance(wire_.GetNbEdges());
    record.result = laid.body;
  }

  const Context& context_;
  VekWire& wire_;
  Extraction extraction_;
  VekNoxJournalList& journal_;
  // Declared before the improvement, which is given a raw pointer to it, so that it is destroyed
  // after it.
  std::unique_ptr<VekLocalizer2DFrom3D> localizer_;
  std::unique_ptr<VekCurvesImprovement> improvement_;
};

}  // namespace

std::optional<PassRecord> RunPass(const Context& context, VekWire& wire, const FixedCells& fixed,
                                  VekNoxJournalList& journal) {
  Extraction extraction = ExtractWireGeometry(context, wire, fixed);
  DumpCurves(context, "ExtractWireGeometry _LICurve", extraction.pieces);
  try {
    return Pass(context, wire, std::move(extraction), journal).CleanAndReportWire();
  } catch (const VekException& failure) {
    VekNoxOutput::GetOut() << " VekTopCleanCrvOperatorCx6::CleanAndReportWire : " << failure.what() << "\n";
    return std::nullopt;
  }
}

}  // namespace korvex::clean
