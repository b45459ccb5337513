// Links free points to a projected edge of another wire that they stop just short of: the edge is split at the foot,
// and its pieces keep the edge's bookkeeping and its ties to the silhouette edges it is the image of.

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "silhouette/repair/projection_stitching.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {
namespace {

// Serves as "no edge found yet" in the search below. It fails the upper limit on the gap, so
// resetting the best distance to it also turns the point down.
constexpr double kInfinite = std::numeric_limits<double>::infinity();

/// The largest distance between the ends of the edges that meet at a vertex.
double GapOf(const VekVertex& vertex) {
  double gap = 0;
  const std::span<VekEdge* const> edges = vertex.GetIncidentEdges();
  // Every pair is compared, an edge with itself included, which adds 0; a vertex with a single
  // edge therefore has a gap of 0.
  for (const VekEdge* a : edges)
    for (const VekEdge* b : edges) gap = std::max(gap, a->GetPointAt(vertex).DistanceTo(b->GetPointAt(vertex)));
  return gap;
}

}  // namespace

// Finds where the sight line through a projected vertex meets a silhouette edge, from three
// sources in turn: what the edge's attribute has on record for `key`, the edge's two ends, and the
// closest approach of line and curve. A line that passes the edge by still returns kVekOk, with
// `side` set to kMissedEdge, so a caller has to look at both. `direction` must have unit length,
// or the projection in the end test is wrong.
VekStatus VekSilhProjectionStitching::LocateVertexOnOriginEdge(const VekMathPoint& origin,
                                                               const VekMathVector& direction, const VekEdge* edge,
                                                               const VekVertex* key, double reach, VekCrvParam& param,
                                                               int& side, double& abscissa) const {
  side = kInside;
  abscissa = 0;
  if (!edge) return kVekFail;
  if (key) {
    int location = 2;
    const VekStatus found = VekSilh2DEdgeAttrib::LocatePoint(*edge, *key, param, location, abscissa);
    if (VekFailed(found)) return kVekFail;
    // A result that is neither a failure nor kVekOk falls through to the geometric tests.
    if (found == kVekOk) {
      side = location;
      return kVekOk;
    }
  }
  if (!edge->GetStartVertex() || !edge->GetEndVertex()) return kVekFail;
  const double resolution = factory_.GetResolution();
  const std::array<VekCrvParam, 2> ends = {edge->GetStartParam(), edge->GetEndParam()};
  for (int k = 0; k < 2; ++k) {
    const VekVertex& vertex = k == 0 ? *edge->GetStartVertex() : *edge->GetEndVertex();
    const double gap = GapOf(vertex);
    const VekMathPoint x = edge->GetPoint(ends[k]);
    const double along = (x - origin).Dot(direction);
    // The end's squared distance from the sight line is held against a sum of squares, so the
    // allowances combine like the sides of a right triangle: a reach of 0.03 and a gap of 0.04,
    // with a tiny resolution, allow about 0.05. The start is tried first and wins if both ends
    // qualify.
    if ((x - (origin + along * direction)).SquareNorm() < reach * reach + resolution * resolution + gap * gap) {
      abscissa = along;
      param = ends[k];
      side = k == 0 ? kAtStart : kAtEnd;
      return kVekOk;
    }
  }
  VekStatus status = kVekOk;
  const VekRef<VekError> failure = VekCatch([&] {
    const VekCurveApproach approach = ApproachOfSightLine(factory_, *edge, origin, direction, scene_size_);
    const VekMathPoint x = edge->GetPoint(approach.first_param);
    bool at_end = false;
    for (int k = 0; k < 2 && !at_end; ++k) {
      const VekVertex& vertex = k == 0 ? *edge->GetStartVertex() : *edge->GetEndVertex();
      const double distance = edge->GetPoint(ends[k]).SquareDistanceTo(x);
      // This cheap test comes first and spares the pairwise GapOf for an end far from the foot. It
      // also caps the end test at the grid length, however wide the gap at the vertex is.
      if (distance < GridLength() * GridLength()) {
        const double gap = std::max(resolution, GapOf(vertex));
        if (distance < gap * gap) {
          side = k == 0 ? kAtStart : kAtEnd;
          at_end = true;
        }
      }
    }
    // The miss test is skipped for a foot at an end, because edges that meet with a gap can leave
    // the sight line farther off than the resolution there.
    if (!at_end && approach.distance > resolution) side = kMissedEdge;
    param = approach.first_param;
    abscissa = approach.second_param - scene_size_;
  });
  if (failure) status = kVekFail;
  return status;
}

