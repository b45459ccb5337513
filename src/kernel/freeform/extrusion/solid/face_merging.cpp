/*
 * Joins neighbouring faces that lie on one surface by taking out the edges between them. Both
 * entry points gather the edges to remove with their vertices, let Dissolve run the Open CASCADE
 * unifier on the body, and measure the result against the input. MergeFaces looks for edges itself
 * and passes over unfit ones, while MergeFacesAcross is given its edges and throws at the first
 * unfit one. With nothing to remove, both hand back the body they were given.
 */
#include "freeform/extrusion/solid/face_merging.h"

#include <vek/base/error.h>
#include <vek/base/ordered_map.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/tools/sharpness.h>

#include <ShapeUpgrade_UnifySameDomain.hxx>

#include "geometry/occt/guard.h"
#include "occt/algorithm_run.h"
#include "occt/failure.h"

namespace vek::freeform {
namespace {

/// With `free_form`, faces that share a surface of any kind also count: it is the only way to know that a free-form
/// surface is one.
bool AreOneSurface(const VekEdge& edge, const VekFace& a, const VekFace& b, bool free_form = false) {
  const VekSurface& surface = *a.GetSurface();
  const bool shared = free_form && &surface == b.GetSurface() && a.GetSense() == b.GetSense();
  // Elementary surfaces go on to be compared by geometry, so two separate plane objects can match.
  // Any other kind has to be the very same object with the same sense, and only if the caller asks
  // for it.
  if (!shared && !surface.As<VekElementarySurface>()) return false;
  if (&surface.GetMetaClass() != &b.GetSurface()->GetMetaClass()) return false;
  // The two halves of a closed surface stay apart, or there would be a seam.
  if (!surface.As<VekPlane>() && a.GetCommonEdges(b).size() > 1) return false;
  const VekTolerance& tolerance = edge.GetFactory().GetTolerance();
  if (VekGetCreaseAngle(edge, a, b) > tolerance.SmallAngle()) return false;
  const VekMathPoint inner = b.GetPoint(VekFaceClassifier(b).FindInnerPoint());
  // A smooth edge is not enough: cylinders of radius 5 and 3 that touch along a line have no
  // crease there, yet a point inside b lies off a's surface. The widest limits are used because
  // that point is outside the part a covers.
  return VekCreateDistanceMin(inner, surface, surface.GetMaxLimits()).distance <= tolerance.SmallLength();
}

VekBody& Dissolve(const VekBody& body, const VekOrderedSet<const VekCell*>& doomed, VekNoxJournalList* journal) {
  constexpr const char* kTask = "merge the faces on one surface";
  occt::AlgorithmRun run(body.GetFactory(), kTask);
  ShapeUpgrade_UnifySameDomain unifier(run.ToShape(body));
  unifier.SetLinearTolerance(body.GetFactory().GetTolerance().SmallLength());
  unifier.SetAngularTolerance(body.GetFactory().GetTolerance().SmallAngle());
  for (const int dimension : {1, 0}) {
    for (const VekCell* cell : body.GetCells(dimension)) {
      // A kept edge stops its faces from merging and a kept vertex stops its edges from merging.
      // Without these marks the unifier would also join faces the caller never chose.
      if (!doomed.Contains(cell)) unifier.KeepShape(run.ToShape(*cell));
    }
  }
  geometry::Guarded(kTask, [&] { unifier.Build(); });
  const occt::ShapeHistory history{[&](const TopoDS_Shape& shape) { return unifier.History()->Modified(shape); },
                                   [&](const TopoDS_Shape& shape) { return unifier.History()->Generated(shape); }};
  return run.ToBody(unifier.Shape(), history, journal);
}

}  // namespace

VekBody& MergeFaces(VekBody& body, const std::function<bool(const VekFace&, const VekFace&)>& may_merge,
                    VekNoxJournalList* journal) {
  VekOrderedSet<const VekCell*> doomed;
  for (const VekEdge* edge : body.GetEdges()) {
    const std::vector<VekFace*> faces = edge->GetFaces(body);
    if (faces.size() != 2 || !may_merge(*faces[0], *faces[1]) || !AreOneSurface(*edge, *faces[0], *faces[1])) continue;
    doomed.Insert(edge);
    // Frees the end vertices as well, so that the pieces of a border which met at the removed edge
    // can become one.
    doomed.InsertAll(edge->GetVertices());
  }
  if (doomed.empty()) return body;
  VekBody& merged = Dissolve(body, doomed, journal);
  // The input may have faults already, so only an increase is a failure: 2 before and 2 after
  // pass, 3 after do not. An increase also means that front() has an element.
  if (const std::vector<VekBodyFault> faults = VekCheckBody(merged); faults.size() > VekCheckBody(body).size()) {
    occt::FailAlgorithm("Could not merge the faces on one surface: " + faults.front().message);
  }
  return merged;
}

VekBody& MergeFacesAcross(VekBody& body, const std::vector<VekEdge*>& edges, VekNoxJournalList* journal) {
  VekOrderedSet<const VekCell*> doomed;
  for (const VekEdge* edge : edges) {
    const std::vector<VekFace*> faces = edge->GetFaces(body);
    if (faces.size() != 2 || faces[0] == faces[1] || !AreOneSurface(*edge, *faces[0], *faces[1], true)) {
      VekThrow<VekTopOpIntError>("TopOpIntSimplify", "an edge to remove does not part two faces on one surface");
    }
    doomed.Insert(edge);
    doomed.InsertAll(edge->GetVertices());
  }
  if (doomed.empty()) return body;
  VekBody& merged = Dissolve(body, doomed, journal);
  // Each listed edge has to cost at least one face: from 10 faces and 3 edges, 7 faces pass (7 + 3
  // = 10) and 8 fail. An edge listed twice counts twice here.
  if (merged.GetFaces().size() + edges.size() > body.GetFaces().size() ||
      VekCheckBody(merged).size() > VekCheckBody(body).size()) {
    occt::FailAlgorithm("Could not merge the faces on either side of the edges to remove");
  }
  return merged;
}

}  // namespace vek::freeform
