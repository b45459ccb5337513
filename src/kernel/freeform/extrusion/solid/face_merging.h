#pragma once

#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <functional>

namespace vek::freeform {

/// Merges neighbouring faces on one plane, cylinder, cone, sphere or torus, of the pairs that `may_merge` accepts, and
/// the edges that this leaves in line. With nothing to merge it returns the body itself. The journal may be null.
VekBody& MergeFaces(VekBody& body, const std::function<bool(const VekFace&, const VekFace&)>& may_merge,
                    VekNoxJournalList* journal);

/// Removes each of these edges by merging the two faces on either side, which must lie on one surface, and the edges
/// that this leaves in line; every other edge stays. Throws "TopOpIntSimplify" for an edge that does not part two faces
/// of the body on one surface.
VekBody& MergeFacesAcross(VekBody& body, const std::vector<VekEdge*>& edges, VekNoxJournalList* journal);

}  // namespace vek::freeform
