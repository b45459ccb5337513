/*
 * Joins the loose ends of projected wires on a screen surface, either to given target vertices or,
 * without targets, to nearby edges of other wires and then to each other. Run drives it: loose
 * ends are collected from the wires, turned into records with their place on the screen, sorted
 * into a bucket grid and linked. The passes share the records and grids, and mark a record done
 * once it is dealt with. New and replaced edges gather in lists that GetResults hands out after
 * success, while the destructor removes the stitching edges of a failed run. The setters have to
 * be called before Run, which does its work once and afterwards repeats its status.
 */
#include "silhouette/repair/projection_stitching.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "silhouette/screen/disco_wire.h"
#include "silhouette/screen/loop_utilities.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {

// Processor time comes from clock ticks, so 250000 ticks at 1000000 per second print as 250 ms.
// Elapsed time comes from the steady clock, which changes to the system time do not disturb, and
// is cut to whole milliseconds.
void VekSilhPassTimer::Trace(const char* heading, const char* label) const {
  const double cpu = 1000.0 * static_cast<double>(std::clock() - cpu_) / CLOCKS_PER_SEC;
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall_);
  VekNoxOutput::GetOut() << "\n " << heading << " : \n " << label << " CPUTime = " << cpu << " ms, " << label
                         << " ElapsedTime = " << static_cast<double>(wall.count()) << " ms\n";
}
namespace {

/// The side of the newest typed attribute of an edge, 0 without one.
int TypedSide(const VekEdge& edge) {
  const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(edge, nullptr);
  return typed ? typed->GetSide() : 0;
}

/// Where a vertex that ends an edge lies on the edge's p-curve on the screen.
std::optional<VekSurParam> UVOnScreen(const VekEdge& edge, const VekVertex& vertex, const VekSurface& screen) {
  const std::optional<VekPCurveSpan> arc = edge.GetPCurveOn(screen);
  if (!arc || !arc->curve) return std::nullopt;
  // A vertex that is not the edge's start is taken to be its end without a check, so callers must
  // pass a vertex of this edge. On a closed edge the start is returned.
  return arc->curve->EvalUV(edge.GetStartVertex() == &vertex ? arc->start : arc->end);
}

VekSurLimits Grown(const VekSurLimits& box, const VekSurParam& uv) {
  return {box.u.Union({uv.u, uv.u}), box.v.Union({uv.v, uv.v})};
}

}  // namespace

// Cells are stored row by row, with u running fastest. For a box of 0..10 by 0..4 with 5 by 2
// cells, the point (7.3, 2.5) has i = 3 and j = 1 and falls in cell 3 + 1 * 5 = 8. A null result
// means an empty grid or a point outside the cells.
const std::vector<int>* VekSilhBucketGrid::CellAt(const VekSurParam& uv) const {
  if (IsEmpty()) return nullptr;
  if (single) return &cells.front();
  const int i = static_cast<int>((uv.u - box.u.low) / (box.u.Span() / nu));
  const int j = static_cast<int>((uv.v - box.v.low) / (box.v.Span() / nv));
  if (i < 0 || i >= nu || j < 0 || j >= nv) return nullptr;
  return &cells[i + j * nu];
}

// Returns the cells that hold something, the most recently opened first, which sets the order in
// which points are linked. A single-cell grid has nothing in newest_first, so its one cell is
// added by hand.
std::vector<const std::vector<int>*> VekSilhBucketGrid::Visited() const {
  std::vector<const std::vector<int>*> visited;
  if (single) visited.push_back(&cells.front());
  for (const int index : newest_first) visited.push_back(&cells[index]);
  return visited;
}

// The cell of a single-cell grid is left empty and stands for all elements. `count` must therefore
// be the number of boxes that the grid was built from, or the indices overrun the caller's array.
std::vector<int> VekSilhBucketGrid::Elements(const std::vector<int>& cell, int count) const {
  if (!single) return cell;
  std::vector<int> all(count);
  for (int k = 0; k < count; ++k) all[k] = k;
  return all;
}

