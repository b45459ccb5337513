/*
 * Holds the vertices, edges and faces of a shape as records that refer to one another by index,
 * checks their geometry as it is read, and lets edges be cut without disturbing existing indices.
 * Adding a face reads its wires, which adds their edges and in turn their vertices; the loops are
 * then chained, bridged at poles and ordered with the outer one first. A cut keeps the old record
 * and points it to two new ones, so loops go on naming the old edge until Expanded replaces it
 * with its parts.
 */
#include "occt/shape_graph.h"

#include <BRep_Tool.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <algorithm>
#include <cmath>
#include <optional>

#include "occt/failure.h"
#include "occt/graph_loops.h"

namespace vek::occt {
namespace {

// Stored tolerances are often a little too hopeful; geometry further apart than this is not one and the same.
double Slack(double tolerance) { return 10 * tolerance + 0.01; }

// Trims may be nested, so they are peeled off one by one. The basis has the same parameters, and
// the range kept with the edge still bounds it.
Handle(Geom_Curve) Untrimmed(Handle(Geom_Curve) curve) {
  while (const auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve)) curve = trimmed->BasisCurve();
  return curve;
}

Handle(Geom2d_Curve) Untrimmed(Handle(Geom2d_Curve) curve) {
  while (const auto trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(curve)) curve = trimmed->BasisCurve();
  return curve;
}

Handle(Geom_Surface) Untrimmed(Handle(Geom_Surface) surface) {
  while (const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) {
    surface = trimmed->BasisSurface();
  }
  return surface;
}

// Internal and external members lie in or beside a face without bounding it.
bool IsBoundary(const TopoDS_Shape& shape) {
  return shape.Orientation() == TopAbs_FORWARD || shape.Orientation() == TopAbs_REVERSED;
}

// Tells whether a closed edge is so small that it never really leaves its vertex. A circle of
// radius 0.001 through a vertex of tolerance 0.01 strays 0.002 at most and passes. Three samples
// are taken because a curve may return to its vertex half-way.
bool StaysWithin(const ShapeGraph::Edge& edge, const ShapeGraph::Vertex& vertex) {
  return std::ranges::all_of(std::array{0.25, 0.5, 0.75}, [&](double fraction) {
    return edge.curve->Value(std::lerp(edge.first, edge.last, fraction)).Distance(vertex.point) <= vertex.tolerance;
  });
}

void RequireNear(const gp_Pnt& a, const gp_Pnt& b, double tolerance, const char* fault) {
  // Written as a negation so that a distance that is not a number fails too. A tolerance of 0.001
  // allows 0.02.
  if (!(a.Distance(b) <= Slack(tolerance))) FailBadShape(fault);
}

}  // namespace

int ShapeGraph::Add(const TopoDS_Vertex& vertex) {
  if (const int* known = index_of_.Seek(vertex)) return *known;
  vertices.push_back({BRep_Tool::Pnt(vertex), BRep_Tool::Tolerance(vertex), vertex});
  return *index_of_.Bound(vertex, static_cast<int>(vertices.size()) - 1);
}

int ShapeGraph::Add(const TopoDS_Edge& edge) {
  if (const int* known = index_of_.Seek(edge)) return *known;
  TopoDS_Vertex start, end;
  // Start and end follow the curve and not the orientation of the edge, which is kept with each
  // use instead.
  TopExp::Vertices(edge, start, end);
  if (start.IsNull() || end.IsNull()) FailBadShape("an edge has no end");
  Edge record{{}, 0, 0, Add(start), Add(end), BRep_Tool::Tolerance(edge), edge};
  if (BRep_Tool::Degenerated(edge)) {
    BRep_Tool::Range(edge, record.first, record.last);
  } else {
    record.curve = Untrimmed(BRep_Tool::Curve(edge, record.first, record.last));
    if (record.curve.IsNull()) FailBadShape("an edge has no curve");
    // Both ends of the curve must meet their vertices, since later steps take the vertices for the
    // ends.
    for (const auto& [vertex, parameter] :
         {std::pair(record.start, record.first), std::pair(record.end, record.last)}) {
      RequireNear(record.curve->Value(parameter), vertices[vertex].point, vertices[vertex].tolerance,
                  "an edge does not reach its vertex");
    }
  }
  // Without its curve the record is like that of a degenerate edge, which never had one.
  if (!record.IsPole() && record.start == record.end && StaysWithin(record, vertices[record.start]))
    record.curve.Nullify();
  // Also refuses a range that is not a number.
  if (!(record.first < record.last)) FailBadShape("an edge has no extent");
  edges.push_back(record);
  return *index_of_.Bound(edge, static_cast<int>(edges.size()) - 1);
}

