#include "curve/clean/run.h"

#include <korvex/curve/most_continuous.h>
#include <korvex/services/error_converter.h>
#include <vek/occt/debug_save.h>

#include <algorithm>
#include <memory>

#include "curve/clean/checks.h"
#include "curve/clean/closure.h"
#include "curve/clean/history.h"
#include "curve/clean/hybrid_result.h"
#include "curve/clean/shell_support.h"

namespace korvex::clean {
namespace {

constexpr unsigned kIncompleteNumber = 16;

double WidestGap(const std::vector<VertexMeasure>& measures) {
  return measures.empty() ? 0 : std::ranges::max(measures, {}, &VertexMeasure::gap).gap;
}

template <class Cell>
std::vector<VekRef<Cell>> FindImages(const std::vector<VekRef<Cell>>& cells, const VekNoxJournalList& journal) {
  std::vector<VekRef<Cell>> images;
  for (const VekRef<Cell>& cell : cells) {
    for (Cell* image : journal.FindLasts<Cell>(*cell)) images.emplace_back(image);
  }
  return images;
}

class Run {
 public:
  Run(const Context& context, VekBody& input, VekNoxJournalList& journal, Outcome& outcome)
      : context_(context),
        options_(context.options),
        input_(input),
        current_(&input),
        fixed_(options_.fixed),
        journal_(journal),
        outcome_(outcome) {}

  int Execute() {
    if (const int status = options_.HasTwin() ? CleanTwice() : CleanOnce()) return status;
    const bool has_detours = options_.HasTwin() || (context_.shell && context_.levels.reports_deletions);
    journal_.ReportDeletion(outcome_.stages.reduced);
    if (has_detours) CompactJournal(journal_, input_, *outcome_.result);
    journal_.ReportCopy(input_, outcome_.result);
    context_.trace.DumpJournal(journal_, "Journal local final :");
    return Operator::kDone;
  }

 private:
  bool StopsAfter(Phase phase) const { return options_.stop_after == phase; }

  int CleanOnce() {
    if (options_.recovers_link) {
      if (const int status = LayInputDown({})) return status;
      fixed_ = {FindImages(fixed_.vertices, journal_), FindImages(fixed_.edges, journal_)};
    }
    if (!context_.levels.checks_g0) return Clean(*GetWireDomain(*current_));

    const std::vector<VertexMeasure> measures = ComputeWireContinuity(context_, *current_);
    const double input_gap = WidestGap(measures);
    if (input_gap > options_.max_gap) {
      VekNoxOutput::GetOut() << "VekTopCleanCrvOperator:: WARNING : G0Gap On input Curve ( " << input_gap
                             << " ) is Bigger than the specified G0Threshold (" << options_.max_gap << " )\n";
    }
    if (const int status = Clean(ChooseClosure(*GetWireDomain(*current_), measures))) return status;
    CheckOutputGaps(input_gap);
    return Operator::kDone;
  }

  int CleanTwice() {
    if (const int status = Reduce()) return status;
    VekBody& reduced = *current_;
    if (options_.recovers_link || !LiesOn(reduced, *context_.shell)) {
      if (const int status = LayInputDown({.tolerance = options_.lay_down_tolerance})) return status;
    }
    if (const int status = Clean(*GetWireDomain(*current_))) return status;
    return JoinWithTwin(reduced);
  }

  /// A wire that cannot be reduced is cleaned as it is.
  int Reduce() {
    context_.trace.Line("Journal TopMostContinuous :\nTopMostContinuous - Reduction Logique d'Edges :");
    const VekTopData top_data = context_.top_data.WithJournal(&journal_);
    const std::unique_ptr<VekTopMostContinuousGeoInWireOperator> reduction(
        VekCreateTopMostContinuousGeoInWireOperator(&context_.factory, &top_data, &input_));
    reduction->SetForceLocalOpti3Level(options_.force_local_optimization);
    VekBody* const reduced = VekCatch([&] { reduction->Run(); }) ? nullptr : reduction->GetResult();
    if (!reduced || reduced == &input_) return Operator::kDone;
    outcome_.stages.reduced = current_ = reduced;
    if (StopsAfter(Phase::kReduction)) return Operator::kReductionFailed;
    context_.trace.DumpJournal(journal_, "VekTopCleanCrvOperatorCx6::RunOperator : journalTopMost");
    return Operator::kDone;
  }

  int LayInputDown(const LayDownRequest& request) {
    context_.trace.Line("Journal Posage Input Wire :");
    const LaidWire laid = MakeBodyWirePoseOnShell(context_, *current_, request, journal_);
    if (laid.body && !laid.is_complete && context_.levels.refuses_incomplete_lay_down) ThrowIncompleteLayDown();
    if (!IsWireLaidOnShell(laid.body, *context_.shell)) return Operator::kLayDownFailed;
    outcome_.stages.laid = current_ = laid.body;
    return StopsAfter(Phase::kLayDown) ? Operator::kLaidBodyIsNoWire : Operator::kDone;
  }

