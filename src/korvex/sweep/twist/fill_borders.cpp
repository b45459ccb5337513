/*
 * Supplies the profiles between which a stretch is refilled. The constructor takes the boundary
 * wires of each kept shell, and FindBorders later picks those lying in the section plane at a
 * ratio, while SectionBorders cuts the sweep's own section instead. Gather joins several wires
 * into one border. Align then gives the wires of both ends a matching direction and start, through
 * a list of start points that the first call fills and the second reads. The wires made here are
 * held by the run's arena.
 */
#include "sweep/twist/fill_borders.h"

#include <korvex/sweep/topological_sweep.h>
#include <vek/base/error.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/topology/edge_chain.h>

#include <algorithm>
#include <array>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/inputs/wire_cleaner.h"
#include "sweep/twist/fill_guides.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep::refill {

FillBorders::FillBorders(RunData& run, VekBody& kept, double section_tolerance, int group_size)
    : run_(run), kept_(kept), section_tolerance_(section_tolerance), group_size_(group_size) {
  ListBorders();
}

void FillBorders::ListBorders() {
  const std::vector<VekDomain*> domains = kept_.GetDomains();
  // The index counts every domain of the kept body, including those skipped for their dimension.
  // Domains of dimension 2, 1, 2 therefore give borders numbered 0 and 2, which still address
  // GetDomains.
  for (int index = 0; index < std::ssize(domains); ++index) {
    if (domains[index]->GetDimension() != 2) continue;
    VekBody& boundary = VekCreateTopBoundary(run_.factory, run_.top_data, kept_, domains[index])->RunForResult();
    run_.arena.Hold(&boundary);
    for (VekDomain* wire : boundary.GetDomains()) {
      borders_.push_back({run_.arena.Hold(VekBody::Create(*wire)), index});
    }
  }
}

std::vector<Border> FillBorders::FindBorders(double ratio) {
  const VekMathPlane plane = run_.twisted_areas.GetFrame().GetSectionPlane(std::clamp(ratio, 0.0, 1.0));
  // The midpoint is tested as well, since an arc may have both ends in the plane and bulge out of
  // it.
  const auto lies_in_plane = [&](const VekEdge& edge) {
    return std::ranges::all_of(
        std::array{edge.GetStartPoint(), edge.GetMidPoint(), edge.GetEndPoint()},
        [&](const VekMathPoint& point) { return plane.DistanceTo(point) <= section_tolerance_; });
  };
  std::vector<std::pair<double, Border>> found;
  // Ranks a wire by how far the mean of its sampled points lies from the plane's origin. A square
  // centred on the origin gets 0, and the same square moved 50 aside gets 50. A wire without edges
  // is not added.
  const auto add = [&](VekBody* wire, int domain) {
    VekMathVector sum;
    int count = 0;
    for (const VekEdge* edge : wire->GetEdges()) {
      for (const VekMathPoint& point : {edge->GetStartPoint(), edge->GetMidPoint(), edge->GetEndPoint()}) {
        sum += point - plane.GetOrigin();
        ++count;
      }
    }
    if (count > 0) found.emplace_back((sum / count).Norm(), Border{wire, domain});
  };
  for (const Border& border : borders_) {
    const auto* chain = dynamic_cast<const VekEdgeChain*>(border.wire->GetDomains().front());
    if (!chain) continue;
    const std::vector<VekOrientedEdge> edges(chain->GetOrientedEdges().begin(), chain->GetOrientedEdges().end());
    std::vector<bool> in_plane;
    in_plane.reserve(edges.size());
    for (const VekOrientedEdge& edge : edges) in_plane.push_back(lies_in_plane(*edge.cell));
    // A wire wholly in the plane is taken as it stands. Past this test at least one edge is out of
    // the plane, so the search below finds one.
    if (std::ranges::all_of(in_plane, std::identity())) {
      add(border.wire, border.domain);
      continue;
    }
    // Runs start after an edge out of the plane, and one may go on across the start of a closed chain.
    const std::size_t count = edges.size();
    const auto out = std::ranges::find(in_plane, false);
    const std::size_t first = static_cast<std::size_t>(out - in_plane.begin());
    std::vector<VekOrientedEdge> run;
    // The walk starts just after the edge found out of the plane and ends on that edge. With edges
    // in, out, in, in, it visits 2, 3, 0, 1, so edges 2, 3 and 0 form one run, which is closed
    // when edge 1 is reached.
    for (std::size_t step = 1; step <= count; ++step) {
      const std::size_t i = (first + step) % count;
      if (in_plane[i]) run.push_back(edges[i]);
      if ((!in_plane[i] || step == count) && !run.empty()) {
        add(run_.arena.Hold(VekBody::Create(*VekWire::Create(run_.factory, run))), border.domain);
        run.clear();
      }
    }
  }
  // Distance decides which borders are kept, and only then are they put back in domain order.
  // Fewer than group_size_ may remain, or none, so the result needs checking before Gather.
  std::ranges::sort(found, {}, &std::pair<double, Border>::first);
  std::vector<Border> nearest;
  for (const auto& [distance, border] : found) {
    if (std::ssize(nearest) < group_size_) nearest.push_back(border);
  }
  std::ranges::sort(nearest, {}, &Border::domain);
  return nearest;
}

