#pragma once

#include <gmock/gmock.h>
#include <vek/topology/body.h>
#include <vek/topology/journal/check_journal.h>
#include <vek/topology/journal/journal.h>

#include <vector>

/// EXPECT_TRUE(AccountsFor(journal, *result, {profile, guide})): every face, edge and vertex of the result is a cell of
/// an input or the result of an item, comes from no foreign cell, and is not reported gone.
inline testing::AssertionResult AccountsFor(VekNoxJournalList& journal, const VekBody& result,
                                            const std::vector<const VekGeometry*>& inputs,
                                            VekTopCheckJournal::Cells cells = VekTopCheckJournal::Cells::kAll) {
  VekTopCheckJournal check(VekTopData(nullptr, &journal), &result);
  for (const VekGeometry* input : inputs) check.AddInputObject(input);
  const std::vector<std::string> faults = check.FindFaults(cells);
  if (faults.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << faults.size() << " faults: " << testing::PrintToString(faults);
}

/// The same for the cells that a caller names: faces, free edges, and the edges and ends of wires.
inline testing::AssertionResult AccountsForBorders(VekNoxJournalList& journal, const VekBody& result,
                                                   const std::vector<const VekGeometry*>& inputs) {
  return AccountsFor(journal, result, inputs, VekTopCheckJournal::Cells::kBordering);
}
