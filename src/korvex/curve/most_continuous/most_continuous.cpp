/*
 * Replaces a wire by one with fewer edges, either by reducing the runs of edges that follow the
 * given shells or by running a curve clean with zero tolerances. The run checks the bodies, picks
 * one of the two ways and collects the history in a journal of its own. On success that history
 * goes to the caller's journal; on failure the input wire becomes the result, the history is
 * dropped and the first recorded reason is reported. The deviations come from the clean alone and
 * stay zero after a reduction.
 */
#include <korvex/curve/clean_curve.h>
#include <korvex/curve/most_continuous.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "curve/level_flags.h"
#include "curve/most_continuous/clean_check.h"
#include "curve/most_continuous/logical_reduction.h"

using namespace korvex::curve;

namespace {

constexpr int kIgnoreFillEdges = -1;

// A null body fails the test too, so the run refuses it before Reduce or Clean can use it.
bool HasOneDomain(const VekBody* body) { return body && body->GetNbDomains() == 1; }

class VekTopMostContinuousGeoInWireOperatorCx2 final : public VekTopMostContinuousGeoInWireOperator {
 public:
  VEK_META_CLASS(VekTopMostContinuousGeoInWireOperatorCx2, VekTopMostContinuousGeoInWireOperator);

  VekTopMostContinuousGeoInWireOperatorCx2(VekGeoFactory* factory, const VekTopData* top_data, VekBody* wire,
                                           std::vector<VekRef<VekBody>> shells)
      : VekTopMostContinuousGeoInWireOperator(factory, top_data), wire_(wire), shells_(std::move(shells)) {}

  void SetForceLocalOpti3Level(int level) override { forced_local_optimization_ = level; }

  // The return value is the number of removed edges, not a status. The deviations stay readable
  // after a clean was refused as degraded, although the wire it gave was dropped.
  int GetDeviations(double& max_g0, double& max_g1, double& max_g2, double& max_merged_vertex_gap) override {
    max_g0 = deviations_.max_g0;
    max_g1 = deviations_.max_g1;
    max_g2 = deviations_.max_g2;
    max_merged_vertex_gap = deviations_.max_merged_vertex_gap;
    return deviations_.nb_removed_edges;
  }

  using VekTopOperator::GetResult;
  VekBody* GetResult(VekNoxJournalList* journal) override {
    // The history is there to be asked for even when the run had no journal to report to.
    if (journal && !GetJournal()) journal->InsertJournal(history_);
    return VekTopOperator::GetResult(journal);
  }

 private:
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(wire_);
    for (const VekBody* shell : shells_) AddInputBody(shell);
  }

  int RunOperator() override {
    // What an earlier run left is wiped first, so that histories, deviations and reasons of two
    // runs do not mix.
    SetResult(nullptr);
    history_.Clear();
    deviations_ = {};
    reason_key_ = "TopOpIntMostContinuousFailed";
    reason_.clear();
    const Status status = !std::ranges::all_of(shells_, HasOneDomain) ? kInvalidShell
                          : !HasOneDomain(wire_)                      ? kInvalidWire
                                                                      : Gather();
    // Saved before the input wire replaces a refused result, so that the refused wire can still be
    // looked at.
    SaveForDebugging();
    if (status != kDone) {
      SetResult(wire_);
      // The history describes a wire that is being dropped, so it must not reach the caller's
      // journal.
      history_.Clear();
      VekNoxOutput::GetOut() << " VekTopMostContinuousGeoInWireOperator : Input Body Wire returned as Result, err = "
                             << static_cast<int>(status) << "\n";
    }
    if (VekNoxJournalList* journal = GetJournal()) journal->InsertJournal(history_);
    if (status == kDone) return status;
    // The input wire stands as the result, and the reason goes with the status.
    switch (status) {
      case kInvalidShell:
        return Refuse(status, "TopOpInMostContinuousInvalidBody", "a shell body must hold exactly one domain");
      case kInvalidWire:
        return Refuse(status, "TopOpInMostContinuousInvalidBody", "the wire body must hold exactly one domain");
      default:
        return Refuse(status, reason_key_,
                      reason_.empty() ? VekText("the wire could not be made more continuous (status ",
                                                static_cast<int>(status), ")")
                                      : reason_);
    }
  }

  Status Gather() {
    SaveForDebugging();
    // Two shells are reduced at every level, one shell from a certain level on. Otherwise, and
    // when there is no shell, the wire is cleaned.
    const bool reduces = shells_.size() == 2 || (shells_.size() == 1 && LevelFlags(GetLevel()).reduces_on_one_shell);
    // Stays failed if a step throws, since the assignment in the lambda is then never reached.
    Status status = kFailed;
    const VekRef<VekError> error = VekCatch([&] { status = reduces ? Reduce() : Clean(); });
    if (error) Explain("TopOpIntMostContinuousFailed", VekText(error->GetKey(), ": ", error->GetMessage()));
    return status;
  }

  Status Reduce() {
    // A throw leaves this value in place, so the one test below covers errors as well as refusals.
    ReductionStatus status = ReductionStatus::kKernelError;
    VekBody* reduced = nullptr;
    const VekRef<VekError> error = VekCatch([&] {
      // The reduction needs a journal and gets the operator's own, even if the caller has none.
      // With one shell, FindShell gives null for the second.
      status = WireEdgesLogicalReduction(Factory(), GetTopData().WithJournal(&history_), *wire_, *shells_.front(),
                                         FindShell(1), reduced);
    });
    if (status != ReductionStatus::kDone) {
      Explain("TopOpIntMostContinuousReduction",
              error
                  ? VekText("the edges of the wire could not be reduced: ", error->GetKey(), ": ", error->GetMessage())
                  : VekText("the edges of the wire could not be reduced (status ", static_cast<int>(status), ")"));
      VekNoxOutput::GetOut() << "\n VekTopMost...OperatorCx2::WireEdgesLogicalReduction : " << static_cast<int>(status)
                             << "\n\n";
      return kFailed;
    }
    // When there was nothing to gather, this is the input wire itself.
    SetResult(reduced);
    return kDone;
  }