VekSilhProjectionStitching::VekSilhProjectionStitching(VekSurface& screen,
                                                       const VekSoftwareConfiguration* configuration, double tolerance,
                                                       const ViewSetup& view, double scene_size)
    : screen_(screen),
      factory_(*screen.GetContainer()),
      configuration_(configuration),
      tolerance_(tolerance),
      view_(view),
      scene_size_(scene_size) {}

VekSilhProjectionStitching::~VekSilhProjectionStitching() {
  // A failed run reports no cells: the stitching edges that it made go, with their lines.
  if (status_ == kVekOk) return;
  for (const VekRef<VekEdge>& stitch : stitches_) {
    // The line is fetched while the edge still exists, as it cannot be asked for once the edge is
    // removed.
    const VekCurve* line = stitch->GetRefSpan().curve;
    factory_.Remove(stitch.Get(), VekRemoveMode::kWithDependants);
    factory_.Remove(line);
  }
}

// With `oriented_ends`, both extremities of the body's wires count as free; otherwise the free
// points are the places where the sided state changes along a wire. Neither applies when free
// wires are set, as those take precedence.
void VekSilhProjectionStitching::SetProjectedBody(const VekBody* body, bool oriented_ends) {
  projected_ = body;
  oriented_ends_ = oriented_ends;
}

// `ends` runs parallel to `wires`, and a wire beyond its length counts as having no free end.
// `side` is reduced to 1 for positive values and 0 for the rest; it becomes the side of the
// stitching edges.
void VekSilhProjectionStitching::SetFreeWires(const std::vector<VekWire*>& wires, const std::vector<int>& ends,
                                              int side) {
  free_wires_ = wires;
  free_ends_ = ends;
  side_ = side > 0 ? 1 : 0;
}

// A list with entries makes Run link to these vertices instead of searching edges and other free
// points.
void VekSilhProjectionStitching::SetTargetVertices(const std::vector<VekVertex*>& vertices) { targets_ = vertices; }

double VekSilhProjectionStitching::GridLength() const { return factory_.GetTolerance().CoarseLength(); }

// A domain that yields no wire keeps its place as a null entry, so indices match the order of the
// domains and callers must test for null.
std::vector<VekWire*> VekSilhProjectionStitching::ProjectedWires() const {
  std::vector<VekWire*> wires;
  if (projected_)
    for (VekDomain* domain : projected_->GetDomains()) wires.push_back(domain->As<VekWire>());
  return wires;
}

VekStatus VekSilhProjectionStitching::Run() {
  // kVekFalse is the state before the first run; any other value is the outcome of an earlier one.
  if (status_ != kVekFalse) return status_;
  status_ = kVekOk;
  std::vector<Entry> entries;
  status_ = CollectFreePoints(entries);
  if (VekSucceeded(status_)) BuildFreePointRecords(entries);
  if (VekSucceeded(status_)) {
    std::vector<VekSurLimits> boxes;
    for (const VekSilhFreePoint& record : records_)
      boxes.push_back({{record.uv.u, record.uv.u}, {record.uv.v, record.uv.v}});
    status_ = BuildGrid(boxes, point_grid_);
  }
  if (VekSucceeded(status_)) {
    if (targets_.empty()) {
      status_ = BuildWireGrid();
      if (VekSucceeded(status_)) {
        // The points stitched to each other are those the gap pass left; a failure of either pass is kept.
        const VekStatus gaps = LinkFreePtsToProjectedEdgeWithGap();
        const VekStatus stitches = StitchFreePtsToEachOthers();
        status_ = VekFailed(gaps) ? gaps : stitches;
      }
      wire_grid_ = {};
    } else {
      status_ = LinkFreePtsToVertices();
    }
  }
  // The point grid holds indices into the records, so the two are dropped together, after a failed
  // run as well.
  records_.clear();
  point_grid_ = {};
  return status_;
}

