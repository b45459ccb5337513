/*
 * Hands a body to one of two face merging routines, with the operator's journal, and publishes the
 * body that comes back as the result.
 */
#include <vek/freeform/simplify.h>
#include <vek/topology/topology.h>

#include "freeform/extrusion/solid/face_merging.h"

VekSimplifyOperator::VekSimplifyOperator(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body)
    : VekTopOperator(factory, top_data), body_(&body) {}

int VekSimplifyOperator::RunOperator() {
  // An empty edge list does not mean there is nothing to do: it offers all pairs of faces for
  // merging, since the predicate below accepts any pair.
  if (!edges_to_remove_.empty()) {
    SetResult(&vek::freeform::MergeFacesAcross(*body_, edges_to_remove_, GetJournal()));
    return 0;
  }
  SetResult(&vek::freeform::MergeFaces(
      *body_, [](const VekFace&, const VekFace&) { return true; }, GetJournal()));
  return 0;
}

void VekSimplifyOperator::RequireDefinitionOfInputAndOutputObjects() { AddInputBody(body_); }

std::unique_ptr<VekSimplifyOperator> VekCreateTopSimplify(VekGeoFactory& factory, const VekTopData& top_data,
                                                          VekBody& body) {
  return std::make_unique<VekSimplifyOperator>(factory, top_data, body);
}