// The feet were found on the p-curve, while the split takes parameters of the edge's own curve, so
// each foot is evaluated on the screen and projected onto that curve. An empty result means that
// the split threw or gave fewer than two pieces, and the caller then leaves the edge as it is.
std::vector<VekEdge*> VekSilhProjectionStitching::SplitProjectedEdge(VekEdge& edge,
                                                                     const std::vector<VekSurParam>& feet) {
  std::vector<VekCrvParam> params;
  for (const VekSurParam& uv : feet)
    params.push_back(VekCreateDistanceMin(screen_.EvalPoint(uv), *edge.GetCurve(), edge.GetLimits()).param);
  std::vector<VekEdge*> pieces;
  const VekRef<VekError> failure = VekCatch([&] { pieces = VekTopologicalOperator(factory_).SplitEdge(edge, params); });
  if (failure || pieces.size() < 2) return {};
  return pieces;
}

// Copies the typed attributes of the split edge to each piece, records on the silhouette edges
// where the piece's ends meet them, and adds the piece to created_. FollowSplit has to run first,
// since it looks for the split edge in that same list.
VekStatus VekSilhProjectionStitching::TakeOverPieces(VekEdge& edge, const std::vector<VekEdge*>& pieces) {
  // The silhouette edges that the split edge is the image of.
  std::vector<VekEdge*> origins;
  for (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(edge, nullptr); typed; typed = typed->GetNext()) {
    if (typed->GetOrigin())
      if (auto* owner = dynamic_cast<VekEdge*>(typed->GetOrigin()->GetOwner())) origins.push_back(owner);
  }
  for (VekEdge* piece : pieces) {
    for (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(edge, nullptr); typed; typed = typed->GetNext()) {
      // An attribute without an origin supplies its own cells. The copy is still created with the
      // null origin, so a piece's attribute has an origin exactly where the split edge's attribute
      // has one.
      VekSilhEdgeBasicAttrib* origin = typed->GetOrigin() ? typed->GetOrigin() : typed;
      Cells cells;
      origin->GetOriginCells(cells);
      VekSilhTypedEdgeAttrib::Create(*piece, cells, typed->GetSide(), typed->GetOrigin()).MarkAll();
    }
    if (pieces.size() >= 2 && !origins.empty()) {
      VekVertex* start = piece->GetStartVertex();
      VekVertex* end = piece->GetEndVertex();
      if (!start || !end) return kVekFail;
      // Where the sight lines through the piece's ends meet each silhouette edge.
      struct Meeting {
        VekCrvParam param = 0;
        int side = 2;
        double abscissa = 0;
      };
      std::vector<std::array<Meeting, 2>> meetings(origins.size());
      // One failed location ends both loops and drops the crossings of this piece, since a
      // half-filled `meetings` table cannot be used. The piece itself still goes into created_.
      bool located = true;
      for (int k = 0; k < 2 && located; ++k) {
        VekVertex& vertex = k == 0 ? *start : *end;
        const VekMathPoint at = vertex.GetPosition();
        // Toward the observer.
        VekMathVector sight;
        // The direction is asked for at each vertex because the view may give a different one from
        // point to point.
        if (view_.GetViewDirectionAt(at, sight) != kVekOk) return kVekFail;
        sight = -1 * sight;
        for (std::size_t o = 0; o < origins.size() && located; ++o) {
          Meeting& meeting = meetings[o][k];
          // The vertex is passed as the key, so a position already on record for it is preferred
          // to a computed one. Its own gap is the reach for the end test.
          located = LocateVertexOnOriginEdge(at, sight, origins[o], &vertex, GapOf(vertex), meeting.param, meeting.side,
                                             meeting.abscissa) == kVekOk;
        }
      }
      for (std::size_t o = 0; o < origins.size() && located; ++o) {
        VekSilh2DEdgeAttrib* silhouette = VekSilh2DEdgeAttrib::Get(*origins[o]);
        if (!silhouette) break;
        const Meeting& s = meetings[o][0];
        const Meeting& e = meetings[o][1];
        int orientation = 0;
        // The side values are compared as numbers, so this depends on the order of the constants.
        // Equal sides other than kInside leave the orientation at 0, and no crossing is recorded.
        if (s.side < e.side) {
          orientation = 1;
        } else if (e.side < s.side) {
          orientation = -1;
        } else if (s.side == kInside) {
          // With both ends inside, the parameters decide, corrected by the edge's sense: from 2 to
          // 5 on an edge of sense -1, delta is 3 and the orientation is -1. A difference within
          // the resolution gives no direction, hence 0.
          const double delta = e.param - s.param;
          const int sense = origins[o]->GetSense();
          const double resolution = factory_.GetResolution();
          orientation = delta > resolution ? sense : delta < -resolution ? -sense : 0;
        }
        // A missed end may have produced an orientation above, so both sides are tested again
        // here; the test relies on kMissedEdge ranking below the usable values.
        if (s.side > kMissedEdge && e.side > kMissedEdge && orientation != 0) {
          if (silhouette->AddCrossing(*piece, orientation, {s.param, e.param}, {s.side, e.side}, {start, end},
                                      {s.abscissa, e.abscissa}, true) != kVekOk)
            break;
        }
      }
    }
    created_.emplace_back(piece);
  }
  return kVekOk;
}