// Both lists are emptied even when the run failed, so a caller never keeps old cells. The pointers
// are plain ones, while the references stay with this object.
VekStatus VekSilhProjectionStitching::GetResults(std::vector<VekCell*>& created, std::vector<VekCell*>& split) const {
  created.clear();
  split.clear();
  if (status_ != kVekOk) return status_;
  for (const VekRef<VekCell>& cell : created_) created.push_back(cell.Get());
  for (const VekRef<VekCell>& cell : split_) split.push_back(cell.Get());
  return kVekOk;
}

// Uses the first source that applies: the given free wires, the extremities of the projected
// wires, or the changes of sided state along them. An entry's code combines the edge's side with
// its orientation in the wire and changes sign at a wire's end; the passes read the direction of
// the new edge from it.
VekStatus VekSilhProjectionStitching::CollectFreePoints(std::vector<Entry>& entries) const {
  const auto append_unless_met = [&](VekVertex* vertex, VekEdge* edge, int code) {
    // A vertex met twice joins two wires: it is no free point.
    for (Entry& entry : entries) {
      if (entry.vertex == vertex) {
        // The entry stays in the list with a null edge, so that a third meeting still finds it and
        // does not add the vertex anew. BuildFreePointRecords drops such entries.
        entry.edge = nullptr;
        return;
      }
    }
    entries.push_back({vertex, edge, code});
  };
  const auto wire_ends = [&](VekWire& wire, int ends, bool look_up) {
    std::array<VekVertex*, 2> vertices{};
    if (VekTopLoopUtilOper::GetWireExtremities(wire, vertices) != kVekOk) return;
    const VekOrientedEdge first = wire.GetOrientedEdge(1);
    const VekOrientedEdge last = wire.GetOrientedEdge(wire.GetNbEdges());
    if (StartIsFree(ends)) {
      // For forward edges of side 1, the code is 1 at the start of the wire and -1 at its end, so
      // a link later runs into the start and out of the end.
      const int code = first.orientation * TypedSide(*first.cell);
      if (look_up) {
        append_unless_met(vertices[0], first.cell, code);
      } else {
        entries.push_back({vertices[0], first.cell, code});
      }
    }
    if (EndIsFree(ends)) {
      const int code = -last.orientation * TypedSide(*last.cell);
      if (look_up) {
        append_unless_met(vertices[1], last.cell, code);
      } else {
        entries.push_back({vertices[1], last.cell, code});
      }
    }
  };
  if (!free_wires_.empty()) {
    // The wires are taken last to first because BuildFreePointRecords reads the entries backwards,
    // which brings the records into the wires' order. These ends are entered without looking for
    // shared vertices.
    for (std::size_t k = free_wires_.size(); k-- > 0;) {
      if (free_wires_[k] && free_wires_[k]->GetNbEdges() > 0)
        wire_ends(*free_wires_[k], k < free_ends_.size() ? free_ends_[k] : kNoFreeEnd, false);
    }
    return kVekOk;
  }
  if (!projected_) return kVekOk;
  if (oriented_ends_) {
    for (VekWire* wire : ProjectedWires())
      if (wire && wire->GetNbEdges() > 0) wire_ends(*wire, kBothEndsFree, true);
    return kVekOk;
  }
  // Where the sided state changes along a wire.
  VekStatus status = kVekOk;
  for (VekWire* wire : ProjectedWires()) {
    if (!wire) continue;
    bool previous_flag = false;
    int previous_code = 0;
    VekEdge* previous_edge = nullptr;
    bool first_edge = true;
    const int count = wire->GetNbEdges();
    for (int rank = 1; rank <= count; ++rank) {
      const VekOrientedEdge oriented = wire->GetOrientedEdge(rank);
      if (!oriented.cell) {
        status = kVekFail;
        break;
      }
      const int o = oriented.orientation;
      std::array<int, 2> values{};
      std::array<bool, 2> flags{};
      if (const VekSilh2DEdgeAttrib* silhouette = VekSilh2DEdgeAttrib::Get(*oriented.cell)) {
        // The attribute holds the sides in the edge's own direction; they are swapped for a
        // reversed edge, so that index 0 is where the wire enters it.
        values = {silhouette->end_sides[0], silhouette->end_sides[1]};
        if (o < 0) std::swap(values[0], values[1]);
        flags = {values[0] != kUnknownSide, values[1] != kUnknownSide};
      } else if (const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*oriented.cell, nullptr);
                 typed && typed->GetSide() != kUnknownSide && typed->GetSide() != kContradictorySide) {
        values = {typed->GetSide(), typed->GetSide()};
        flags = {typed->persistent, typed->persistent};
      } else {
        previous_flag = false;
        previous_code = 0;
        continue;
      }
      const std::array<VekVertex*, 2> ends = {oriented->GetStartVertex(oriented.orientation),
                                              oriented->GetEndVertex(oriented.orientation)};
      const int code = o * values[0];
      // Compares the state at the end of the previous edge with that at the start of this one. For
      // three forward edges of side 1 that are persistent only in the middle, the middle edge is
      // entered twice: with code 1 at its start, and with -1 at its end, where `previous_edge`
      // still names it.
      if (flags[0] != previous_flag) {
        VekEdge* edge = flags[0] ? oriented.cell : previous_edge;
        const int free_code = flags[0] ? code : -previous_code;
        // The wire's first vertex may be shared with another wire and is looked up, whereas
        // vertices further along are entered directly.
        if (rank == 1 && first_edge) {
          append_unless_met(ends[0], edge, free_code);
        } else {
          entries.push_back({ends[0], edge, free_code});
        }
      }
      first_edge = false;
      // No following edge can reveal a change at the wire's last vertex, so a sided state that
      // reaches it makes the vertex free here.
      if (rank == count && flags[1]) append_unless_met(ends[1], oriented.cell, -(o * values[1]));
      previous_flag = flags[1];
      previous_code = code;
      previous_edge = oriented.cell;
    }
  }
  return status;
}

