/*
 * Builds Open CASCADE shapes from the domains and cells of a body with the low-level builder, and
 * keeps tables that lead from a shape, surface or curve back to its source. Conversion runs
 * downwards: a face asks for its edges and an edge for its vertices, and ToShape for a cell
 * returns the shape it made before, which is how neighbours come to share theirs. Curves and
 * surfaces carry maps between the two parametrisations. Measured gaps widen the tolerances of
 * shared edges and vertices as faces are added, and are kept across exporters.
 */
#include "occt/shape_exporter.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/poly_domain.h>

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>

#include <mutex>

#include "occt/failure.h"
#include "occt/trim_curve.h"
#include "topology/model/edit_stamps.h"

namespace vek::occt {
namespace {

// Gaps are sampled, and Open CASCADE compares them strictly.
constexpr double kGapMargin = 1.2;

const BRep_Builder kBuilder;

// The reversed shape shares its geometry and tolerance with the original; only the orientation
// differs.
TopoDS_Shape Signed(const TopoDS_Shape& shape, int sign) { return sign > 0 ? shape : shape.Reversed(); }

TopoDS_Shape CompoundOf(const TopTools_ListOfShape& shapes) {
  TopoDS_Compound compound;
  kBuilder.MakeCompound(compound);
  for (const TopoDS_Shape& shape : shapes) kBuilder.Add(compound, shape);
  return compound;
}

// UpdateVertex only ever raises a tolerance, so the calls may come in any order. The vertex is
// shared, so edges built earlier see the change too. A point 0.001 away asks for 0.0012.
void Reach(const TopoDS_Vertex& vertex, const gp_Pnt& point, double at_least = 0) {
  kBuilder.UpdateVertex(vertex, std::max(at_least, kGapMargin * BRep_Tool::Pnt(vertex).Distance(point)));
}

gp_Pnt PointAt(const Geom_Surface& surface, const gp_Pnt2d& uv) { return surface.Value(uv.X(), uv.Y()); }

// Whether the step between two trims runs along a pole: it is far shorter in space than in the middle of the face.
bool CrossesPole(const VekSurface& surface, const VekSurParam& from, const VekSurParam& to, const VekSurParam& middle) {
  // The length the step would have if the surface were stretched there as it is in the middle of
  // the face.
  const VekSurEvalResult local = surface.Eval(middle);
  const double usual = (local.du * (to.u - from.u) + local.dv * (to.v - from.v)).Norm();
  // The way is measured through its half-way point, because a step round a whole period ends where
  // it began. On a cylinder of radius 10 the ends are 0 apart, but the way by the far side is 40
  // against a usual 62.8, so no pole is found.
  const VekMathPoint half_way = surface.EvalPoint((from + to) / 2);
  const double actual = surface.EvalPoint(from).DistanceTo(half_way) + half_way.DistanceTo(surface.EvalPoint(to));
  return usual > 100 * Precision::Confusion() && actual < 0.01 * usual;
}

// Makes a degenerate edge: a p-curve without a curve in space, whose two ends are the same vertex.
// The two points must differ, since the line needs a direction.
TopoDS_Edge MakePole(const TopoDS_Vertex& vertex, const Handle(Geom_Surface) & surface, const gp_Pnt2d& from,
                     const gp_Pnt2d& to) {
  Reach(vertex, PointAt(*surface, (from.XY() + to.XY()) / 2));
  TopoDS_Edge edge;
  kBuilder.MakeEdge(edge);
  kBuilder.UpdateEdge(edge, new Geom2d_Line(from, gp_Vec2d(from, to)), surface, TopLoc_Location(),
                      BRep_Tool::Tolerance(vertex));
  kBuilder.Degenerated(edge, true);
  // The line's direction is normalised, so its parameter is a length in (u, v). From (0, 1.5) to
  // (6, 1.5) the range is 0 to 6.
  kBuilder.Range(edge, 0, from.Distance(to));
  kBuilder.Add(edge, vertex.Oriented(TopAbs_FORWARD));
  kBuilder.Add(edge, vertex.Oriented(TopAbs_REVERSED));
  return edge;
}

// Measuring the gaps between the curves and p-curves of a face's edges is most of what an export of the face costs, and
// gives the same figures for the same objects. So they are kept, face by face, while nothing beneath the face changes.
// A face that takes the address of a dead one has loops added after the dead one's gaps were kept, so it never
// finds them.
class KeptGaps {
 public:
  /// The gaps of the trims that are no poles, loop by loop; none if they are not known for the face as it is.
  std::optional<std::vector<double>> Find(const VekFace& face) {
    const std::scoped_lock lock(lock_);
    const auto found = gaps_.find(&face);
    if (found == gaps_.end()) return std::nullopt;
    const std::uint64_t now = VekGeometry::GetEditClock();
    // An equal clock means that nothing at all was edited, and spares the closer look at the face.
    if (found->second.clock != now && !vek::topology::IsUnchangedSince(face, found->second.clock)) {
      gaps_.erase(found);
      return std::nullopt;
    }
    // The face has just been found unchanged up to now, so the next search can start from this
    // moment.
    found->second.clock = now;
    return found->second.gaps;
  }