// Works in two phases: the free points first choose their edges while the topology is untouched,
// then JoinAtFeet splits and links. Splitting during the search would leave later points measuring
// against edges already replaced, and would cut an edge once per foot instead of once for all its
// feet.
VekStatus VekSilhProjectionStitching::LinkFreePtsToProjectedEdgeWithGap() {
  const VekSilhPassTimer timer;
  const double resolution = factory_.GetResolution();
  const double t = tolerance_;
  const int count = static_cast<int>(records_.size());
  VekStatus status = kVekOk;
  // Keeps the edges in the order in which they were chosen. The map is sorted by address, so
  // walking it instead would let the order of splits vary from run to run.
  std::vector<VekEdge*> targets;
  std::map<VekEdge*, std::vector<GapLink>> links;
  const std::vector<VekWire*> wires = ProjectedWires();

  // A. The nearest edge of another wire, unless two are about as near.
  if (!point_grid_.IsEmpty() && !wire_grid_.IsEmpty()) {
    for (const std::vector<int>* cell : point_grid_.Visited()) {
      const std::vector<int> members = point_grid_.Elements(*cell, count);
      for (const int index : members) {
        VekSilhFreePoint& record = records_[index];
        // A point is filed in several cells when it lies near their borders, so one linked from an
        // earlier cell can turn up again.
        if (record.done) continue;
        const VekSurParam& uv = record.uv;
        // CellAt checks no range when the grid has a single cell, so points outside the wires' box
        // are turned away here.
        if (!(uv.u > wire_grid_.box.u.low && uv.u < wire_grid_.box.u.high && uv.v > wire_grid_.box.v.low &&
              uv.v < wire_grid_.box.v.high))
          continue;
        const std::vector<int>* wire_cell = wire_grid_.CellAt(uv);
        if (!wire_cell) continue;
        const VekMathPoint point = screen_.EvalPoint(uv);
        double best = kInfinite;
        VekEdge* best_edge = nullptr;
        VekCrvParam best_param = 0;
        VekVertex* best_vertex = nullptr;
        bool keep = true;
        for (const int w : wire_grid_.Elements(*wire_cell, static_cast<int>(wires.size()))) {
          if (!keep) break;
          const VekWire* wire = wires[w];
          if (!wire) continue;
          bool own = false;
          // The search in one wire starts from the best distance so far but keeps its finds in
          // locals, because the wire may yet prove to be the point's own and its candidate must
          // then be dropped.
          double running = best;
          VekEdge* candidate = nullptr;
          VekCrvParam candidate_param = 0;
          VekVertex* candidate_vertex = nullptr;
          for (VekEdge* edge : wire->GetEdges()) {
            if (!edge) {
              // A null edge does not stop the pass: the links found are still made, and the
              // failure is returned at the end.
              status = kVekFail;
              break;
            }
            if (edge == record.edge) {
              own = true;
              break;
            }
            const std::optional<VekPCurveSpan> arc = edge->GetPCurveOn(screen_);
            if (!arc || !arc->curve) continue;
            const VekSurLimits box = arc->curve->GetUVBox(arc->GetLimits());
            // The margin is the same t/5 that limits an accepted gap below, so edges out of reach
            // are skipped before the costly projection.
            if (!box.u.Inflated(t / 5).Contains(uv.u) || !box.v.Inflated(t / 5).Contains(uv.v)) continue;
            double distance = kInfinite;
            VekCrvParam foot = 0;
            if (VekCatch([&] {
                  const VekCurveFoot found = VekCreateDistanceMin(point, *arc->curve, arc->GetLimits());
                  distance = found.distance;
                  foot = found.param;
                }))
              continue;
            // With t = 1, distances of 0.100 and 0.105 differ by less than 0.01 and the point is
            // left alone, while 0.100 and 0.120 leave the nearer edge as candidate. Two
            // consecutive edges whose nearest point is their common vertex also count as equally
            // near.
            if (std::abs(distance - running) < t / 100) {
              keep = false;  // two edges about as near: the point is ambiguous
              best = kInfinite;
              best_edge = nullptr;
              break;
            }
            if (distance < running) {
              running = distance;
              candidate = edge;
              candidate_param = foot;
              // A foot at an end of the arc links to the vertex already there; a null vertex marks
              // a foot inside the edge, which needs a split.
              candidate_vertex = std::abs(foot - arc->start) < resolution ? edge->GetStartVertex()
                                 : std::abs(foot - arc->end) < resolution ? edge->GetEndVertex()
                                                                          : nullptr;
            }
          }
          if (candidate_vertex) {
            for (const int other : members)
              if (records_[other].vertex == candidate_vertex) keep = false;  // a pair of free points, joined later
          }
          if (!own && keep && candidate) {
            best = running;
            best_edge = candidate;
            best_param = candidate_param;
            best_vertex = candidate_vertex;
          }
        }
        // Both limits are strict: with t = 0.9 the gap has to lie between 0.01 and 0.18.
        if (best_edge && best > t / 90 && best < t / 5) {
          if (!links.count(best_edge)) targets.push_back(best_edge);
          const VekSurParam foot = best_edge->GetPCurveOn(screen_)->curve->EvalUV(best_param);
          links[best_edge].push_back({best_param, foot, best_vertex, index});
          record.done = true;
        }
      }
    }
  }

  // B. Splits at the feet inside the edges, then the joins.
  std::vector<VekRef<VekEdge>> replaced;  // held until the pass ends
  if (JoinAtFeet(targets, links, replaced) != kVekOk) return kVekFail;
  timer.Trace("VekSilhProjectionStitching::LinkFreePtsToProjectedEdgeWithGap GapComputingTimer", "Gap Computing");
  return status;
}

