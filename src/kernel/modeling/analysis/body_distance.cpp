/*
 * Finds the smallest distance between two bodies and a point on each that realises it. `Run`
 * gathers candidates from vertices, edge pairs and faces and hands each to `Try`, which projects
 * it onto the second body and back, and keeps the pair if it beats `best_`. The later stages read
 * `best_` to skip work that cannot win, so a good early candidate saves time.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/distance.h>
#include <vek/math/box.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/topology/topology.h>

#include <BRepExtrema_DistShapeShape.hxx>
#include <limits>

#include "geometry/occt/convert.h"
#include "geometry/occt/guard.h"
#include "occt/failure.h"
#include "occt/shape_exporter.h"

namespace {

// Every kind of cell pair proposes a point of the first body; the proposals are then judged on the exact geometry.
class DistanceSearch {
 public:
  DistanceSearch(const VekBody& first, const VekBody& second)
      : first_(first), second_(second), on_first_(first), on_second_(second) {}

  VekDistanceMinBodyBody Run() {
    // A first body of dimension 0 offers its own vertices. Otherwise the second body's vertices
    // are projected onto it, since `Try` takes a point of the first body.
    if (second_.GetDimension() > 0 && first_.GetDimension() == 0) {
      TryVerticesOfFirst();
    } else {
      for (const VekVertex* vertex : second_.GetVertices()) Try(on_first_.Nearest(vertex->GetPosition()).point);
    }
    if (first_.GetDimension() > 0 && second_.GetDimension() > 0) {
      TryVerticesOfFirst();
      TryEdgePairs();
      // Faces cannot improve on a distance of 0, and two bodies without faces need only their
      // vertices and edges.
      if (best_.distance > 0 && (first_.GetDimension() > 1 || second_.GetDimension() > 1)) TryFaces();
      Polish();
    }
    return best_;
  }

 private:
  bool Try(const VekMathPoint& near_first) {
    // The order of the two declarators matters: `first` is projected from `second.point`.
    const VekBodyPoint second = on_second_.Nearest(near_first), first = on_first_.Nearest(second.point);
    const double distance = first.point.DistanceTo(second.point);
    // Only a strict gain counts, so a tie keeps the earlier pair and `Polish` stops once a round
    // gains nothing.
    if (distance >= best_.distance) return false;
    best_ = {distance, first, second};
    return true;
  }

  void TryVerticesOfFirst() {
    const VekMathBox target = second_.GetBoundingBox();
    for (const VekVertex* vertex : first_.GetVertices()) {
      if (target.DistanceTo(vertex->GetPosition()) < best_.distance) Try(vertex->GetPosition());
    }
  }

  void TryEdgePairs() {
    std::vector<std::pair<const VekEdge*, VekMathBox>> others;
    for (const VekEdge* other : second_.GetEdges()) others.emplace_back(other, other->GetBoundingBox());
    for (const VekEdge* edge : first_.GetEdges()) {
      const VekMathBox box = edge->GetBoundingBox();
      for (const auto& [other, other_box] : others) {
        // The gap between the boxes is a lower bound: with boxes 5 apart and a best of 3, the
        // curves need no look.
        if (box.DistanceTo(other_box) >= best_.distance) continue;
        const VekCurveApproach approach =
            VekCreateDistanceMin(*edge->GetCurve(), edge->GetLimits(), *other->GetCurve(), other->GetLimits());
        if (approach.distance < best_.distance) Try(approach.first_point);
      }
    }
  }

  void TryFaces() {
    Try(vek::geometry::Guarded("measure the distance between two bodies", [&] {
      vek::occt::ShapeExporter exporter;
      const BRepExtrema_DistShapeShape search(exporter.BoundaryToShape(first_), exporter.BoundaryToShape(second_),
                                              Extrema_ExtFlag_MIN);
      if (!search.IsDone()) vek::occt::FailAlgorithm("the distance between the faces was not found");
      // Solutions count from 1. Only the point on the first shape is taken, as `Try` finds its
      // partner and measures again.
      return vek::geometry::FromOcct(search.PointOnShape1(1));
    }));
  }

  // Projecting to and fro never moves the two points apart.
  void Polish() {
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds && Try(best_.first.point);) ++round;
  }

  const VekBody& first_;
  const VekBody& second_;
  VekDistanceMinPtBody on_first_;
  VekDistanceMinPtBody on_second_;
  VekDistanceMinBodyBody best_{std::numeric_limits<double>::infinity(), {}, {}};
};

}  // namespace

VekDistanceMinBodyBody VekCreateDistanceMinTopo(const VekBody& first, const VekBody& second) {
  return DistanceSearch(first, second).Run();
}