  Status Clean() {
    const VekTopData top_data = GetTopData().WithJournal(&history_);
    const std::unique_ptr<VekTopCleanCrvOperator> clean(VekCreateTopCleanCrvOperator(&Factory(), &top_data, wire_));
    clean->SetFreezeMode(GetFreezeMode());
    // Gap, deformation and minimum edge length are all set to 0 and the continuity to points, so
    // the clean is asked to leave the shape of the wire alone.
    clean->SetConnexityGap(0);
    clean->SetMaxDeformation(0);
    clean->SetContinuityLevel(VekTopCleanCrvOperator::kPoint);
    clean->SetMinimumEdgeLength(0, true);
    if (VekBody* shell = FindShell(0)) {
      clean->SetShell(shell);
      clean->SetLayDown(0);
    }
    clean->SetForceFillEdgeTreatment(kIgnoreFillEdges);
    // 0 stands for not forced and leaves the clean's own setting in place.
    if (forced_local_optimization_ != 0) clean->SetForceLocalOpti3Level(forced_local_optimization_);
    if (const int code = clean->Run(); code != 0) {
      const VekNoxDiagnosis* refusal = clean->GetRefusal();
      Explain("TopOpIntMostContinuousClean",
              refusal ? VekText("the clean of the wire failed: ", refusal->GetKey(), ": ", refusal->GetMessage())
                      : VekText("the clean of the wire failed (status ", code, ")"));
      return kFailed;
    }

    SetResult(clean->GetResult());
    const VekWire* cleaned = PeekResult() ? PeekResult()->GetSingleWire() : nullptr;
    if (!cleaned) {
      Explain("TopOpIntMostContinuousClean", "the clean gave no single wire to compare with the input");
      return kNotComparable;
    }
    // The clean must still exist here, as it is asked what became of each edge of the input.
    deviations_ = CompareJunctions(*clean, *wire_->GetSingleWire(), *cleaned);
    if (deviations_.is_degraded) {
      Explain("TopOpIntMostContinuousDegraded",
              VekText("the clean would open a gap at a junction (gap change ", deviations_.max_g0, ")"));
    }
    return deviations_.is_degraded ? kDegraded : kDone;
  }

  /// Keeps the first reason a step gives for failing.
  void Explain(std::string key, std::string message) {
    // The text is tested and not the key, as the key has a default from the start of the run. Once
    // a step has explained itself, a later message from Gather does not replace it.
    if (!reason_.empty()) return;
    reason_key_ = std::move(key);
    reason_ = std::move(message);
  }

  VekBody* FindShell(std::size_t index) const { return index < shells_.size() ? shells_[index].Get() : nullptr; }

  void SaveForDebugging() const {
    // Looked up once, at the first call in the process, so switching it on later has no effect.
    static const auto debug = VekCX_NNox::GetDebug("MostContinuousGeoInWire");
    if (!debug || !wire_) return;
    // Gather saves before there is a result and RunOperator after it, so for tag 42 the names are
    // MostContinuousGeoInWire-42 and then, if a result was set, MostContinuousGeoInWireIO-42.
    const char* stem = PeekResult() ? "MostContinuousGeoInWireIO-" : "MostContinuousGeoInWire-";
    debug->Named(VekText(stem, wire_->GetPersistentTag())).Save({wire_, FindShell(0), FindShell(1), PeekResult()});
  }

  VekRef<VekBody> wire_;
  std::vector<VekRef<VekBody>> shells_;
  int forced_local_optimization_ = 0;
  /// Reaches the caller's journal only once the result is accepted.
  VekNoxJournalList history_;
  CleanDeviations deviations_;
  // Why the last run failed, from the step that failed.
  std::string reason_key_;
  std::string reason_;
};

}  // namespace

VekTopMostContinuousGeoInWireOperator* VekCreateTopMostContinuousGeoInWireOperator(VekGeoFactory* factory,
                                                                                   const VekTopData* top_data,
                                                                                   VekBody* wire) {
  return new VekTopMostContinuousGeoInWireOperatorCx2(factory, top_data, wire, {});
}

VekTopMostContinuousGeoInWireOperator* VekCreateTopMostContinuousGeoInWireOperator(VekGeoFactory* factory,
                                                                                   const VekTopData* top_data,
                                                                                   VekBody* wire, VekBody* shell) {
  // A null shell is kept as an entry of the list and makes the run refuse; it does not stand for a
  // wire without a shell.
  return new VekTopMostContinuousGeoInWireOperatorCx2(factory, top_data, wire, {shell});
}

VekTopMostContinuousGeoInWireOperator* VekCreateTopMostContinuousGeoInWireOperator(VekGeoFactory* factory,
                                                                                   const VekTopData* top_data,
                                                                                   VekBody* wire, VekBody* shell,
                                                                                   VekBody* second_shell) {
  return new VekTopMostContinuousGeoInWireOperatorCx2(factory, top_data, wire, {shell, second_shell});
}
