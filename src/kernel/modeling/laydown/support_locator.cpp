/*
 * Answers which face, edge or vertex of a support lies nearest to a point within a tolerance. Box
 * trees, built once from boxes already widened by that tolerance, select the candidates, and exact
 * distance tools then measure them. Those tools are built on first use and kept, so a query may
 * change the object. Locate combines the face and edge searches and prefers an edge, then a
 * vertex, when the point is close enough.
 */
#include "modeling/laydown/support_locator.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/surfaces/surface.h>

namespace vek::modeling {
namespace {

template <class Cell, class Margin>
std::vector<VekMathBox> MakeBoxes(const std::vector<Cell*>& cells, Margin margin) {
  std::vector<VekMathBox> boxes;
  boxes.reserve(cells.size());
  for (const Cell* cell : cells) boxes.push_back(cell->GetBoundingBox().Inflated(margin(*cell)));
  return boxes;
}

VekSurLimits FindSurroundings(const VekFace& face) {
  const VekSurface& surface = *face.GetSurface();
  VekSurLimits limits = face.Get2DBoundingBox();
  // Each side grows by a tenth of the span. On a periodic surface it also takes at most a third of
  // what is left of the period, so that the widened range does not meet itself: period 12 and span
  // 11.4 give 0.2 on each side, and 0.2 stays free.
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    VekCrvLimits& range = limits[direction];
    const double room = 0.1 * range.Span();
    if (const auto period = surface.GetPeriod(direction)) {
      range = range.Inflated(std::clamp((*period - range.Span()) / 3, 0.0, room));
    } else {
      range = range.Inflated(room).Intersection(surface.GetMaxLimits()[direction]);
    }
  }
  return limits;
}

}  // namespace

SupportLocator::SupportLocator(const VekBody& support, double tolerance)
    : support_(support),
      tolerance_(tolerance),
      faces_(support.GetFaces()),
      edges_(support.GetEdges()),
      face_tree_(MakeBoxes(faces_, [&](const VekFace&) { return tolerance; })),
      edge_tree_(MakeBoxes(edges_, [&](const VekEdge& edge) { return GetReach(edge); })) {}

double SupportLocator::GetReach(const VekEdge& edge) const { return tolerance_ + edge.GetCurve()->GetGap(); }

std::vector<VekEdge*> SupportLocator::FindEdgesNear(const VekMathBox& box) const {
  std::vector<VekEdge*> near;
  for (const int index : edge_tree_.FindMeeting(box)) near.push_back(edges_[index]);
  return near;
}

VekCurveFoot SupportLocator::FindFoot(const VekEdge& edge, const VekMathPoint& point) {
  return prepared_edges_.try_emplace(&edge, *edge.GetCurve(), edge.GetLimits()).first->second.Nearest(point);
}

VekSurfaceFoot SupportLocator::FindFoot(const VekFace& face, const VekMathPoint& point) {
  return Prepare(face).feet.Nearest(point);
}

SupportLocator::PreparedFace& SupportLocator::Prepare(const VekFace& face) {
  // References into an unordered_map survive later insertions, so the returned one stays valid
  // while other faces are prepared.
  if (const auto known = prepared_faces_.find(&face); known != prepared_faces_.end()) return known->second;
  const VekSurLimits limits = FindSurroundings(face);
  PreparedFace prepared{limits, VekDistanceMinPtSur(*face.GetSurface(), limits), VekFaceClassifier(face)};
  return prepared_faces_.emplace(&face, std::move(prepared)).first->second;
}

SupportLocator::Candidate SupportLocator::FindNearestFace(const VekMathPoint& point) {
  Candidate best;
  for (const int index : face_tree_.FindMeeting({point, point})) {
    VekFace& face = *faces_[index];
    const VekSurfaceFoot foot = FindFoot(face, point);
    if (foot.distance > tolerance_ || foot.distance >= best.distance) continue;
    // The foot may lie in the spare room around the face, so it must also pass the classifier.
    // This test comes last and runs only for a foot that would win.
    if (Prepare(face).classifier.Contains(foot.param)) best = {{&face, foot.param}, foot.distance};
  }
  return best;
}

SupportLocator::Candidate SupportLocator::FindNearestEdge(const VekMathPoint& point) {
  Candidate best;
  for (VekEdge* edge : FindEdgesNear({point, point})) {
    const VekCurveFoot foot = FindFoot(*edge, point);
    if (foot.distance <= GetReach(*edge) && foot.distance < best.distance)
      best = {{edge, {}, foot.param}, foot.distance};
  }
  return best;
}

SupportPoint SupportLocator::Locate(const VekMathPoint& point, double edge_snap, double vertex_snap) {
  const Candidate on_face = FindNearestFace(point);
  const Candidate on_edge = FindNearestEdge(point);
  if (!on_edge.place.cell) return on_face.place;

  // What counts is the distance along the face, which is one side of a right triangle.
  const VekEdge& edge = *on_edge.place.cell->As<VekEdge>();
  // With the face 3 away and an edge_snap of 4, an edge counts up to hypot(3, 4) = 5 plus its gap.
  // Where no face was found its distance is infinite, and the edge wins.
  if (on_edge.distance > std::hypot(on_face.distance, edge_snap) + edge.GetCurve()->GetGap()) return on_face.place;

  const VekMathPoint foot = edge.GetPoint(on_edge.place.param);
  const VekOrientation side = foot.DistanceTo(edge.GetStartPoint()) <= foot.DistanceTo(edge.GetEndPoint()) ? 1 : -1;
  if (foot.DistanceTo(edge.GetStartPoint(side)) <= vertex_snap) return {edge.GetStartVertex(side), {}};
  return on_edge.place;
}

}  // namespace vek::modeling