ShapeGraph::Loop ShapeGraph::ReadWire(const TopoDS_Shape& wire, const TopoDS_Face& face, const Geom_Surface& surface) {
  Loop uses;
  for (TopoDS_Iterator member(wire); member.More(); member.Next()) {
    if (member.Value().ShapeType() != TopAbs_EDGE || !IsBoundary(member.Value())) continue;
    const TopoDS_Edge& edge = TopoDS::Edge(member.Value());
    double first, last;
    // A seam edge has two p-curves on its face, and the orientation of the edge decides which of
    // them is returned here.
    const Use use{Add(edge), edge.Orientation() == TopAbs_REVERSED,
                  Untrimmed(BRep_Tool::CurveOnSurface(edge, face, first, last))};
    if (use.pcurve.IsNull()) FailBadShape("an edge has no curve on the surface of its face", face);
    const Edge& record = edges[use.edge];
    // Curve and p-curve must agree at equal parameters, not just trace the same path. A circle run
    // backwards would still agree at 0, 0.5 and 1, but not at 0.4.
    for (const double fraction : {0.0, 0.4, 1.0}) {
      const gp_Pnt2d uv = UvAt(use, fraction);
      const Vertex& start = vertices[record.start];
      RequireNear(surface.Value(uv.X(), uv.Y()),
                  record.IsPole() ? start.point : record.curve->Value(ParameterAt(use, fraction)),
                  std::max(record.tolerance, start.tolerance), "an edge does not lie on its face");
    }
    uses.push_back(use);
  }
  return uses;
}

// A loop that passes through a pole jumps in (u, v). Where no degenerate edge says so, one is added.
void ShapeGraph::BridgePoles(Loop& loop, const Face& face) {
  // Sampled on first need: uses that meet exactly are no distance apart in any metric.
  std::optional<UvMetric> metric;
  for (size_t i = 0; i < loop.size(); ++i) {
    const gp_Pnt2d from = UvAt(loop[i], 1), to = UvAt(loop[(i + 1) % loop.size()], 0);
    if (from.X() == to.X() && from.Y() == to.Y()) continue;
    if (!metric) metric.emplace(*this, loop);
    // Such a small jump counts as a join and gets no edge.
    if (metric->Distance(from, to) < 0.05) continue;
    const int vertex = EndOf(loop[i]);
    const gp_XY middle = (from.XY() + to.XY()) / 2;
    // At a pole the whole jump is one point in space, so its middle must lie at the vertex too.
    // Otherwise the loop has a real gap.
    RequireNear(face.surface->Value(middle.X(), middle.Y()), vertices[vertex].point, vertices[vertex].tolerance,
                "the boundary of a face is open on its surface");
    // The range is the length of the jump because the line below is parametrised by length: from
    // (0, 1) to (3, 1) it is 0 to 3.
    edges.push_back({{}, 0, from.Distance(to), vertex, vertex, vertices[vertex].tolerance, face.source, false});
    // The index moves onto the new use, and the loop's own step then goes past it to the next old
    // one.
    loop.insert(loop.begin() + ++i,
                {static_cast<int>(edges.size()) - 1, false, new Geom2d_Line(from, gp_Vec2d(from, to))});
  }
}

int ShapeGraph::Add(const TopoDS_Face& face) {
  if (const int* known = index_of_.Seek(face)) return *known;
  // Loops are read as they lie on the forward face. Whoever uses the face keeps its orientation
  // beside the index.
  const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
  Face record{Untrimmed(BRep_Tool::Surface(face)), {}, forward, true, {}};
  if (record.surface.IsNull()) FailBadShape("a face has no surface", face);
  for (TopoDS_Iterator wire(forward); wire.More(); wire.Next()) {
    if (wire.Value().ShapeType() != TopAbs_WIRE || !IsBoundary(wire.Value())) continue;
    // One wire may yield several loops.
    for (Loop& loop : ChainLoops(*this, ReadWire(wire.Value(), forward, *record.surface))) {
      BridgePoles(loop, record);
      record.loops.push_back(std::move(loop));
    }
  }
  if (record.loops.empty()) FailBadShape("a face has no boundary", face);
  const auto outer = std::ranges::max_element(record.loops, {}, [&](const Loop& loop) { return UvArea(*this, loop); });
  // Brings the outer loop to the front and leaves the others in their order: areas of -1, 9, -2
  // become 9, -1, -2.
  std::rotate(record.loops.begin(), outer, outer + 1);
  if (!(UvArea(*this, record.loops.front()) > 0)) FailBadShape("a face has no outer boundary", face);
  faces.push_back(std::move(record));
  return *index_of_.Bound(face, static_cast<int>(faces.size()) - 1);
}

