/*
 * Joins edges of a wire that follow the same curves of one or two shells into single edges. A
 * classifier finds the runs of such edges; GatherPieces turns each run, and each edge outside the
 * runs, into one piece, in the order of the wire. BuildWire makes the new wire from the pieces and
 * Report writes its history by rank, so pieces and new edges must stay in the same order. Until
 * the new wire is built, the result is the input wire.
 */
#include "curve/most_continuous/logical_reduction.h"
#include "curve/level_flags.h"

#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include "curve/most_continuous/wire_edge_classifier.h"

namespace korvex::curve {
namespace {

using Classifier = VekWireEdgeClassifier;

/// What gives one edge of the result.
struct Piece {
  VekCurveSpan span;
  std::vector<const VekEdge*> origins;
  // Stays false for a run. An edge outside the runs keeps its status, which BuildWire sets again
  // on the new edge.
  bool plugs_gap = false;
};

Piece PieceOf(const VekOrientedEdge& edge) {
  const auto span = edge->GetSpan(edge.orientation);
  return {{span.curve, span.start, span.end, span.orientation},
          {edge.cell},
          edge->GetJunctionStatus() == VekJunctionStatus::kPlugsGap};
}

// Five edges placed outside, start, middle, end and outside give three pieces, with one, three and
// one origins.
ReductionStatus GatherPieces(const VekWire& wire, const Classifier& classifier, short level,
                             std::vector<Piece>& pieces) {
  EdgeRun run;
  for (const VekOrientedEdge edge : wire.GetOrientedEdges()) {
    const Classifier::RunPlace place = Classifier::PlaceOf(classifier.GetMatchCode(*edge.cell));
    if (place == Classifier::kOutsideRuns) {
      if (!run.edges.empty()) return ReductionStatus::kRunLeftOpen;
      pieces.push_back(PieceOf(edge));
      continue;
    }
    if (place == Classifier::kRunStart) {
      run = {{}, classifier.GetFirstMatchedCurve(*edge.cell), classifier.GetSecondMatchedCurve(*edge.cell)};
    }
    run.edges.push_back(edge);
    if (place != Classifier::kRunEnd) continue;

    Piece& piece = pieces.emplace_back();
    if (const ReductionStatus status = FindRunCurve(run, level, piece.span); status != ReductionStatus::kDone) {
      return status;
    }
    // Emptying the run here lets the next edge outside the runs pass the test for a run left open.
    for (const VekOrientedEdge& origin : std::exchange(run, {}).edges) piece.origins.push_back(origin.cell);
  }
  return ReductionStatus::kDone;
}

VekBody& BuildWire(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<Piece>& pieces, bool closed) {
  std::vector<VekCurveSpan> spans;
  for (const Piece& piece : pieces) spans.push_back(piece.span);
  // The builder gets no journal, as Report names the original edges as the parents of the new
  // ones.
  VekTopWire builder(factory, top_data.WithoutJournal(), std::move(spans));
  if (closed) builder.CloseWire();
  builder.SetFreezeMode(VekBodyFreezeMode::kOff);
  VekBody& body = builder.RunForResult();
  for (int rank = 1; rank <= std::ssize(pieces); ++rank) {
    if (pieces[rank - 1].plugs_gap) builder.GetWire()->GetEdge(rank)->SetJunctionStatus(VekJunctionStatus::kPlugsGap);
  }
  return body;
}

void Report(const VekTopData& top_data, const VekWire& input, const std::vector<Piece>& pieces, const VekWire& result) {
  VekNoxJournalList& journal = *top_data.GetJournal();
  for (int rank = 1; rank <= std::ssize(pieces); ++rank) {
    journal.ReportCreation(pieces[rank - 1].origins, result.GetEdge(rank));
  }
  // A closed wire of one curve has two edges.
  if (result.GetNbEdges() > std::ssize(pieces) && LevelFlags(top_data.GetLevel()).handles_closed_int_curves) {
    // Both edges of such a wire come from the origins of the single piece.
    journal.ReportCreation(pieces.front().origins, result.GetEdge(2));
  }
  journal.ReportCreation(input.GetStartVertex(), result.GetStartVertex(), VekNoxJournalInfo(1));
  journal.ReportCreation(input.GetEndVertex(), result.GetEndVertex(), VekNoxJournalInfo(2));
}

}  // namespace

ReductionStatus WireEdgesLogicalReduction(VekGeoFactory& factory, const VekTopData& top_data, VekBody& wire,
                                          const VekBody& shell, const VekBody* second_shell, VekBody*& result) {
  result = &wire;
  const VekWire* input = wire.GetSingleWire();
  if (!input) return ReductionStatus::kWrongDomain;
  // A closed wire of one curve has two edges, so a closed wire with two cannot get shorter; an
  // open one needs at least two edges before any can be joined.
  if (input->GetNbEdges() <= (input->IsClosed() ? 2 : 1)) return ReductionStatus::kDone;
  if (!shell.GetSingleShell() || (second_shell && !second_shell->GetSingleShell())) {
    return ReductionStatus::kWrongDomain;
  }

  Classifier classifier(&factory, top_data.GetSoftwareConfiguration(), false, &wire, &shell, second_shell);
  if (classifier.Run() != 0) return ReductionStatus::kClassifierFailed;
  if (classifier.GetNbMatchedEdges() == 0) return ReductionStatus::kDone;

  std::vector<Piece> pieces;
  const ReductionStatus status = GatherPieces(*input, classifier, top_data.GetLevel(), pieces);
  if (status != ReductionStatus::kDone) return status;
  result = &BuildWire(factory, top_data, pieces, input->IsClosed());
  Report(top_data, *input, pieces, *result->GetSingleWire());
  return ReductionStatus::kDone;
}

}  // namespace korvex::curve