std::vector<Border> FillBorders::SectionBorders(double ratio) {
  std::vector<Border> borders;
  VekCatch([&] {
    const VekBody* section = run_.implicit_bodies.CreateProfileBodyAt(std::clamp(ratio, 0.0, 1.0));
    if (!section) return;
    for (VekDomain* wire : section->GetDomains()) {
      if (wire->GetDimension() == 1) borders.push_back({run_.arena.Hold(VekBody::Create(*wire)), kNoKeptDomain});
    }
  });
  // All or nothing: with a group size of 2, a section that gave one or three wires yields an empty
  // list, as does a section that could not be made.
  if (std::ssize(borders) != group_size_) borders.clear();
  return borders;
}

// The list must not be empty, because the domain is read from its first entry. Wires are added in
// the order given, which is the order in which Align matches them to start points.
Border FillBorders::Gather(const std::vector<Border>& borders) const {
  VekBody* gathered = run_.arena.Hold(VekBody::Create(run_.factory));
  for (const Border& border : borders) {
    for (VekDomain* wire : border.wire->GetDomains()) gathered->AddDomain(*wire);
  }
  return {gathered, borders.front().domain};
}

VekBody& FillBorders::Align(const Border& border, double ratio,
                            std::vector<std::optional<VekMathPoint>>& starts) const {
  const std::vector<VekDomain*> wires = border.wire->GetDomains();
  // Existing entries are kept when the list grows, since they may hold the start points of the
  // other border. Pass the same list for both ends, and a fresh one for another pair.
  if (starts.size() < wires.size()) starts.resize(wires.size());
  if (wires.size() == 1) return AlignWire(*border.wire, ratio, starts.front());
  VekBody* aligned = run_.arena.Hold(VekBody::Create(run_.factory));
  for (std::size_t i = 0; i < wires.size(); ++i) {
    VekBody& one = AlignWire(*run_.arena.Hold(VekBody::Create(*wires[i])), ratio, starts[i]);
    for (VekDomain* wire : one.GetDomains()) aligned->AddDomain(*wire);
  }
  return *aligned;
}

VekBody& FillBorders::AlignWire(VekBody& wire, double ratio, std::optional<VekMathPoint>& start) const {
  const auto* chain = dynamic_cast<const VekEdgeChain*>(wire.GetDomains().front());
  if (!chain) return wire;
  const VekMathAxis frame = run_.twisted_areas.GetFrame().GetAxis(std::clamp(ratio, 0.0, 1.0));
  std::vector<VekOrientedEdge> edges(chain->GetOrientedEdges().begin(), chain->GetOrientedEdges().end());
  // Sums cross products of successive points in the frame's own axes, which gives twice the signed
  // area of the polygon through them. A unit square walked counter-clockwise gives 2, and walked
  // clockwise gives -2. The midpoints let curved edges count for more than their chords.
  double turn = 0;
  for (const VekOrientedEdge& edge : edges) {
    const VekMathPoint points[] = {frame.ToLocal(edge.cell->GetStartPoint(edge.orientation)),
                                   frame.ToLocal(edge.cell->GetMidPoint()),
                                   frame.ToLocal(edge.cell->GetEndPoint(edge.orientation))};
    for (int i = 0; i < 2; ++i) turn += points[i].x * points[i + 1].y - points[i].y * points[i + 1].x;
  }
  // Start points are compared in local coordinates, so those of two sections remain comparable
  // although the frame has moved and turned between them.
  const auto local_start = [&](const VekOrientedEdge& edge) {
    return frame.ToLocal(edge.cell->GetStartPoint(edge.orientation));
  };
  // An open border runs the way the sweep's section does there, so that its start is on the side of the first
  // length; the other then runs the same way.
  if (!chain->IsClosed() && !start) {
    VekCatch([&] {
      const VekBody* section = run_.implicit_bodies.CreateProfileBodyAt(std::clamp(ratio, 0.0, 1.0));
      if (const std::optional<VekMathPoint> first =
              section ? FillTwistComputeSplineEnd(*section, ProfileSide::kStart) : std::nullopt)
        start = frame.ToLocal(*first);
    });
  }
  // Evaluated after the section has had its chance to supply a start. If there is still none, an
  // open wire falls back on the sign of the turn, as a closed one does.
  const bool matches_other = !chain->IsClosed() && start;
  // For a start at (0, 0), a wire running from (9, 0) to (1, 0) is reversed, because its end is at
  // distance 1 and its beginning at 9.
  const bool reverses =
      matches_other ? frame.ToLocal(edges.back().cell->GetEndPoint(edges.back().orientation)).DistanceTo(*start) <
                          local_start(edges.front()).DistanceTo(*start)
                    : turn < 0;
  // Both the order and each edge's orientation must flip, or the end of one edge would no longer
  // meet the start of the next. This precedes the choice of a start, since reversing changes which
  // vertex each edge starts from.
  if (reverses) {
    std::ranges::reverse(edges);
    for (VekOrientedEdge& edge : edges) edge = edge.Reversed();
  }
  if (!chain->IsClosed() && !start) start = local_start(edges.front());
  if (chain->IsClosed()) {
    if (start) {
      // Only the existing vertices are candidates, as no edge is split. With vertices at 0, 90,
      // 180 and 270 degrees on a circle and a wanted start at 100, the wire begins at 90.
      const auto nearest = std::ranges::min_element(
          edges, {}, [&](const VekOrientedEdge& edge) { return local_start(edge).DistanceTo(*start); });
      std::ranges::rotate(edges, nearest);
    } else {
      start = local_start(edges.front());
    }
  }
  return *run_.arena.Hold(VekBody::Create(*VekWire::Create(run_.factory, edges)));
}

}  // namespace korvex::sweep::refill