// Reads the entries back to front and drops those without a vertex, an edge, a known side or a
// p-curve on the screen. The grid's element numbers are indices into the resulting list, so it
// must not be reordered or shortened while the grid is in use.
void VekSilhProjectionStitching::BuildFreePointRecords(const std::vector<Entry>& entries) {
  records_.clear();
  records_box_ = {};
  bool first = true;
  for (std::size_t k = entries.size(); k-- > 0;) {
    const Entry& entry = entries[k];
    if (!entry.vertex || !entry.edge || entry.code == kUnknownSide) continue;
    const std::optional<VekSurParam> uv = UVOnScreen(*entry.edge, *entry.vertex, screen_);
    if (!uv) continue;
    records_box_ = first ? VekSurLimits{{uv->u, uv->u}, {uv->v, uv->v}} : Grown(records_box_, *uv);
    first = false;
    VekSilhFreePoint& record = records_.emplace_back();
    record.vertex = entry.vertex;
    record.edge = entry.edge;
    record.uv = *uv;
    record.code = entry.code;
  }
}

// Files boxes in a grid of roughly as many cells as there are boxes. The cells are at least two
// grid lengths wide, and a box is entered wherever it comes within the tolerance, so a lookup in
// one cell also finds neighbours just across its border.
VekStatus VekSilhProjectionStitching::BuildGrid(const std::vector<VekSurLimits>& boxes, VekSilhBucketGrid& grid) const {
  grid = {};
  const int n = static_cast<int>(boxes.size());
  if (n <= 0) return kVekOk;
  const double g = GridLength();
  VekSurLimits all = boxes.front();
  for (const VekSurLimits& box : boxes) all = {all.u.Union(box.u), all.v.Union(box.v)};
  // The margin makes each span at least 2g, so a lone point gives ratios of about 1 instead of a
  // division by zero later.
  grid.box = {all.u.Inflated(g), all.v.Inflated(g)};
  const double ru = grid.box.u.Span() / (2 * g);
  const double rv = grid.box.v.Span() / (2 * g);
  if (ru > 1 && rv > 1) {
    // Balances the two counts so that cells come out nearly square and their number near n. With n
    // = 8, ru = 20 and rv = 10, s is 4, which gives 4 by 2 cells.
    const double s = std::sqrt(n * ru / rv);
    grid.nu = std::clamp(std::min(static_cast<int>(ru), static_cast<int>(s + 0.5)), 1, n);
    grid.nv = std::clamp(std::min(static_cast<int>(rv), static_cast<int>(n / s + 0.5)), 1, n);
  } else if (ru > 1) {
    grid.nu = std::min(static_cast<int>(ru), n);
    grid.nv = 1;
  } else {
    grid.nu = 1;
    grid.nv = rv > 1 ? std::min(static_cast<int>(rv), n) : 1;
  }
  if (grid.nu * grid.nv == 1) {
    // The cell stays empty on purpose, since Elements answers with all indices for such a grid.
    grid.single = true;
    grid.cells.assign(1, {});
    return kVekOk;
  }
  grid.cells.assign(grid.nu * grid.nv, {});
  const double du = grid.box.u.Span() / grid.nu;
  const double dv = grid.box.v.Span() / grid.nv;
  const double reach_u = tolerance_ / du;
  const double reach_v = tolerance_ / dv;
  for (int element = 0; element < n; ++element) {
    const VekSurLimits& box = boxes[element];
    const double x = (box.u.low - grid.box.u.low) / du, x2 = (box.u.high - grid.box.u.low) / du;
    const double y = (box.v.low - grid.box.v.low) / dv, y2 = (box.v.high - grid.box.v.low) / dv;
    // The tolerance is counted in cells here. With cells 2 wide, a tolerance of 0.5 and a box from
    // 3.6 to 3.8 measured from the grid's low side, the range 1.8 to 1.9 widens to 1.55 to 2.15
    // and covers cells 1 and 2.
    const int i_low = std::max(0, static_cast<int>(x - reach_u));
    const int i_high = std::min(grid.nu - 1, static_cast<int>(x2 + reach_u));
    const int j_low = std::max(0, static_cast<int>(y - reach_v));
    const int j_high = std::min(grid.nv - 1, static_cast<int>(y2 + reach_v));
    for (int i = i_low; i <= i_high; ++i) {
      for (int j = j_low; j <= j_high; ++j) {
        std::vector<int>& cell = grid.cells[i + j * grid.nu];
        // A cell is listed when its first element arrives, so it appears once and empty cells do
        // not appear at all.
        if (cell.empty()) grid.newest_first.insert(grid.newest_first.begin(), i + j * grid.nu);
        cell.push_back(element);
      }
    }
  }
  return kVekOk;
}

