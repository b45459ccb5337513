// Joins free points that lie close to each other on the screen: point to point, or one point onto the other's edge.

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "silhouette/repair/projection_stitching.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {
namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

struct Foot {
  double distance = kInfinite;
  VekCrvParam param = 0;
  int end = 0;  ///< -1 at the edge's start, +1 at its end, 0 inside
};

/// The foot of a point on the p-curve of an edge on the screen, between its vertex parameters.
Foot FootOn(const VekEdge* edge, const VekSurface& screen, const VekMathPoint& point, double resolution) {
  Foot foot;
  if (!edge) return foot;
  const std::optional<VekPCurveSpan> arc = edge->GetPCurveOn(screen);
  if (!arc || !arc->curve) return foot;
  VekCatch([&] {
    const VekCurveFoot found = VekCreateDistanceMin(point, *arc->curve, arc->GetLimits());
    foot.distance = found.distance;
    foot.param = found.param;
  });
  if (std::abs(foot.param - arc->start) < resolution) {
    foot.end = -1;
  } else if (std::abs(foot.param - arc->end) < resolution) {
    foot.end = 1;
  }
  return foot;
}

bool SameUV(const VekSurParam& a, const VekSurParam& b, double resolution) {
  const VekSurParam d = a - b;
  return d.u * d.u + d.v * d.v < resolution * resolution;
}

}  // namespace

VekStatus VekSilhProjectionStitching::StitchFreePtsToEachOthers() {
  const VekSilhPassTimer timer;
  FindStitchCandidates();
  KeepClosestLinks();
  SnapLinksToOneParameter();
  DropLinksAcrossProjection();
  std::vector<VekRef<VekEdge>> replaced;  // held until the pass ends, as records and the lists still name them
  if (SplitEdgesAtLinks(replaced) != kVekOk) return kVekFail;
  JoinLinkedPoints();
  timer.Trace("VekSilhProjectionStitching::StitchFreePtsToEachOthers StichingTimer", "Stiching");
  return kVekOk;
}

