#pragma once

#include <vek/base/export.h>
#include <vek/topology/fwd.h>
#include <vek/topology/journal/journal.h>

class VekTopologicalOperator;

// Journal items in the forms that the operators which build wires share. Without a journal they do nothing.

/// One item from one object to another, or to nothing. Nothing is reported without `from`.
KORVEX_API void Report(VekNoxJournalList* journal, VekJournalItemType type, const VekGeometry* from,
                       const VekGeometry* to, VekNoxJournalList::Info info = {});

/// One item from an end of one edge to an end of another. End 1 is the start vertex, any other the end vertex.
KORVEX_API void ReportOnVertices(VekNoxJournalList* journal, const VekEdge* from, int from_end, const VekEdge* to,
                                 int to_end, VekJournalItemType type);

/// Reports each edge of the body's leading wires as created from the sources, and the two ends of each open one as
/// created from nothing, with the numbers 1 and 2.
KORVEX_API void ReportWireCreation(VekNoxJournalList* journal, const VekBody* wire,
                                   const VekList<VekGeometry*>& sources, VekNoxJournalList::Info info = {});

/// Drops the lying-on links that splitting by a face left on an edge and its vertices.
KORVEX_API void CleanerFace2(const VekFace* face, VekEdge* edge, const VekTopologicalOperator* splitter);
