#pragma once

#include <vector>

#include "topology/journal/journal_index.h"

namespace vek::topology {

/// The items that say what the journal says about its first origins and last results, without the objects between.
std::vector<VekNoxJournalItem> Compact(const JournalIndex& journal);

}  // namespace vek::topology