// The feet inside the target edges split them, and each free point is then merged with its foot or stitched to it.
// The split edges go to `replaced`.
VekStatus VekSilhProjectionStitching::JoinAtFeet(const std::vector<VekEdge*>& targets,
                                                 std::map<VekEdge*, std::vector<GapLink>>& links,
                                                 std::vector<VekRef<VekEdge>>& replaced) {
  const double resolution = factory_.GetResolution();
  for (VekEdge* edge : targets) {
    std::vector<GapLink>& entries = links[edge];
    std::vector<GapLink*> inside;
    for (GapLink& link : entries)
      if (!link.vertex) inside.push_back(&link);
    // The feet go to the split in ascending order along the p-curve, and equal ones keep the order
    // in which they were found.
    std::stable_sort(inside.begin(), inside.end(),
                     [](const GapLink* a, const GapLink* b) { return a->param < b->param; });
    if (!inside.empty()) {
      replaced.emplace_back(edge);
      std::vector<VekSurParam> feet;
      for (const GapLink* link : inside) feet.push_back(link->uv);
      const std::vector<VekEdge*> pieces = SplitProjectedEdge(*edge, feet);
      if (!pieces.empty()) {
        for (GapLink* link : inside) {
          const VekMathPoint at = screen_.EvalPoint(link->uv);
          // Only a split vertex at the foot will do: a split that dropped the foot leaves the link without one.
          double nearest = resolution;
          // The last piece is left out because, in a chain of n pieces, the n - 1 split vertices
          // are all found on the first n - 1.
          for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
            for (VekVertex* vertex : {pieces[k]->GetStartVertex(), pieces[k]->GetEndVertex()}) {
              if (!vertex || vertex == edge->GetStartVertex() || vertex == edge->GetEndVertex()) continue;
              if (vertex->GetPosition().DistanceTo(at) <= nearest) {
                nearest = vertex->GetPosition().DistanceTo(at);
                link->vertex = vertex;
              }
            }
          }
        }
        // Besides the result lists, this moves the free points that named the split edge over to
        // its pieces, so that `free.edge` below is a live edge even when an earlier target was
        // that point's own edge.
        FollowSplit(*edge, pieces);
        if (TakeOverPieces(*edge, pieces) != kVekOk) return kVekFail;
      }
    }
    for (const GapLink& link : entries) {
      if (!link.vertex) {
        records_[link.record].done = false;  // not linked after all: the next pass may still join it
        continue;
      }
      VekSilhFreePoint& free = records_[link.record];
      const VekSurParam d = free.uv - link.uv;
      // The limit is ten times the resolution, compared as squares: at a resolution of 0.001, an
      // offset of (0.003, 0.004) is 0.005 long and merges, while (0.02, 0) gets a stitching edge.
      if (d.u * d.u + d.v * d.v <= 100 * resolution * resolution) {
        // So close that the ends are one: the free end moves to the foot, or else the foot to the free end.
        if (!MergeVertices(*free.vertex, *link.vertex)) MergeVertices(*link.vertex, *free.vertex);
        continue;
      }
      // The sign of the code sets the direction of the new edge: a negative one makes it leave the
      // free point, any other makes it arrive there.
      if (free.code < 0) {
        MakeStitchingEdge(*free.vertex, free.uv, *link.vertex, link.uv, {free.edge});
      } else {
        MakeStitchingEdge(*link.vertex, link.uv, *free.vertex, free.uv, {free.edge});
      }
    }
  }
  return kVekOk;
}

}  // namespace korvex::silhouette