// Candidates, pair by pair within one cell of the grid.
void VekSilhProjectionStitching::FindStitchCandidates() {
  const double resolution = factory_.GetResolution();
  const int count = static_cast<int>(records_.size());
  const double slack = resolution * resolution;
  const double t = tolerance_;
  const auto add = [&](VekSilhFreePoint& record, VekSilhStitchCandidate candidate) {
    candidate.tolerance = resolution;
    candidate.number = static_cast<int>(record.candidates.size()) + 1;
    record.candidates.push_back(candidate);
  };
  const auto has_partner = [](const VekSilhFreePoint& record, int partner) {
    return std::any_of(record.candidates.begin(), record.candidates.end(),
                       [&](const VekSilhStitchCandidate& c) { return c.partner == partner; });
  };

  if (!point_grid_.IsEmpty()) {
    for (const std::vector<int>* cell : point_grid_.Visited()) {
      const std::vector<int> members = point_grid_.Elements(*cell, count);
      for (std::size_t x = 0; x < members.size(); ++x) {
        for (std::size_t y = x + 1; y < members.size(); ++y) {
          const int ia = members[x], ib = members[y];
          VekSilhFreePoint& a = records_[ia];
          VekSilhFreePoint& b = records_[ib];
          if (a.done || b.done || a.edge == b.edge || (side_ && a.code == b.code)) continue;
          const VekMathPoint pa = screen_.EvalPoint(a.uv), pb = screen_.EvalPoint(b.uv);
          const double d0 = pa.SquareDistanceTo(pb);
          if (d0 >= 4 * t * t) continue;
          VekNoxOutput::GetOut() << " Poec Search \n";
          const Foot on_a = FootOn(a.edge, screen_, pb, resolution);
          const Foot on_b = FootOn(b.edge, screen_, pa, resolution);
          const double da = on_a.distance * on_a.distance, db = on_b.distance * on_b.distance;
          // A point lands on the other's edge when that is nearer than the other point; a landing farther than the
          // tolerance is no link.
          enum { kP, kA, kB } kind = kP;
          if (da < d0 + slack && da < db + slack) {
            if (!(on_a.distance < t)) continue;
            kind = kA;
          } else if (db < d0 + slack && db < da + slack) {
            if (!(on_b.distance < t)) continue;
            kind = kB;
          }
          bool already = has_partner(a, ib);
          // One point lands on the other's edge: inside it, which is then split, or at its far end.
          const auto land = [&](VekSilhFreePoint& host, int host_index, const Foot& foot,
                                const VekMathPoint& host_point, VekSilhFreePoint& guest, int guest_index,
                                const Foot& guest_foot, double distance) {
            const std::optional<VekPCurveSpan> arc = host.edge->GetPCurveOn(screen_);
            if (!arc || !arc->curve) return false;
            const VekSurParam uv = arc->curve->EvalUV(foot.param);
            if (screen_.EvalPoint(uv).SquareDistanceTo(host_point) <= 4 * resolution * resolution) return false;
            bool added = false;
            if (foot.end == 0) {
              already = std::any_of(host.candidates.begin(), host.candidates.end(),
                                    [&](const auto& c) { return SameUV(c.uv, uv, resolution); });
              for (const VekSilhStitchCandidate& c : guest.candidates)
                for (const VekSilhStitchCandidate& d : records_[c.partner].candidates)
                  if (SameUV(d.uv, uv, resolution)) already = true;
              if (!already) {
                add(host, {distance, true, foot.param, uv, nullptr, nullptr, guest_index});
                added = true;
              }
            } else {
              VekVertex* end = foot.end < 0 ? host.edge->GetStartVertex() : host.edge->GetEndVertex();
              const VekCrvParam at = foot.end < 0 ? arc->start : arc->end;
              VekVertex* guest_far = guest.edge->GetStartVertex() == guest.vertex ? guest.edge->GetEndVertex()
                                                                                  : guest.edge->GetStartVertex();
              if (guest_far == end) {
                already = true;  // the two edges meet there already
              } else {
                add(host, {distance, false, at, arc->curve->EvalUV(at), end, host.edge, guest_index});
                added = true;
              }
            }
            if (added && !already)
              add(guest, {distance, false, guest_foot.param, guest.uv, guest.vertex, guest.edge, host_index});
            return true;
          };
          bool handled = false;
          if (kind == kA && !already) handled = land(a, ia, on_a, pa, b, ib, on_b, da);
          if (kind == kB && !already) handled = land(b, ib, on_b, pb, a, ia, on_a, db);
          if (!handled && !already) {
            add(a, {d0, false, on_a.param, a.uv, a.vertex, a.edge, ib});
            add(b, {d0, false, on_b.param, b.uv, b.vertex, b.edge, ia});
          }
        }
      }
    }
  }
}

