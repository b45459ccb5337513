/*
 * Collects the options for cleaning a wire, optionally on a shell, runs the cleaning phases with
 * them and answers questions about the outcome. The setters fill `options_`, which `RunOperator`
 * hands to `RunPhases` in a context once `SetUpMode` has adapted them to the hybrid mode. The
 * phases leave their findings in `outcome_` and `history_`; `Run` then saves the debug bodies and
 * drops what the getters do not need. The descendance getters therefore answer only after a run
 * that left a result and a pass record.
 */
#include "curve/clean/clean_operator.h"

#include <vek/occt/debug_save.h>

#include <cmath>

#include "curve/clean/checks.h"
#include "curve/clean/shell_support.h"

using namespace korvex::clean;

namespace {

/// Why a run ended with `status`, in the caller's words: the key and the message that `RunForResult` carries.
std::pair<const char*, std::string> DescribeRefusal(int status) {
  switch (status) {
    case Operator::kNoShell:
      return {"TopOpInCleanCurveNoShell", "the hybrid mode needs a shell, and none was given"};
    case Operator::kHybridWireOffShell:
      return {"TopOpInCleanCurveWireOffShell", "the wire does not lie on the shell, which cleaning on surfaces needs"};
    case Operator::kWireOffShell:
      return {"TopOpInCleanCurveWireOffShell",
              "the wire does not lie on the shell; request link recovery or a hybrid mode that lays it down"};
    case Operator::kReductionFailed:
      return {"TopOpIntCleanCurveReduction", "the reduction of the wire's cells failed"};
    case Operator::kLayDownFailed:
      return {"TopOpIntCleanCurveLayDown", "the wire could not be laid down on the shell"};
    case Operator::kLaidBodyIsNoWire:
      return {"TopOpIntCleanCurveLayDown", "laying the wire down on the shell gave no wire"};
    case Operator::kNoResult:
      return {"TopOpIntCleanCurveNoResult", "no cleaned wire came out of the passes"};
    default:
      break;
  }
  if (status < Operator::kPassFailed)
    return {"TopOpIntCleanCurveStep", VekText("the run stopped with status ", status)};
  // Tested from the highest range down, so the first bound that the status reaches names the step.
  const char* step = status >= Operator::kHybridResultFailed ? "the hybrid result"
                     : status >= Operator::kJournalFailed    ? "the journal"
                     : status >= Operator::kCleanIn3DFailed  ? "the cleaning in 3D"
                                                             : "a cleaning pass";
  // Integer division drops the last two digits: a status of 312 gives the base 300 and the step
  // code 12.
  const int base = status / 100 * 100;
  return {"TopOpIntCleanCurveStep", VekText(step, " failed (step code ", status - base, ")")};
}

/// Gives the kind of a descent, if that is known, and tells whether there is a result cell.
bool ReadDescent(const Descent& descent, int& kind) {
  // For any other type `kind` keeps the value the caller had in it.
  if (descent.type == Descent::Type::kDeleted) kind = Operator::kDisappeared;
  if (descent.type == Descent::Type::kAlone) kind = Operator::kAlone;
  if (descent.type == Descent::Type::kMerged) kind = Operator::kMerged;
  return descent.Survives();
}

}  // namespace

VekTopCleanCrvOperator* VekCreateTopCleanCrvOperator(VekGeoFactory* factory, const VekTopData* top_data,
                                                     VekBody* wire) {
  // A null argument gives null without an error, which the caller must test for; a body that is no
  // wire throws instead.
  if (!factory || !wire) return nullptr;
  CheckWireBody(*wire);
  return new VekTopCleanCrvOperatorCx6(*factory, top_data, *wire);
}

VekTopCleanCrvOperatorCx6::VekTopCleanCrvOperatorCx6(VekGeoFactory& factory, const VekTopData* top_data, VekBody& wire)
    : VekTopCleanCrvOperator(&factory, top_data), wire_(&wire), options_(factory.GetTolerance()) {}

// Options.

int VekTopCleanCrvOperatorCx6::SetFinite(double& option, double value, const char* setter) {
  if (!std::isfinite(value)) ThrowInvalidInput(setter, " takes a finite value, not ", value);
  return Set(option, value);
}