// Makes one box per wire from the p-curves of its edges. A null wire, a null edge or a wire with
// no p-curve on the screen fails the whole grid; skipping it would shift the numbers that the gap
// pass uses to index the wires.
VekStatus VekSilhProjectionStitching::BuildWireGrid() {
  if (!projected_) return kVekFail;
  std::vector<VekSurLimits> boxes;
  for (VekWire* wire : ProjectedWires()) {
    if (!wire) return kVekFail;
    std::optional<VekSurLimits> box;
    for (const VekEdge* edge : wire->GetEdges()) {
      if (!edge) return kVekFail;
      const std::optional<VekPCurveSpan> arc = edge->GetPCurveOn(screen_);
      if (!arc || !arc->curve) continue;
      const VekSurLimits arc_box = arc->curve->GetUVBox(arc->GetLimits());
      box = box ? VekSurLimits{box->u.Union(arc_box.u), box->v.Union(arc_box.v)} : arc_box;
    }
    if (!box) return kVekFail;
    boxes.push_back(*box);
  }
  return BuildGrid(boxes, wire_grid_);
}

// Moves everything that refers to a split edge over to its pieces. It has to run before the pieces
// enter created_, and the caller must hold a reference to the edge, as the erase below may drop
// one.
void VekSilhProjectionStitching::FollowSplit(VekEdge& edge, const std::vector<VekEdge*>& pieces) {
  const auto holding = [&](const VekVertex* vertex) -> VekEdge* {
    for (VekEdge* piece : pieces)
      if (vertex && (piece->GetStartVertex() == vertex || piece->GetEndVertex() == vertex)) return piece;
    return nullptr;
  };
  // A piece of an earlier split is no result any more; an edge of the projection is reported as split.
  const auto made =
      std::find_if(created_.begin(), created_.end(), [&](const VekRef<VekCell>& cell) { return cell.Get() == &edge; });
  if (made != created_.end()) {
    created_.erase(made);
  } else {
    split_.emplace_back(&edge);
  }
  // A free point keeps its vertex and only changes its edge, to the first piece that ends at that
  // vertex. If no piece does, the record is left as it is.
  for (VekSilhFreePoint& record : records_) {
    if (record.edge == &edge)
      if (VekEdge* piece = holding(record.vertex)) record.edge = piece;
    for (VekSilhStitchCandidate& candidate : record.candidates)
      if (candidate.edge == &edge)
        if (VekEdge* piece = holding(candidate.vertex)) candidate.edge = piece;
  }
}

