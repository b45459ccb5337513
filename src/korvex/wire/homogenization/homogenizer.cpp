/*
 * Runs the operator's phases in a fixed order on a copy of the set-up, and keeps that copy as the
 * outcome only when every phase has succeeded. The sections have to be read into the set-up
 * beforehand, since the phases work on them. Limiting comes before matching because matching only
 * considers places inside the range that limiting leaves.
 */
#include "wire/homogenization/homogenizer.h"

#include <vek/topology/journal/journal.h>

#include "wire/homogenization/closure.h"
#include "wire/homogenization/coupling.h"
#include "wire/homogenization/degenerate_edges.h"
#include "wire/homogenization/limits.h"
#include "wire/homogenization/matching.h"
#include "wire/homogenization/segmentation.h"

namespace korvex::homogenization {
namespace {

void RunPhases(Workspace& space) {
  const Options& options = space.options;
  if (options.Limits()) {
    if (space.levels.aligns_closures_first) AlignClosurePointsBeforeStart(space);
    LimitWires(space);
  }
  if (options.type != Operator::kLimitOnly) MatchWires(space);
  SegmentWires(space);
  AlignClosurePoints(space);
  if (options.version.removes_degenerate_edges) RemoveExtraneousDegenerateEdges(space);
  for (const Section& section : space.sections) {
    // A result that is still the input body itself is left unfrozen, as it belongs to the caller's
    // wires.
    if (section.result.Get() != section.input.Get()) section.result->Freeze();
  }
}

}  // namespace

void Homogenizer::ReadWires() {
  if (!setup.factory) return;
  const Options& options = setup.options;
  pending_error = VekCatch([&] {
    std::vector<Section> sections;
    for (std::size_t i = 0; i < options.wires.size(); ++i) {
      sections.push_back({options.wires[i], i < options.supports.size() ? options.supports[i] : nullptr});
      sections.back().BuildCurve(setup.top_data);
    }
    // The sections are replaced only once every wire has been read, so an error midway leaves the
    // former ones in place.
    setup.sections = std::move(sections);
  });
}

void Homogenizer::Run() {
  outcome.reset();
  RequireCoupling(setup);
  Workspace space = setup;
  const VekNoxJournalList::Mark start = VekNoxJournalList::Now();
  try {
    RunPhases(space);
  } catch (...) {
    // The outcome was reset at the start, so after a failure GetResults gives nulls rather than
    // the results of an earlier run.
    if (VekNoxJournalList* journal = setup.top_data.GetJournal()) journal->DiscardSince(start);
    throw;
  }
  outcome = std::move(space);
}

std::vector<VekBody*> Homogenizer::GetResults() const {
  std::vector<VekBody*> results(setup.options.wires.size());
  if (outcome) std::ranges::transform(outcome->sections, results.begin(), &Section::result);
  return results;
}

}  // namespace korvex::homogenization