int VekTopCleanCrvOperatorCx6::SetMaxDeformation(double distance) {
  // A NaN passes this comparison, and it is `SetFinite` that refuses it.
  if (distance < 0) ThrowInvalidInput("SetMaxDeformation takes a distance of 0 or more, not ", distance);
  return SetFinite(options_.max_deformation, distance, "SetMaxDeformation");
}

int VekTopCleanCrvOperatorCx6::SetMinimumEdgeLength(double length, bool is_absolute) {
  // Comes first because it throws on a value that is not finite; the absolute flag then keeps its
  // earlier value too.
  SetFinite(options_.min_edge_length, length, "SetMinimumEdgeLength");
  options_.min_edge_length_is_absolute = is_absolute;
  return 0;
}

int VekTopCleanCrvOperatorCx6::SetLayDownToleranceFHM2D3D(double tolerance) {
  const VekTolerance& limits = Factory().GetTolerance();
  return SetWithin(options_.lay_down_tolerance, tolerance, limits.Resolution(), limits.CoarseLength());
}

// Splits one code into separate options. The codes that switch off a search clear its flag and are
// stored as treatment 0; a later call with another code does not set the flag again. A code above
// `kStopAfterPhase` also names the phase to stop after: `kStopAfterPhase` + 2 gives phase 2.
int VekTopCleanCrvOperatorCx6::SetForceFillEdgeTreatment(int treatment) {
  const bool finds_no_junctions = treatment == kFindNeither || treatment == kFindNoJunctionEdges;
  const bool finds_no_confusions = treatment == kFindNeither || treatment == kFindNoConfusionEdges;
  if (finds_no_junctions) options_.finds_junction_edges = false;
  if (finds_no_confusions) options_.finds_confusion_edges = false;
  if (treatment > kStopAfterPhase) options_.stop_after = static_cast<Phase>(treatment - kStopAfterPhase);
  return Set(options_.force_fill_edge_treatment, finds_no_junctions || finds_no_confusions ? 0 : treatment);
}

int VekTopCleanCrvOperatorCx6::SetDebugOutputs(const char* label, const char* sub_label) {
  trace_.SetLabels(label, sub_label);
  return 0;
}

// Adds to the elements fixed by earlier calls rather than replacing them. Null cells are skipped,
// and a cell foreign to the wire throws, with the cells before it already added.
int VekTopCleanCrvOperatorCx6::SetFixedElements(const VekList<VekCell*>& cells) {
  const VekWire& wire = CheckWireBody(*wire_);
  for (VekCell* cell : cells) {
    if (!cell) continue;
    if (!wire.Contains(*cell)) {
      VekThrow<VekTopOpInError>("TopOpInCleanCrvInvalidFixedElement_ERR_6501",
                                "a fixed element is neither an edge nor a vertex of the wire");
    }
    if (auto* edge = cell->As<VekEdge>()) options_.fixed.edges.emplace_back(edge);
    if (auto* vertex = cell->As<VekVertex>()) options_.fixed.vertices.emplace_back(vertex);
  }
  return 0;
}

// Returns 1 for a null shell and 2 when it cannot be determined whether the link is recoverable; a
// shell of the wrong kind throws before anything is stored.
int VekTopCleanCrvOperatorCx6::SetShell(VekBody* shell, bool recover_link) {
  if (!shell) return 1;
  CheckShellBody(*shell);
  shell_ = shell;
  // Cleared so that a recovery requested for an earlier shell does not carry over. It is set again
  // only if the wire lies off this shell and recovery is asked for.
  options_.recovers_link = false;
  trace_.Line("DumpInputLayDownMode :\nGestion de reconstitution du posage du wire d'entree : iLyingOnLinkRecovery = ",
              recover_link ? "1 demande de posage" : "0 pas de demande de posage");
  if (!LiesOn(*wire_, *shell)) {
    if (!recover_link) {
      trace_.Line(" VekTopCleanCrvOperatorCx6::SetShell : Pas de lien existant");
      veknoxerror();
    } else if (const int status = RequestLinkRecovery()) {
      return status;
    }
  }
  // Replaces any lay-down option set before, so a caller who wants another value must set it after
  // the shell.
  return SetLayDown(1);
}