// A point keeps the links that its partners do not hold a closer one against.
void VekSilhProjectionStitching::KeepClosestLinks() {
  const int count = static_cast<int>(records_.size());
  const auto by_distance = [](const VekSilhStitchCandidate& a, const VekSilhStitchCandidate& b) {
    const double band = a.tolerance * a.tolerance;
    if (a.distance < b.distance - band) return true;
    if (a.distance > b.distance + band) return false;
    return a.number < b.number;
  };
  for (int r = 0; r < count; ++r) {
    std::vector<VekSilhStitchCandidate>& candidates = records_[r].candidates;
    if (candidates.size() <= 1) continue;
    std::stable_sort(candidates.begin(), candidates.end(), by_distance);
    for (std::size_t k = candidates.size() - 1; k >= 1; --k) {
      std::vector<VekSilhStitchCandidate>& other = records_[candidates[k].partner].candidates;
      const double distance = candidates[k].distance;
      if (other.size() > 1 &&
          std::any_of(other.begin(), other.end(), [&](const auto& c) { return c.distance < distance; })) {
        const auto back = std::find_if(other.begin(), other.end(), [&](const auto& c) { return c.partner == r; });
        if (back != other.end()) other.erase(back);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
  }
}

// Links that land at nearly one parameter land at one.
void VekSilhProjectionStitching::SnapLinksToOneParameter() {
  const double resolution = factory_.GetResolution();
  for (VekSilhFreePoint& record : records_) {
    if (record.candidates.size() <= 1) continue;
    std::stable_sort(record.candidates.begin(), record.candidates.end(), [](const auto& a, const auto& b) {
      if (a.param < b.param - a.tolerance) return true;
      if (a.param > b.param + a.tolerance) return false;
      return a.number < b.number;
    });
    for (std::size_t k = 0; k + 1 < record.candidates.size(); ++k) {
      if (record.candidates[k + 1].param - record.candidates[k].param < resolution) {
        record.candidates[k + 1].param = record.candidates[k].param;
        record.candidates[k + 1].uv = record.candidates[k].uv;
      }
    }
  }
}

VekSilhStitchCandidate* VekSilhProjectionStitching::FindBackLink(int partner, int record) {
  for (VekSilhStitchCandidate& c : records_[partner].candidates)
    if (c.partner == record) return &c;
  return nullptr;
}

// Links that would cross a projected edge are dropped on both sides.
void VekSilhProjectionStitching::DropLinksAcrossProjection() {
  const double resolution = factory_.GetResolution();
  const int count = static_cast<int>(records_.size());
  // Whether the segment between two (u, v) crosses a projected edge other than those given.
  const auto crosses_projection = [&](const VekSurParam& a, const VekSurParam& b, const VekEdge* e1,
                                      const VekEdge* e2) {
    if (!projected_) return false;
    const VekPLine& line = *factory_.CreatePLine(screen_, a, b);
    bool crossing = false;
    for (VekWire* wire : ProjectedWires()) {
      if (!wire || crossing) continue;
      for (const VekEdge* edge : wire->GetEdges()) {
        if (edge == e1 || edge == e2) continue;
        const std::optional<VekPCurveSpan> arc = edge->GetPCurveOn(screen_);
        if (!arc || !arc->curve) continue;
        const VekCurveCurveIntersection meeting =
            VekCreateIntersection(line, line.GetLimits(), *arc->curve, arc->GetLimits(), resolution);
        // Meeting at an end of the segment is landing, not crossing.
        for (const auto& point : meeting.points) {
          if (point.first_param > line.GetLimits().low + resolution &&
              point.first_param < line.GetLimits().high - resolution)
            crossing = true;
        }
        if (crossing) break;
      }
    }
    factory_.Remove(&line);
    return crossing;
  };

  for (int r = 0; r < count; ++r) {
    std::vector<VekSilhStitchCandidate>& candidates = records_[r].candidates;
    for (std::size_t k = 0; k < candidates.size();) {
      const int o = candidates[k].partner;
      VekSilhStitchCandidate* m = FindBackLink(o, r);
      const VekSurParam d = m ? candidates[k].uv - m->uv : VekSurParam{};
      if (m && d.u * d.u + d.v * d.v > resolution * resolution &&
          crosses_projection(candidates[k].uv, m->uv, records_[r].edge, records_[o].edge)) {
        VekNoxOutput::GetOut() << "StichingEdge removed\n";
        records_[o].candidates.erase(records_[o].candidates.begin() + (m - records_[o].candidates.data()));
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
        continue;
      }
      ++k;
    }
  }
}

// Edges that links land inside are split there, once for all the free points on one edge. The split ones go to
// `replaced`.
VekStatus VekSilhProjectionStitching::SplitEdgesAtLinks(std::vector<VekRef<VekEdge>>& replaced) {
  const double resolution = factory_.GetResolution();
  std::set<const VekEdge*> tried;
  for (VekSilhFreePoint& record : records_) {
    if (!record.edge || tried.count(record.edge)) continue;
    std::vector<VekSilhStitchCandidate*> inside;
    for (VekSilhFreePoint& other : records_) {
      if (other.edge != record.edge) continue;
      for (VekSilhStitchCandidate& c : other.candidates)
        if (c.own_edge && !c.vertex) inside.push_back(&c);
    }
    if (inside.empty()) continue;
    VekEdge& edge = *record.edge;
    tried.insert(&edge);
    std::vector<VekSurParam> feet;
    for (const VekSilhStitchCandidate* c : inside) feet.push_back(c->uv);
    replaced.emplace_back(&edge);
    // Feet within the resolution of each other make one split vertex, which their links share.
    const std::vector<VekEdge*> pieces = SplitProjectedEdge(edge, feet);
    if (pieces.empty()) continue;
    if (TakeOverPieces(edge, pieces) != kVekOk) return kVekFail;
    // Each link takes the split vertex at its own point, and the piece that arrives there.
    for (VekSilhStitchCandidate* c : inside) {
      const VekMathPoint point = screen_.EvalPoint(c->uv);
      // Only a vertex of the pieces at the link's own point will do: a split vertex, or the free point itself where
      // the link's point was taken onto it. A split that dropped the point leaves the link without one.
      double nearest = resolution;
      for (VekEdge* piece : pieces) {
        for (VekVertex* vertex : piece->GetVertices()) {
          if (!vertex) continue;
          const double distance = vertex->GetPosition().DistanceTo(point);
          if (distance <= nearest && (!c->vertex || distance < nearest)) {
            nearest = distance;
            c->vertex = vertex;
            c->edge = piece;
          }
        }
      }
    }
    // The free points on the edge now end pieces of it, which their other links start from.
    FollowSplit(edge, pieces);
  }
  return kVekOk;
}

// Joins: mutual pairs are merged, or stitched by an edge that crosses no earlier one.
void VekSilhProjectionStitching::JoinLinkedPoints() {
  const double resolution = factory_.GetResolution();
  const int count = static_cast<int>(records_.size());
  struct Remembered {
    const VekPCurve* curve;
    VekCrvLimits limits;
    std::array<const VekVertex*, 2> vertices;
  };
  std::vector<Remembered> remembered;
  for (const VekRef<VekCell>& cell : created_) {
    const auto* piece = dynamic_cast<const VekEdge*>(cell.Get());
    if (!piece) continue;
    if (const std::optional<VekPCurveSpan> arc = piece->GetPCurveOn(screen_); arc && arc->curve)
      remembered.push_back({arc->curve, arc->GetLimits(), {piece->GetStartVertex(), piece->GetEndVertex()}});
  }
  for (int r = 0; r < count; ++r) {
    for (std::size_t k = 0; k < records_[r].candidates.size(); ++k) {
      const int o = records_[r].candidates[k].partner;
      VekSilhStitchCandidate* m = FindBackLink(o, r);
      if (!m) continue;
      int ia = r, ib = o;
      VekSilhStitchCandidate* ka = &records_[r].candidates[k];
      VekSilhStitchCandidate* kb = m;
      if (records_[o].code < 0) {
        std::swap(ia, ib);
        std::swap(ka, kb);
      }
      VekSilhFreePoint& a = records_[ia];
      VekSilhFreePoint& b = records_[ib];
      VekVertex* va = ka->vertex;
      VekVertex* vb = kb->vertex;
      if (!va || !vb) continue;
      if (std::find(a.linked.begin(), a.linked.end(), vb) != a.linked.end()) continue;
      a.linked.push_back(vb);
      b.linked.push_back(va);
      const VekSurParam d = ka->uv - kb->uv;
      if (d.u * d.u + d.v * d.v <= resolution * resolution) {
        // One vertex, across the gap: the one whose edges may be edited goes.
        if (!MergeVertices(*va, *vb)) MergeVertices(*vb, *va);
        continue;
      }
      VekPLine& line = *factory_.CreatePLine(screen_, ka->uv, kb->uv);
      bool crossing = false;
      for (auto it = remembered.rbegin(); it != remembered.rend() && !crossing; ++it) {
        if (it->vertices[0] == va || it->vertices[0] == vb || it->vertices[1] == va || it->vertices[1] == vb) continue;
        const VekCurveCurveIntersection meeting =
            VekCreateIntersection(line, line.GetLimits(), *it->curve, it->limits, resolution);
        crossing = !meeting.points.empty() || !meeting.overlaps.empty();
        const auto position = remembered.rend() - it - 1;
        for (std::size_t k = 0; k < meeting.points.size(); ++k)
          VekNoxOutput::GetOut() << " between PCurve #" << position << " " << it->curve->GetPersistentTag()
                                 << " and PCurve #" << 0 << " " << line.GetPersistentTag() << "\n";
      }
      factory_.Remove(&line);
      if (crossing) break;  // the later links of this point are not tried
      VekEdge& stitch = MakeStitchingEdge(*va, ka->uv, *vb, kb->uv, {a.edge, b.edge});
      const std::optional<VekPCurveSpan> arc = stitch.GetPCurveOn(screen_);
      if (arc && arc->curve) remembered.push_back({arc->curve, arc->GetLimits(), {va, vb}});
    }
  }
}

}  // namespace korvex::silhouette
