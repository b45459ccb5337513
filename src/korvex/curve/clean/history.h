#pragma once

#include <span>

#include "curve/clean/descendance.h"

namespace korvex::clean {

/// Each result edge is created from the edges that became it; the others are deleted.
void ReportEdgesFromRecords(VekNoxJournalList& journal, const VekWire& wire, const Descendance& descendance,
                            const VekWire& result);
/// Each result edge is created from all edges.
void ReportEdgesAllToAll(VekNoxJournalList& journal, const VekWire& wire, const VekWire& result);
/// Each result vertex is created from the vertices that became it or, without any, from all edges.
void ReportVertices(VekNoxJournalList& journal, const VekWire& wire, const Descendance& descendance,
                    const VekWire& result);

/// The numbers that the journal gives the ends of an open wire.
enum class EndInfo { kStart = 1, kEnd = 2 };

/// The number that the journal gives the vertex of that rank: its end's at the ends of an open wire.
VekNoxJournalList::Info InfoOfVertex(const VekWire& wire, int rank);

/// Makes the journal lead straight from the input to the result, past the bodies that were made on the way.
void CompactJournal(VekNoxJournalList& journal, const VekBody& input, const VekBody& result);

}  // namespace korvex::clean