int VekTopCleanCrvOperatorCx6::RequestLinkRecovery() {
  // There are three answers: no value means the test itself failed and gives status 2, false
  // throws, and true records the request for the run.
  const std::optional<bool> is_localizable =
      IsWireLocalizableOnShell(GetSoftwareConfiguration(), *shell_, CheckWireBody(*wire_));
  if (!is_localizable) {
    trace_.Line(" VekTopCleanCrvOperatorCx6::SetShell : IsLyingOnLinkRecoverable : ERROR");
    return 2;
  }
  if (!*is_localizable) {
    trace_.Line(" VekTopCleanCrvOperatorCx6::SetShell : Pas de reconstitution possible du lien");
    VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "the wire does not lie on the shell");
  }
  return Set(options_.recovers_link, true);
}

// The run.

int VekTopCleanCrvOperatorCx6::Run() {
  if (GetDebugLevel() >= 0) TraceInput();
  int status = kDone;
  // The error is held back so that the clean-up below also happens after a failure, and is thrown
  // again once that is done.
  const VekRef<VekError> error = VekCatch([&] { status = VekTopOperator::Run(); });
  // Must precede the reset of the stages, from which it takes the bodies to save.
  SaveBodiesInListNNox();
  if (trace_.HasLabel()) trace_.Line("DeleteAddedBodiesInList :");
  outcome_.stages = {};
  outcome_.result.Reset();
  // Without a result the descent indices have no wire to point into; dropping the record makes the
  // descendance getters return 1.
  if (!PeekResult()) outcome_.pass.reset();
  // After a failure `GetResult` then has no entries to give to a caller's journal.
  if (error || status != kDone) history_.Clear();
  if (error) error->Throw();
  if (status != kDone) trace_.Line(" VekTopCleanCrvOperatorCx6::Run : status ", status);
  return status;
}

int VekTopCleanCrvOperatorCx6::RunOperator() {
  // The traces of an earlier run go first, before any check can throw, so that a failed run does
  // not show the old result.
  SetResult(nullptr);
  outcome_ = {};
  history_.Clear();
  // Saved ahead of the checks, so the inputs of a refused run are kept as well.
  if (const auto debug = VekCX_NNox::GetDebug(VekText("TopCleanCrvI-", wire_->GetPersistentTag()))) {
    debug->Save({wire_, shell_});
  }
  // Creation made the same check, but the body may have changed since then.
  CheckWireBody(*wire_);
  // Has to come before the context is built, because the hybrid modes change the options that it
  // carries.
  if (const int status = SetUpMode()) return RefuseWith(status);

  // The top data goes in without its journal: the phases record in `history_`, which is inserted
  // into the operator's journal once, after they end.
  const Context context{Factory(), GetTopData().WithoutJournal(), options_, LevelFlags(GetLevel()), trace_, shell_};
  const int status = RunPhases(context, *wire_, history_, outcome_);
  SetResult(outcome_.result);
  if (VekNoxJournalList* journal = GetJournal()) journal->InsertJournal(history_);
  return status == kDone ? status : RefuseWith(status);
}

int VekTopCleanCrvOperatorCx6::RefuseWith(int status) {
  auto [key, message] = DescribeRefusal(status);
  return Refuse(status, key, std::move(message));
}

/// The hybrid modes impose options, which stay after the run.
int VekTopCleanCrvOperatorCx6::SetUpMode() {
  const int mode = options_.hybrid_mode;
  // A wire counts as off the shell only when there is a shell and no link recovery was requested.
  // Without a hybrid mode, or when cleaning on surfaces, that ends the run; the modes that lay the
  // wire down accept it.
  const bool is_off_shell = shell_ && !options_.recovers_link && !LiesOn(*wire_, *shell_);
  if (mode == kNoHybrid) return is_off_shell ? kWireOffShell : kDone;
  if (!shell_) return kNoShell;
  if (mode == kCleanOnSurfaces && is_off_shell) return kHybridWireOffShell;
  // Undoes the 1 that `SetShell` stored, for every hybrid mode.
  SetLayDown(0);
  if (mode == kLayDownAndClean) {
    SetCellReduction(true);
    SetForceFillEdgeTreatment(kFindNoConfusionEdges);
  } else if (mode == kLayDownOnly) {
    // Laying down only: the gaps and the minimum length become 0, reduction and both searches go
    // off, and the deformation may not exceed the factory's resolution.
    SetContinuityLevel(kPoint);
    SetConnexityGap(0);
    SetConnexityMinGap(0);
    SetMinimumEdgeLength(0, true);
    SetCellReduction(false);
    SetForceFillEdgeTreatment(kFindNeither);
    SetMaxDeformation(Factory().GetResolution());
  }
  return kDone;
}

