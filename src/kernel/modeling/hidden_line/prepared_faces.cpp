/*
 * Caches face data for the edge probes: a face's number leads to a slot that is filled once and
 * then reused.
 */
#include "modeling/hidden_line/prepared_faces.h"

#include <BRepTools.hxx>
#include <TopoDS.hxx>
#include <cmath>

namespace vek::hidden_line {

const PreparedFace& PreparedFaces::Of(const TopoDS_Face& face) {
  const int number = rays_.IndexOf(face);
  // Appending to a deque leaves references to its earlier elements valid.
  if (number < 0) return Prepare(face, loose_.emplace_back());
  // Growing moves only the pointers, so references returned earlier stay valid; skipped numbers
  // stay null until requested.
  if (number >= static_cast<int>(faces_.size())) faces_.resize(number + 1);
  std::unique_ptr<PreparedFace>& prepared = faces_[number];
  if (!prepared) Prepare(face, *(prepared = std::make_unique<PreparedFace>()));
  return *prepared;
}

const PreparedFace& PreparedFaces::Prepare(const TopoDS_Face& face, PreparedFace& prepared) const {
  prepared.forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
  double u0, u1, v0, v1;
  BRepTools::UVBounds(prepared.forward, u0, u1, v0, v1);
  // A 3 by 4 parameter box gives 5e-4.
  prepared.step = 1e-4 * std::hypot(u1 - u0, v1 - v0);
  prepared.surface = new BRepAdaptor_Surface(prepared.forward);
  prepared.edge_on = IsSeenEdgeOn(prepared.forward, view_, resolution_);
  return prepared;
}

}  // namespace vek::hidden_line
