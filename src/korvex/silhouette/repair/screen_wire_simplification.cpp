/*
 * Shortens each wire by replacing runs of neighbouring edges that share a silhouette attribute
 * with one edge. The entry function first counts wire ends per vertex to learn which wires are
 * closed and touch no other, then passes the wires one by one to a simplifier. That walks a wire,
 * gathers a group while the origins still overlap, and closes the group at each break. Closing
 * either merges the group or puts its edges out unchanged, so the order along the wire holds.
 * Wires without a merge go into the new body as they are.
 */
#include "silhouette/repair/screen_wire_simplification.h"

#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "silhouette/screen/loop_utilities.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {
namespace {

using Origins = std::set<const VekSilhEdgeBasicAttrib*>;

/// The silhouette attributes that the typed attributes of an edge derive from.
Origins OriginsOf(const VekEdge& edge) {
  // Typed attributes without an origin are skipped; an edge left with an empty set never joins a
  // group.
  Origins origins;
  for (const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(edge, nullptr); typed;
       typed = typed->GetNext())
    if (typed->GetOrigin()) origins.insert(typed->GetOrigin());
  return origins;
}

bool Meet(const Origins& a, const Origins& b) {
  return std::any_of(a.begin(), a.end(), [&](const auto* origin) { return b.count(origin) > 0; });
}

/// The type of the newest typed attribute of an edge.
int TypesOf(const VekEdge& edge) {
  const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(edge, nullptr);
  return typed ? typed->types : VekUnknownSilhType;
}

// The output, group and common origins belong to one wire at a time; Simplify resets them, so one
// instance serves many wires in turn.
class WireSimplifier {
 public:
  explicit WireSimplifier(VekGeoFactory& factory) : factory_(factory) {}

  /// The edges of the wire, with groups of one origin merged; empty when nothing was merged.
  std::vector<VekOrientedEdge> Simplify(const VekWire& wire, bool starts_after_origin_change) {
    const int count = wire.GetNbEdges();
    int start = 1;
    // A closed wire may begin in the middle of a run. With origins A A B B A the walk starts at
    // edge 3 and sees B B A A A, so the A run stays whole. If no neighbours differ, it starts at
    // edge 1.
    if (starts_after_origin_change) {
      for (int k = 2; k <= count; ++k) {
        if (!Meet(OriginsOf(*wire.GetEdge(k)), OriginsOf(*wire.GetEdge(k - 1)))) {
          start = k;
          break;
        }
      }
    }
    output_.clear();
    group_.clear();
    origins_.clear();
    merged_ = false;
    for (int step = 0; step < count; ++step) {
      // Edge indices count from 1 and wrap: with 5 edges and start 3 the order is 3, 4, 5, 1, 2.
      const VekOrientedEdge edge = wire.GetOrientedEdge((start - 1 + step) % count + 1);
      const bool last = step == count - 1;
      const Origins own = OriginsOf(*edge.cell);
      const bool shares = Meet(own, origins_);
      // The group keeps only the origins common to all its members: {A, B} followed by {B, C}
      // leaves {B}, so a following {A} begins a new group.
      if (shares && origins_.size() > 1) {
        Origins common;
        for (const auto* origin : own)
          if (origins_.count(origin)) common.insert(origin);
        if (common.size() < origins_.size()) origins_ = common;
      }
      // This must come before the origins are replaced below, because Merge writes the old group's
      // origins onto the merged edge.
      if (own.empty() || (!shares && step != 0)) Close();
      if (last && shares) {
        group_.push_back(edge);
        Close();
        continue;
      }
      if (!shares) origins_ = own;
      // A last edge that shares nothing has no successor to merge with, so it goes straight to the
      // output, as do edges without origins.
      if (!origins_.empty() && !last) {
        group_.push_back(edge);
      } else {
        output_.push_back(edge);
      }
    }
    Close();
    return merged_ ? output_ : std::vector<VekOrientedEdge>{};
  }

 private:
  void Close() {
    if (group_.size() >= 2 && group_.front()->GetStartVertex(group_.front().orientation) ==
                                  group_.back()->GetEndVertex(group_.back().orientation)) {
      // A group that closes on itself keeps its last edge apart, since no edge may close on itself.
      const VekOrientedEdge last = group_.back();
      // The recursion works on a shorter group, and the edge taken off is put out after it, which
      // keeps the wire's order.
      group_.pop_back();
      Close();
      output_.push_back(last);
      return;
    }
    if (group_.size() == 1) output_.push_back(group_.front());
    if (group_.size() >= 2) {
      if (VekEdge* merged = Merge()) {
        // The merged edge was built from the group's start to its end, so its orientation is 1
        // whatever its members had.
        output_.push_back({merged, 1});
        merged_ = true;
      } else {
        VekNoxOutput::GetOut() << " Warning : SimplifyWiresOnScreen : the edges to merge have no common edge curve \n";
        output_.insert(output_.end(), group_.begin(), group_.end());
      }
    }
    group_.clear();
  }