void VekTopCleanCrvOperatorCx6::TraceInput() {
  VekNoxOutput& output = VekNoxOutput::GetOut();
  const std::string rule = std::string(74, '=') + "\n";
  output << rule << "-> CleanCrv Input body wire " << wire_->GetPersistentTag() << "\n";
  if (shell_) output << "   CleanCrv Input body shell " << shell_->GetPersistentTag() << "\n";
  output << rule;
  Dump(output);
}

void VekTopCleanCrvOperatorCx6::SaveBodiesInListNNox() const {
  const Stages& stages = outcome_.stages;
  // The tag in the file name is that of the reduced wire if the run got that far, else that of the
  // input.
  const VekTag tag = (stages.reduced ? stages.reduced : wire_)->GetPersistentTag();
  const auto debug = VekCX_NNox::GetDebug(VekText("TopCleanCrvIO-", tag));
  if (!debug) return;
  const std::pair<const char*, const VekBody*> labelled[] = {{" Wire Input ", wire_},
                                                             {" Shell ", shell_},
                                                             {" Wire TopMost ", stages.reduced},
                                                             {" Wire Posage ", stages.laid},
                                                             {" Wire Clean2D ", stages.on_shell},
                                                             {" Wire Clean3D ", stages.in_space},
                                                             {" Wire Resultat ", PeekResult()}};
  std::vector<const VekBody*> bodies;
  for (const auto& [label, body] : labelled) {
    // Stages that the run did not reach are null and are left out.
    if (!body) continue;
    VekNoxOutput::GetOut() << " VekTopClean...Cx6::SaveBodiesInListNNox : Body to save :" << label
                           << ", tag = " << body->GetPersistentTag() << "\n";
    bodies.push_back(body);
  }
  debug->Save(bodies);
}

// Results.

VekBody* VekTopCleanCrvOperatorCx6::GetResult(VekNoxJournalList* journal) {
  // The operator's own journal received the history at the end of `RunOperator`; inserting it
  // again would double the entries.
  if (journal && journal != GetJournal()) journal->InsertJournal(history_);
  return PeekResult();
}

int VekTopCleanCrvOperatorCx6::GetImprovementPoints(std::vector<VekMathPoint>& on_input,
                                                    std::vector<VekMathPoint>& on_result) {
  const VekCurvesImprovement::Deformation& deformation = outcome_.deformation;
  // With no deformation the return is 0 after a run with a pass record and 1 otherwise, and both
  // lists stay as the caller passed them. A caller must not take 0 to mean that there are points.
  if (deformation.distance == 0) return outcome_.pass ? 0 : 1;
  on_input = {deformation.on_input};
  on_result = {deformation.on_output};
  return 0;
}

int VekTopCleanCrvOperatorCx6::GetEdgeDescendance(const VekEdge* edge, int& kind, VekEdge*& result) {
  result = nullptr;
  const std::optional<PassRecord>& pass = outcome_.pass;
  // Edge ranks start at 1, so 0 can stand for a null edge, a missing pass record and an edge that
  // is not in the pass's input alike.
  const int rank = edge && pass ? pass->input->GetIndexOfEdge(*edge) : 0;
  if (rank == 0) return 1;
  const Descent& descent = pass->descendance.edges[rank];
  // The index counts in the wire that this pass produced. An edge without a descendant still
  // returns 0, with a null `result`.
  if (ReadDescent(descent, kind)) result = GetWireDomain(*pass->result)->GetEdge(descent.index);
  return 0;
}

int VekTopCleanCrvOperatorCx6::GetVertexDescendance(const VekVertex* vertex, int& kind, VekVertex*& result) {
  result = nullptr;
  const std::optional<PassRecord>& pass = outcome_.pass;
  // Unlike for edges, absence is an empty optional here, so a rank of 0 would be looked up like
  // any other.
  const std::optional<int> rank = vertex && pass ? pass->input->GetIndexOfVertex(*vertex) : std::nullopt;
  if (!rank) return 1;
  const Descent& descent = pass->descendance.vertices[*rank];
  if (ReadDescent(descent, kind)) result = GetWireDomain(*pass->result)->GetVertex(descent.index);
  return 0;
}