  /// `clock` was read before the gaps were measured.
  void Keep(const VekFace& face, std::uint64_t clock, std::vector<double> gaps) {
    constexpr std::size_t kMaxFaces = 1 << 16;
    const std::scoped_lock lock(lock_);
    // At 65536 faces the whole table is emptied, which costs only new measurements and also drops
    // the records of dead faces.
    if (gaps_.size() >= kMaxFaces) gaps_.clear();
    gaps_[&face] = {clock, std::move(gaps)};
  }

 private:
  struct Record {
    std::uint64_t clock;
    std::vector<double> gaps;
  };

  std::mutex lock_;
  std::unordered_map<const VekFace*, Record> gaps_;
};

// One table serves all exporters in the process, whatever thread they run on; hence the lock
// inside it.
KeptGaps& Gaps() {
  static KeptGaps kept;
  return kept;
}

}  // namespace

TopTools_ListOfShape ShapeExporter::ToShapes(const VekBody& body) {
  TopTools_ListOfShape shapes;
  for (const VekDomain* domain : body.GetDomains()) shapes.Append(ToShape(*domain));
  return shapes;
}

TopoDS_Shape ShapeExporter::ToShape(const VekBody& body) {
  const TopTools_ListOfShape shapes = ToShapes(body);
  // A body without domains gives an empty compound, not a null shape.
  return shapes.Size() == 1 ? shapes.First() : CompoundOf(shapes);
}

TopoDS_Shape ShapeExporter::BoundaryToShape(const VekBody& body) {
  TopTools_ListOfShape shapes;
  for (const VekShell* shell : body.GetShells()) shapes.Append(ToShape(*shell));
  for (const VekDomain* domain : body.GetDomains()) {
    // Only points and wires are added here, because faces come in with the shells above.
    if (domain->GetDimension() < 2) shapes.Append(ToShape(*domain));
  }
  return CompoundOf(shapes);
}

TopoDS_Shape ShapeExporter::ToShape(const VekDomain& domain) {
  if (domain.As<VekPolyDomain>()) FailBadShape("a polyhedral body is given where an exact one is needed");
  TopTools_ListOfShape members;
  for (const auto [cell, sign] : domain.GetOrientedCells()) members.Append(Signed(ToShape(*cell), sign));
  // The casts below accept a null shape and return a reference to this same object, so the builder
  // fills it in place.
  TopoDS_Shape shape;
  if (domain.GetDimension() == 1) {
    kBuilder.MakeWire(TopoDS::Wire(shape));
  } else if (domain.GetDimension() == 2) {
    kBuilder.MakeShell(TopoDS::Shell(shape));
  } else {
    return members.Size() == 1 ? members.First() : CompoundOf(members);
  }
  for (const TopoDS_Shape& member : members) kBuilder.Add(shape, member);
  // The builder does not work out closedness, so the flag is carried over from the domain.
  shape.Closed(domain.IsClosed());
  return shape;
}

TopoDS_Shape ShapeExporter::ToShape(const VekCell& cell) {
  // Solids are made anew on each call and get no entry, though their faces, edges and vertices are
  // shared through the table.
  if (const auto* volume = cell.As<VekVolume>()) return MakeSolid(*volume);
  if (const auto known = entry_of_cell_.find(&cell); known != entry_of_cell_.end())
    return entries_[known->second].shape;
  const auto* edge = cell.As<VekEdge>();
  const auto* face = cell.As<VekFace>();
  const TopoDS_Shape shape = face ? MakeFace(*face) : edge ? MakeEdge(*edge) : MakeVertex(*cell.As<VekVertex>());
  // The index is read after the shape is made, since making it adds entries for its parts first.
  // An edge with two new vertices as the first cell gets index 2.
  entry_of_cell_[&cell] = static_cast<int>(entries_.size());
  entry_of_shape_.Bind(shape, static_cast<int>(entries_.size()));
  entries_.push_back({const_cast<VekCell*>(&cell), shape});  // results share it, and leave it as it is
  return shape;
}

TopoDS_Shape ShapeExporter::MakeVertex(const VekVertex& vertex) {
  TopoDS_Vertex shape;
  // The smallest tolerance, to be raised by Reach as edges and faces arrive.
  kBuilder.MakeVertex(shape, geometry::ToOcct(vertex.GetPosition()), Precision::Confusion());
  return shape;
}

TopoDS_Shape ShapeExporter::MakeEdge(const VekEdge& edge) {
  const VekCrvLimits limits = edge.GetLimits();
  const geometry::OcctCurve& curve = curves_[&edge] = geometry::ToOcct(*edge.GetSpan().curve, limits);
  // The bare pointer stays good as a key because curves_ holds the handle for as long as the
  // exporter lives.
  edges_on_[curve.handle.get()].push_back({const_cast<VekEdge*>(&edge), curve.map});
  const VekCrvLimits range = curve.map.ToOcct(limits);
  TopoDS_Edge shape;
  kBuilder.MakeEdge(shape, curve.handle, Precision::Confusion());
  kBuilder.Range(shape, range.low, range.high);
  // The shape is built along its curve and turned at the end if the cell runs against it. With a
  // sense of -1, the positive side asks for the start vertex of the reversed edge, which is the
  // one at the low end of the range.
  for (const VekOrientation side : {kVekPositive, kVekNegative}) {
    const TopoDS_Shape vertex = ToShape(*edge.GetStartVertex(side * edge.GetSense()));
    Reach(TopoDS::Vertex(vertex), curve.handle->Value(side > 0 ? range.low : range.high));
    kBuilder.Add(shape, Signed(vertex, side));
  }
  return Signed(shape, edge.GetSense());
}

// An edge has one p-curve for each handle, and two faces of a periodic surface may see it a period apart.
geometry::OcctSurface ShapeExporter::SurfaceOf(const VekFace& face) {
  VekSurface& surface = *face.GetSurface();
  const auto [known, is_new] = surfaces_.try_emplace(&surface);
  if (is_new) known->second = geometry::ToOcct(surface);
  geometry::OcctSurface image = known->second;
  if (!is_new && (surface.GetPeriod(VekSurDirection::kU) || surface.GetPeriod(VekSurDirection::kV))) {
    image.handle = Handle(Geom_Surface)::DownCast(image.handle->Copy());
  }
  surface_sources_.try_emplace(image.handle.get(), &surface, image.map);
  return image;
}

TopoDS_Edge ShapeExporter::AttachTrim(const VekTrim& trim, const geometry::OcctSurface& surface,
                                      std::optional<double>& gap) {
  // This must come first: making the edge is what fills curves_, which the next line reads.
  const TopoDS_Edge edge = TopoDS::Edge(ToShape(*trim.edge));
  const geometry::OcctCurve& curve = curves_.at(trim.edge);
  const VekCrvLimits range = curve.map.ToOcct(trim.edge->GetLimits());
  const Handle(Geom2d_Curve) pcurve = SameParameterPCurve(trim, curve, surface);
  if (!gap) gap = MeasureGap(curve.handle, pcurve, surface.handle, range);
  // As with vertices, the tolerance only grows, so an edge between two faces ends up with the
  // larger of their gaps.
  kBuilder.UpdateEdge(edge, pcurve, surface.handle, TopLoc_Location(), kGapMargin * *gap);
  // Range writes to the curves the edge has at the time of the call, so it follows the adding of
  // the p-curve.
  kBuilder.Range(edge, range.low, range.high);
  // FirstVertex disregards the orientation of the edge by default, so it is the vertex at the low
  // end even on a reversed edge. A vertex must be no tighter than its edges, hence the edge's
  // tolerance as the least.
  Reach(TopExp::FirstVertex(edge), PointAt(*surface.handle, pcurve->Value(range.low)), BRep_Tool::Tolerance(edge));
  Reach(TopExp::LastVertex(edge), PointAt(*surface.handle, pcurve->Value(range.high)), BRep_Tool::Tolerance(edge));
  return edge;
}

TopoDS_Shape ShapeExporter::MakeFace(const VekFace& face) {
  const geometry::OcctSurface surface = SurfaceOf(face);
  // Swapping u and v turns the surface normal over, so the sense flips with it. The wires are
  // built for the forward face, and reversing the face at the end flips its edges back: with a
  // sense of -1 and a side of 1 an edge is stored reversed and seen forwards.
  const int sense = surface.map.swapped ? -face.GetSense() : face.GetSense();
  // The middle of the face's box, which takes all its loops, is needed only where consecutive trims part in (u, v).
  std::optional<VekSurParam> middle;
  const std::uint64_t clock = VekGeometry::GetEditClock();
  const std::optional<std::vector<double>> kept = Gaps().Find(face);
  std::vector<double> gaps;
  TopoDS_Face shape;
  kBuilder.MakeFace(shape, surface.handle, Precision::Confusion());
  for (const VekTrimLoop& loop : face.GetTrimLoops()) {
    TopTools_ListOfShape edges;
    for (size_t i = 0; i < loop.size(); ++i) {
      const VekTrim& trim = loop[i];
      if (!trim.edge->IsPole()) {
        std::optional<double> gap;
        // Poles add nothing to the list, so its length is the index of the present trim among the
        // kept gaps.
        if (kept && gaps.size() < kept->size()) gap = (*kept)[gaps.size()];
        edges.Append(Signed(AttachTrim(trim, surface, gap), sense * trim.side));
        gaps.push_back(*gap);
      }
      // A pole trim gets no edge of its own. Starting from its first point makes the step span the
      // whole trim, so the edge made below takes its place.
      const VekSurParam from = trim.edge->IsPole() ? trim.GetStartUV() : trim.GetEndUV();
      const VekSurParam to = loop[(i + 1) % loop.size()].GetStartUV();
      // Trims that meet exactly cross no pole: the jump's length in space is nought, whatever the derivatives.
      if (from == to) continue;
      if (!middle) middle = face.Get2DBoundingBox().Middle();
      if (!CrossesPole(*face.GetSurface(), from, to, *middle)) continue;
      const TopoDS_Shape vertex = ToShape(*trim.edge->GetEndVertex(trim.side));
      edges.Append(Signed(
          MakePole(TopoDS::Vertex(vertex), surface.handle, surface.map.ToOcct(from), surface.map.ToOcct(to)), sense));
    }
    // Against the sense of the face the loop runs backwards, so the order is turned along with the
    // orientations.
    if (sense < 0) edges.Reverse();
    TopoDS_Wire wire;
    kBuilder.MakeWire(wire);
    for (const TopoDS_Shape& edge : edges) kBuilder.Add(wire, edge);
    wire.Closed(true);
    kBuilder.Add(shape, wire);
  }
  if (!kept) Gaps().Keep(face, clock, std::move(gaps));
  return Signed(shape, sense);
}

TopoDS_Shape ShapeExporter::MakeSolid(const VekVolume& volume) {
  TopoDS_Solid solid;
  kBuilder.MakeSolid(solid);
  for (const VekShell* shell : volume.GetShells()) kBuilder.Add(solid, ToShape(*shell));
  return solid;
}

// The table disregards orientation, so a reversed copy of a shape is found as well. The pointer
// goes into a vector, and converting more cells may invalidate it.
const ShapeExporter::Entry* ShapeExporter::Find(const TopoDS_Shape& shape) const {
  const int* index = entry_of_shape_.Seek(shape);
  return index ? &entries_[*index] : nullptr;
}

const ShapeExporter::Surface* ShapeExporter::Find(const Geom_Surface& surface) const {
  const auto found = surface_sources_.find(&surface);
  return found == surface_sources_.end() ? nullptr : &found->second;
}

// A curve that no edge was made on gives an empty span. Making another edge on the same curve may
// invalidate a span returned before.
std::span<const ShapeExporter::Edge> ShapeExporter::Find(const Geom_Curve& curve) const {
  const auto found = edges_on_.find(&curve);
  return found == edges_on_.end() ? std::span<const Edge>() : found->second;
}

}  // namespace vek::occt