// Moves all edges from one vertex to the other, or changes nothing and returns false: the checks
// run over all edges before the first one is altered. Callers can therefore try again with the
// roles exchanged.
bool VekSilhProjectionStitching::MergeVertices(VekVertex& absorbed, VekVertex& kept) {
  if (&absorbed == &kept) return true;
  // The edges are copied because moving them to the other vertex alters the incidence list being
  // read.
  const std::vector<VekEdge*> edges(absorbed.GetIncidentEdges().begin(), absorbed.GetIncidentEdges().end());
  for (const VekEdge* edge : edges) {
    // A frozen edge cannot take the other vertex, and an edge between the two would close on itself.
    if (edge->IsFrozen() || edge->GetOtherVertex(absorbed) == &kept) return false;
  }
  for (VekEdge* edge : edges) {
    // Both sides are tested, as a closed edge has the absorbed vertex at either end.
    for (const VekOrientation side : {VekOrientation(1), VekOrientation(-1)})
      if (edge->GetStartVertex(side) == &absorbed) edge->SetVertex(side, kept);
  }
  // Records that still named the absorbed vertex would later stitch to a vertex without edges.
  for (VekSilhFreePoint& record : records_) {
    if (record.vertex == &absorbed) record.vertex = &kept;
    std::replace(record.linked.begin(), record.linked.end(), &absorbed, &kept);
    for (VekSilhStitchCandidate& candidate : record.candidates)
      if (candidate.vertex == &absorbed) candidate.vertex = &kept;
  }
  return true;
}

// Draws a straight line in the screen's parameters from `a` to `b`, so these must be the places of
// `start` and `end` in that order. The edge goes into created_ as a result and into stitches_ so
// that the destructor can take it back after a failed run.
VekEdge& VekSilhProjectionStitching::MakeStitchingEdge(VekVertex& start, const VekSurParam& a, VekVertex& end,
                                                       const VekSurParam& b, const std::vector<VekEdge*>& sources) {
  VekPLine& line = *factory_.CreatePLine(screen_, a, b);
  VekEdge& edge = *VekEdge::Create(line, line.GetLimits().low, line.GetLimits().high, &start, &end);
  created_.push_back(&edge);
  stitches_.push_back(&edge);
  for (const VekEdge* source : sources) {
    for (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*source, nullptr); typed;
         typed = typed->GetNext()) {
      // A source attribute without an origin becomes the origin itself, which ties the new edge to
      // the silhouette in either case. The side is the one set with the free wires, not that of
      // the source.
      VekSilhEdgeBasicAttrib* origin = typed->GetOrigin() ? typed->GetOrigin() : typed;
      Cells origins;
      origin->GetOriginCells(origins);
      VekSilhTypedEdgeAttrib::Create(edge, origins, side_, origin).MarkAll();
    }
  }
  return edge;
}