  /// One edge over the group, on a curve that its first and last edges share.
  VekEdge* Merge() {
    const VekOrientedEdge first = group_.front();
    const VekOrientedEdge last = group_.back();
    VekVertex* start = first->GetStartVertex(first.orientation);
    VekVertex* end = last->GetEndVertex(last.orientation);
    if (!start || !end || !first->GetCurve() || !last->GetCurve()) return nullptr;
    double length = 0;
    for (const VekOrientedEdge& edge : group_) length += edge->GetLength();
    const VekEdgeCurve& first_curve = *first->GetCurve();
    const VekEdgeCurve& last_curve = *last->GetCurve();
    VekEdge* merged = nullptr;
    for (const VekEdgeCurve::Representation& representation : first_curve.GetRepresentations()) {
      VekCurve& curve = *representation.curve;
      const bool same = &first_curve == &last_curve;
      if (!same && !last_curve.Contains(curve)) continue;
      // When both end edges lie on the same edge curve, their parameters are used directly;
      // otherwise both are converted to the shared member curve.
      VekCurve& carrier = same ? const_cast<VekEdgeCurve&>(first_curve) : curve;
      const VekCrvParam from = same ? first->GetStartParam(first.orientation)
                                    : first_curve.ToMember(curve, first->GetStartParam(first.orientation));
      const VekCrvParam to =
          same ? last->GetEndParam(last.orientation) : last_curve.ToMember(curve, last->GetEndParam(last.orientation));
      if (std::abs(to - from) <= factory_.GetResolution()) continue;
      VekEdge* candidate = VekEdge::Create(carrier, from, to, start, end);
      // The curve must run through the group, not round the other way.
      if (std::abs(candidate->GetLength() - length) <= factory_.GetTolerance().CoarseLength() / 10) {
        merged = candidate;
        break;
      }
      factory_.Remove(candidate);
      // On one shared edge curve the next representation would give the same candidate again.
      if (same) break;
    }
    if (!merged) return nullptr;
    int types = TypesOf(*first.cell);
    for (const VekOrientedEdge& edge : group_)
      if (TypesOf(*edge.cell) != types) types = VekUnknownSilhType;
    for (const VekSilhEdgeBasicAttrib* origin : origins_) {
      Cells cells;
      origin->GetOriginCells(cells);
      VekSilhTypedEdgeAttrib& typed =
          VekSilhTypedEdgeAttrib::Create(*merged, cells, 1, const_cast<VekSilhEdgeBasicAttrib*>(origin));
      typed.types = types;
      typed.persistent = true;
    }
    return merged;
  }

  VekGeoFactory& factory_;
  std::vector<VekOrientedEdge> output_;
  std::vector<VekOrientedEdge> group_;
  Origins origins_;
  bool merged_ = false;
};

}  // namespace

VekBody* SimplifyWiresOnScreen(const VekBody* screen, VekBody& wires) {
  if (!screen || screen->GetNbDomains() != 1 || !screen->GetSingleShell() || screen->GetFaces().size() != 1 ||
      !screen->GetFaces().front()->GetSurface() || !wires.GetContainer())
    return &wires;
  VekGeoFactory& factory = *wires.GetContainer();
  // How many wire ends meet at each vertex: a closed wire counts twice at its closing vertex.
  std::map<const VekVertex*, int> ends;
  std::vector<VekWire*> all = wires.GetWires();
  for (const VekWire* wire : all) {
    std::array<VekVertex*, 2> extremities{};
    // One wire without extremities leaves the whole body unsimplified; this is settled before any
    // edge is created.
    if (VekTopLoopUtilOper::GetWireExtremities(*wire, extremities) != kVekOk) return &wires;
    ++ends[extremities[0]];
    ++ends[extremities[1]];
  }
  WireSimplifier simplifier(factory);
  std::vector<VekDomain*> listed;
  bool merged = false;
  for (VekWire* wire : all) {
    std::array<VekVertex*, 2> extremities{};
    VekTopLoopUtilOper::GetWireExtremities(*wire, extremities);
    // The count must be exactly 2: if another wire also ends at the closing vertex, the walk keeps
    // its start there, so no merge runs across that junction.
    const bool closed = extremities[0] == extremities[1] && ends[extremities[0]] == 2;
    const std::vector<VekOrientedEdge> edges = simplifier.Simplify(*wire, closed);
    if (edges.empty()) {
      listed.push_back(wire);
    } else {
      listed.push_back(VekWire::Create(factory, edges));
      merged = true;
    }
  }
  if (!merged) return &wires;
  VekBody* result = VekBody::Create(factory, listed);
  result->SetName("SimplifScreenWire");
  return result;
}

}  // namespace korvex::silhouette