// Cuts an edge that is not yet cut at a parameter inside its range, and returns the vertex between
// the halves. A range of 0 to 6 cut at 2 gives 0 to 2 and 2 to 6. The halves of a pole share its
// one vertex.
int ShapeGraph::CutEdge(int edge, double parameter) {
  // A copy, as adding records may move the old one. It is taken before low and high are set below,
  // so the halves themselves begin uncut.
  Edge low = edges[edge];
  low.is_whole = false;
  low.root = RootOf(edge);
  Edge high = low;
  if (!low.IsPole()) {
    vertices.push_back({low.curve->Value(parameter), low.tolerance, low.source});
    low.end = high.start = static_cast<int>(vertices.size()) - 1;
  }
  low.last = high.first = parameter;
  edges[edge].low = static_cast<int>(edges.size());
  edges[edge].high = edges[edge].low + 1;
  edges.push_back(low);
  edges.push_back(high);
  return low.end;
}

void ShapeGraph::CutClosedEdges() {
  // The halves are appended and visited as well, but each has the new vertex at one end and so is
  // not closed.
  for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
    const Edge& edge = edges[i];
    if (edge.start == edge.end && !edge.IsPole() && !edge.IsCut()) CutEdge(i, (edge.first + edge.last) / 2);
  }
}

ShapeGraph::Loop ShapeGraph::Expanded(const Loop& loop) const {
  // The list serves as a stack and is filled back to front, so that the first use of the loop is
  // on top.
  Loop expanded, pending(loop.rbegin(), loop.rend());
  while (!pending.empty()) {
    const Use use = pending.back();
    pending.pop_back();
    const Edge& edge = edges[use.edge];
    if (edge.IsCut()) {
      // What is pushed last comes out first: the low half for a forward use, the high half for a
      // reversed one. Both keep the whole p-curve, since their ranges pick out their pieces of it.
      pending.push_back({use.reversed ? edge.low : edge.high, use.reversed, use.pcurve});
      pending.push_back({use.reversed ? edge.high : edge.low, use.reversed, use.pcurve});
    } else {
      expanded.push_back(use);
    }
  }
  return expanded;
}

// Parts may have been cut again, so the search goes down to faces without parts, in order.
std::vector<int> ShapeGraph::PartsOfFace(int face) const {
  if (faces[face].parts.empty()) return {face};
  std::vector<int> leaves;
  for (const int part : faces[face].parts) std::ranges::copy(PartsOfFace(part), std::back_inserter(leaves));
  return leaves;
}

// The fraction runs along the use: 0 is where the loop enters the edge, 1 where it leaves.
gp_Pnt2d ShapeGraph::UvAt(const Use& use, double fraction) const {
  const double parameter = ParameterAt(use, fraction);
  const Geom2d_Curve* curve = use.pcurve.get();
  // Lines, which most p-curves are, are told by their exact type: cheaper than a cast.
  if (curve->DynamicType() == STANDARD_TYPE(Geom2d_Line)) return curve->Value(parameter);
  // Told by the type's own descriptor, which costs a fraction of a cast that fails.
  const Geom2d_Curve* basis = curve;
  if (curve->IsKind(STANDARD_TYPE(Geom2d_TrimmedCurve)))
    basis = static_cast<const Geom2d_TrimmedCurve*>(curve)->BasisCurve().get();
  if (!basis->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve))) return curve->Value(parameter);
  // The adaptor remembers the spline span it last evaluated, which makes nearby points cheap, and
  // it holds the curve, so the address cannot pass to another. Even this const method writes to
  // the table, so threads that share a graph need a lock.
  Handle(Geom2dAdaptor_Curve)& reader = spline_readers_[curve];
  if (reader.IsNull()) reader = new Geom2dAdaptor_Curve(use.pcurve);
  return reader->Value(parameter);
}

double ShapeGraph::ParameterAt(const Use& use, double fraction) const {
  const Edge& edge = edges[use.edge];
  // On a range of 2 to 6, a fraction of 0.25 gives 3 for a forward use and 5 for a reversed one.
  return std::lerp(edge.first, edge.last, use.reversed ? 1 - fraction : fraction);
}

}  // namespace vek::occt