  [[noreturn]] static void ThrowIncompleteLayDown() {
    VekNoxOutput::GetOut() << " VekTopCleanCrvOperatorCx6::MakeBodyWirePoseOnShell : posage incomplet !\n";
    const auto error = VekMakeRef<VekTopObInError>("TopObInIncomplete", "a part of the wire is too far from the shell",
                                                   kIncompleteNumber);
    error->SetParameters({"lay down"});
    error->Throw();
  }

  /// The input is never edited: another start makes another wire on the same edges.
  VekWire& ChooseClosure(VekWire& wire, const std::vector<VertexMeasure>& measures) const {
    const bool may_move =
        options_.smart_closure == 1 && (options_.cell_reduction || options_.map_initial_vertices != 0);
    const int start = may_move && wire.IsClosed() ? FindClosureStartVertex(context_, wire, fixed_, measures) : 0;
    return start == 0 ? wire : RestartWire(wire, start);
  }

  int Clean(VekWire& wire) {
    outcome_.pass = VekWithConvertedErrors([&] { return RunPass(context_, wire, fixed_, journal_); });
    if (outcome_.pass) {
      const PassRecord& pass = *outcome_.pass;
      outcome_.deformation = pass.deformation;
      if (!options_.HasTwin()) CheckDeformation(pass);
      AnalyzeDescendance(context_, pass.descendance, *GetWireDomain(*pass.result));
      outcome_.result = pass.result;
    }
    if (StopsAfter(Phase::kPass)) return Operator::kPassFailed;
    return outcome_.result ? Operator::kDone : Operator::kNoResult;
  }

  void CheckDeformation(const PassRecord& pass) const {
    const double reached = pass.deformation.distance;
    if (options_.priority != Operator::kDeformationFirst || reached <= options_.max_deformation) return;
    const auto error = VekMakeRef<VekTopOpInError>(
        "TopOpInCleanCrvDeformationConstraintNotReached_ERR_6500",
        VekText("cleaning moves the wire by ", reached, ", but only ", options_.max_deformation, " is allowed"));
    error->Locate({pass.result.Get()});
    error->Throw();
  }

  void CheckOutputGaps(double input_gap) const {
    const double gap = WidestGap(ComputeWireContinuity(context_, *outcome_.result));
    if (gap <= input_gap + context_.factory.GetResolution() / 2) return;
    const std::string gaps = VekText(" Input Biggest G0 Gap is : ", input_gap, " output is : ", gap);
    VekNoxOutput::GetOut() << " VekTopCleanCrvOperator:: G0 Gap on output is bigger than the input one !!!\n"
                           << gaps << "\n";
    VekThrow<VekTopOpIntError>("TopOpIntCleanCrvOutputG0BiggerInputG0_ERR_6506", "cleaning widens a gap." + gaps);
  }

  int JoinWithTwin(VekBody& reduced) {
    Stages& stages = outcome_.stages;
    stages.on_shell = std::exchange(outcome_.result, nullptr);
    VekNoxJournalList twin_journal;
    const Twin twin = CleanIn3D(context_, reduced, twin_journal);
    outcome_.deformation = twin.deformation;
    if (twin.status != 0 || StopsAfter(Phase::kCleanIn3D)) return Operator::kCleanIn3DFailed + twin.status;
    stages.in_space = twin.body;

    context_.trace.DumpJournal(journal_, "Journal simplifie duplique, Posage + Clean2D :");
    if (StopsAfter(Phase::kJournal)) return Operator::kJournalFailed;

    if (const auto debug = VekCX_NNox::GetDebug("TopCleanCrvI-1234567890")) debug->Save({twin.body, stages.on_shell});
    const auto [status, body] =
        BuildHybridResult(context_, *GetWireDomain(reduced), {*GetWireDomain(*twin.body), twin_journal},
                          {*GetWireDomain(*stages.on_shell), journal_});
    if (!body || StopsAfter(Phase::kHybridResult)) return Operator::kHybridResultFailed + static_cast<int>(status);
    outcome_.result = body;
    return Operator::kDone;
  }

  const Context& context_;
  const Options& options_;
  VekBody& input_;
  VekBody* current_;
  FixedCells fixed_;
  VekNoxJournalList& journal_;
  Outcome& outcome_;
};

}  // namespace

int RunPhases(const Context& context, VekBody& input, VekNoxJournalList& journal, Outcome& outcome) {
  return Run(context, input, journal, outcome).Execute();
}

bool LiesOn(const VekBody& wire, const VekBody& shell) {
  return wire.GetRelationTo(shell) == VekBodyRelation::kLyingOn;
}

}  // namespace korvex::clean