// Takes the targets in their given order and links each to the open free points within the
// tolerance. A point is done after its first link, so an earlier target wins over a nearer one
// that comes later.
VekStatus VekSilhProjectionStitching::LinkFreePtsToVertices() {
  if (point_grid_.IsEmpty()) return kVekOk;
  const int count = static_cast<int>(records_.size());
  const double du = point_grid_.box.u.Span() / point_grid_.nu;
  const double dv = point_grid_.box.v.Span() / point_grid_.nv;
  const double reach_u = tolerance_ / du;
  const double reach_v = tolerance_ / dv;
  const double resolution = factory_.GetResolution();
  for (VekVertex* target : targets_) {
    if (!target) continue;
    // The target's place on the screen, from the p-curves of the edges that end there.
    std::optional<VekSurLimits> box;
    for (const VekEdge* edge : target->GetIncidentEdges()) {
      if (const std::optional<VekSurParam> uv = UVOnScreen(*edge, *target, screen_))
        box = box ? Grown(*box, *uv) : VekSurLimits{{uv->u, uv->u}, {uv->v, uv->v}};
    }
    if (!box) continue;
    const VekSurLimits reach{point_grid_.box.u.Inflated(tolerance_), point_grid_.box.v.Inflated(tolerance_)};
    if (box->u.low > reach.u.high || box->u.high < reach.u.low || box->v.low > reach.v.high ||
        box->v.high < reach.v.low)
      continue;
    const VekSurParam middle{box->u.Middle(), box->v.Middle()};
    const VekMathPoint at = screen_.EvalPoint(middle);
    const double x = (middle.u - point_grid_.box.u.low) / du;
    const double y = (middle.v - point_grid_.box.v.low) / dv;
    // The window covers all cells within the tolerance, and points were filed with that same
    // margin, so one record can come up several times; the done flag stops the repeats.
    const int i_low = std::max(0, static_cast<int>(x - reach_u));
    const int i_high = std::min(point_grid_.nu - 1, static_cast<int>(x + reach_u));
    const int j_low = std::max(0, static_cast<int>(y - reach_v));
    const int j_high = std::min(point_grid_.nv - 1, static_cast<int>(y + reach_v));
    for (int i = i_low; i <= i_high; ++i) {
      for (int j = j_low; j <= j_high; ++j) {
        const std::vector<int>& cell = point_grid_.cells[point_grid_.single ? 0 : i + j * point_grid_.nu];
        for (const int index : point_grid_.Elements(cell, count)) {
          VekSilhFreePoint& record = records_[index];
          // A point whose own edge already ends at the target is joined to it, and a stitch would
          // only double that edge.
          if (record.done || record.edge->GetStartVertex() == target || record.edge->GetEndVertex() == target) continue;
          // The comparison in screen parameters is cheap and comes before the evaluation on the
          // surface; the distance in space then decides.
          if (std::abs(middle.u - record.uv.u) >= tolerance_ || std::abs(middle.v - record.uv.v) >= tolerance_)
            continue;
          const double distance = at.SquareDistanceTo(screen_.EvalPoint(record.uv));
          if (distance >= tolerance_ * tolerance_) continue;
          // A point already on the vertex, within the resolution, has no gap to close (an edge there would be none),
          // and is joined to no other vertex.
          if (distance <= resolution * resolution) {
            record.done = true;
            continue;
          }
          if (std::find(record.linked.begin(), record.linked.end(), target) != record.linked.end()) continue;
          record.linked.push_back(target);
          if (record.code < 0) {
            MakeStitchingEdge(*record.vertex, record.uv, *target, middle, {record.edge});
          } else {
            MakeStitchingEdge(*target, middle, *record.vertex, record.uv, {record.edge});
          }
          record.done = true;
        }
      }
    }
  }
  return kVekOk;
}

}  // namespace korvex::silhouette
