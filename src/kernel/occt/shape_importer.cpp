/*
 * Builds a body from an Open CASCADE shape by way of a graph of vertex, edge and face records. The
 * graph is read first, then faces get their surfaces and root edges collect the p-curves they
 * need; only after that are cells made, from domains down to vertices. Cells are made on first
 * request and remembered by record index, so neighbours share them. What an exporter already knows
 * is reused where it still fits. Cells are noted as sources after those that bound them, an order
 * that the history report reads backwards.
 */
#include "occt/shape_importer.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>

#include "geometry/occt/from_occt.h"
#include "geometry/occt/guard.h"
#include "occt/graph_loops.h"
#include "occt/shape_domains.h"
#include "occt/shape_exporter.h"
#include "occt/trim_curve.h"

namespace vek::occt {
namespace {

using geometry::ImportedSurface;
using Loop = ShapeGraph::Loop;
using Use = ShapeGraph::Use;

VekOrientation SignOf(bool reversed) { return reversed ? kVekNegative : kVekPositive; }

// The box round the outer loop of a face, in Open CASCADE's parameters.
VekSurLimits RangeOf(const ShapeGraph& graph, const ShapeGraph::Face& face) {
  // It is a fraction of the box's extent on each axis, not a length.
  constexpr double kMargin = 1e-3;  // the box is sampled
  const UvMetric box(graph, face.loops.front());
  const auto range = [&](int axis, std::optional<double> period) {
    const VekCrvLimits tight{box.Low(axis), box.Low(axis) + box.Extent(axis)};
    const VekCrvLimits wide = tight.Inflated(kMargin * tight.Span());
    // A widened range that reaches a full period is replaced by one period from the tight low end:
    // a box from 1 to 7 with period 6 comes back as 1 to 7.
    return period && wide.Span() >= *period ? VekCrvLimits{tight.low, tight.low + *period} : wide;
  };
  const Geom_Surface& surface = *face.surface;
  return {range(1, surface.IsUPeriodic() ? std::optional(surface.UPeriod()) : std::nullopt),
          range(2, surface.IsVPeriodic() ? std::optional(surface.VPeriod()) : std::nullopt)};
}

class ShapeImporter {
 public:
  // The order of the members matters: `ReadDomains` fills `graph_` while `domains_` is
  // initialized, and the vectors after it take their sizes from the filled graph. They keep those
  // sizes, so references to their elements hold while further cells are made.
  ShapeImporter(VekGeoFactory& factory, const TopoDS_Shape& shape, const ShapeExporter* known)
      : factory_(factory),
        known_(known),
        domains_(ReadDomains(shape, graph_)),
        vertices_(graph_.vertices.size()),
        edges_(graph_.edges.size()),
        faces_(graph_.faces.size()) {}

  ImportedShape Run() && {
    // This has to come first: edges take their p-curves from the sides gathered here, and whether
    // an old edge can be kept depends on them.
    ChooseSurfaces();
    VekBody& body = *VekBody::Create(factory_);
    for (const ShapeDomains::Solid& solid : domains_.solids) {
      std::vector<VekShell*> shells;
      for (const ShapeDomains::Shell& shell : solid) shells.push_back(MakeShell(shell));
      body.AddDomain(*VekLump::Create(factory_, shells));
    }
    for (const ShapeDomains::Shell& skin : domains_.skins) body.AddDomain(*MakeShell(skin));
    for (const Loop& wire : domains_.wires) body.AddDomain(*VekWire::Create(factory_, MakeChain(wire)));
    for (const int point : domains_.points) body.AddDomain(*VekVertexDomain::Create(Vertex(point)));
    body.Complete(VekBodyFreezeMode::kOff);
    return {&body, std::move(sources_)};
  }

 private:
  // Where an edge runs on the surface of one of its faces.
  struct Side {
    ImportedSurface surface;
    Handle(Geom_Surface) handle;
    Handle(Geom2d_Curve) pcurve;
  };
  struct EdgeState {
    VekOrientedEdge image;          // with the sign that makes it run as the record does
    std::vector<Side> sides;        // of a root: those of all its parts, one for each surface
    geometry::ImportedCurve curve;  // of a root: the edge curve made for it
    bool is_kept = false;
  };
  struct FaceState {
    VekOrientedFace image;  // with the sign that gives it the normal of the record's surface
    ImportedSurface surface;
  };

  // The cell that was exported as this shape, or null if there is none or it is of another kind. A
  // vertex that cuts an edge names that edge as its source, so it finds no vertex here and gets a
  // new one.
  template <class Cell>
  VekOriented<Cell> KnownCell(const TopoDS_Shape& shape) const {
    const ShapeExporter::Entry* entry = known_ ? known_->Find(shape) : nullptr;
    if (!entry) return {};
    return {entry->cell->As<Cell>(), SignOf(entry->shape.Orientation() == TopAbs_REVERSED)};
  }

  // The parts of a face share its surface, unless that is closed without being periodic: an edge between them would
  // then need two p-curves on it.
  void ChooseSurfaces() {
    for (const ShapeGraph::Face& face : graph_.faces) {
      // Parts are reached through the whole face that they were cut from.
      if (!face.is_whole) continue;
      const ShapeExporter::Surface* known = known_ ? known_->Find(*face.surface) : nullptr;
      const ImportedSurface shared = known ? ImportedSurface{known->surface, known->map} : MakeSurface(face);
      for (const int index : graph_.PartsOfFace(static_cast<int>(&face - graph_.faces.data()))) {
        const ShapeGraph::Face& part = graph_.faces[index];
        // Parts are taken in turn, and the sides of one are added before the next is tested, so a
        // clash between two parts shows at the later one, which then gets a surface of its own.
        faces_[index].surface = Suits(shared, part) ? shared : MakeSurface(part);
        AddSides(part, faces_[index].surface);
      }
    }
  }

  ImportedSurface MakeSurface(const ShapeGraph::Face& face) const {
    return geometry::FromOcct(factory_, face.surface, RangeOf(graph_, face));
  }

  // Sides are held by the root and told apart by the address of the surface. The pointer is good
  // until another side is added to that root.
  const Side* FindSide(int edge, const VekSurface& surface) const {
    const std::vector<Side>& sides = edges_[graph_.RootOf(edge)].sides;
    const auto found = std::ranges::find(sides, &surface, [](const Side& side) { return side.surface.surface; });
    return found == sides.end() ? nullptr : &*found;
  }

  // Compares the middle of each outer edge with the p-curve already noted for it on this surface.
  // On a closed surface with u from 0 to 10 that is not periodic, an edge at 0 for one part and at
  // 10 for the other differs by 10, more than the 2.5 allowed. Were it periodic, `NearestPeriodic`
  // would bring the two together.
  bool Suits(const ImportedSurface& surface, const ShapeGraph::Face& face) const {
    return std::ranges::all_of(face.loops.front(), [&](const Use& use) {
      const Side* side = FindSide(use.edge, *surface.surface);
      if (!side) return true;
      const double t = graph_.ParameterAt(use, 0.5);
      const VekSurParam here = surface.map.FromOcct(use.pcurve->Value(t));
      const VekSurParam there = surface.surface->NearestPeriodic(surface.map.FromOcct(side->pcurve->Value(t)), here);
      const VekSurLimits& limits = surface.surface->GetLimits();
      return std::abs(here.u - there.u) < limits.u.Span() / 4 && std::abs(here.v - there.v) < limits.v.Span() / 4;
    });
  }

  void AddSides(const ShapeGraph::Face& face, const ImportedSurface& surface) {
    for (const Loop& loop : face.loops) {
      for (const Use& use : loop) {
        // The first p-curve on a surface stands for all parts of the root; a second one would be a
        // duplicate.
        if (FindSide(use.edge, *surface.surface)) continue;
        edges_[graph_.RootOf(use.edge)].sides.push_back({surface, face.surface, use.pcurve});
      }
    }
  }

  VekVertex& Vertex(int index) {
    if (!vertices_[index]) {
      const ShapeGraph::Vertex& record = graph_.vertices[index];
      VekVertex* known = KnownCell<VekVertex>(record.source).cell;
      vertices_[index] = known ? known : VekVertex::Create(factory_, geometry::FromOcct(record.point));
      sources_.push_back({vertices_[index], record.source});
    }
    return *vertices_[index];
  }

  // An old edge or its curve can be reused only if it has a p-curve on every surface that the root
  // now borders, since known geometry is not edited.
  bool LiesOnAllSides(const VekEdge& edge, int root) const {
    // Only whether there is a p-curve on each surface counts here, not where along it the edge runs.
    const VekEdgeCurve* curve = edge.GetCurve();
    const VekCrvLimits limits = curve ? edge.GetLimits() : VekCrvLimits{};
    return std::ranges::all_of(edges_[root].sides, [&](const Side& side) {
      return curve ? curve->GetPCurve(*side.surface.surface, limits) != nullptr
                   : edge.GetPCurveOn(*side.surface.surface).has_value();
    });
  }

  // A piece of an edge that was sent out stays on its edge curve.
  std::optional<geometry::ImportedCurve> KnownCurve(int root) const {
    if (!known_) return std::nullopt;
    const ShapeGraph::Edge& record = graph_.edges[root];
    // The root's whole range must lie within the old edge, up to a billionth of its span: with an
    // old range of 0 to 10, a root over 2 to 5 is accepted and one over 8 to 12 is not.
    for (const auto& [edge, map] : known_->Find(*record.curve)) {
      const VekCrvLimits limits = edge->GetLimits();
      if (limits.Contains(map.FromOcct(VekCrvLimits{record.first, record.last}), 1e-9 * limits.Span()) &&
          LiesOnAllSides(*edge, root)) {
        return geometry::ImportedCurve{edge->GetCurve(), map};
      }
    }
    return std::nullopt;
  }

  // Makes one edge curve over the root's full range, so that parts cut from it later differ only
  // in their limits. The sides must be complete by now.
  geometry::ImportedCurve MakeCurve(int root) const {
    const ShapeGraph::Edge& record = graph_.edges[root];
    const VekCrvLimits range{record.first, record.last};
    const auto [curve, map] = geometry::FromOcct(factory_, record.curve, range);
    VekSimCurve& edge_curve = *factory_.CreateSimCurve(*curve);
    for (const Side& side : edges_[root].sides) {
      const auto [pcurve, pmap] = geometry::FromOcct2d(*side.surface.surface, side.surface.map, side.pcurve, range);
      // Matches the ends of the two converted curves: if the space curve runs over 0 to 2 and the
      // p-curve over 5 to 9, the map takes 1 to 7.
      const VekParamMap facing = VekParamMap::Through({map.FromOcct(range.low), pmap.FromOcct(range.low)},
                                                      {map.FromOcct(range.high), pmap.FromOcct(range.high)});
      // The gap is measured on the Open CASCADE originals, which share the parameter `range`.
      edge_curve.AddCurve(*pcurve, facing, MeasureGap(record.curve, side.pcurve, side.handle, range));
    }
    return {&edge_curve, map};
  }

  VekOrientedEdge MakeEdge(int index) {
    const ShapeGraph::Edge& record = graph_.edges[index];
    // The vertices are requested even if the edge turns out to be kept, so that they enter the
    // sources ahead of it.
    VekVertex &start = Vertex(record.start), &end = Vertex(record.end);
    const int root = graph_.RootOf(index);
    const VekOrientedEdge known = KnownCell<VekEdge>(record.source);
    // A part of a cut edge is never kept as a cell, though it may still lie on the old edge curve.
    edges_[index].is_kept = record.is_whole && known.cell && LiesOnAllSides(*known.cell, root);
    if (edges_[index].is_kept) return known;
    geometry::ImportedCurve& curve = edges_[root].curve;
    // The first part to get here settles the curve for the root; the other parts find it set.
    if (!curve.curve) {
      const auto shared = KnownCurve(root);
      curve = shared ? *shared : MakeCurve(root);
    }
    return {
        VekEdge::Create(*curve.curve, curve.map.FromOcct(record.first), curve.map.FromOcct(record.last), &start, &end),
        kVekPositive};
  }

  std::vector<VekOrientedEdge> MakeChain(const Loop& uses) {
    std::vector<VekOrientedEdge> chain;
    for (const Use& use : uses) {
      // A pole has no curve in space and gets no edge, so a chain can be shorter than its loop, or
      // empty.
      if (graph_.edges[use.edge].IsPole()) continue;
      VekOrientedEdge& image = edges_[use.edge].image;
      if (!image.cell) {
        image = MakeEdge(use.edge);
        sources_.push_back({image.cell, graph_.edges[use.edge].source});
      }
      chain.push_back(use.reversed ? image.Reversed() : image);
    }
    return chain;
  }

  VekOrientedFace MakeFace(int index) {
    const ShapeGraph::Face& record = graph_.faces[index];
    const ImportedSurface& surface = faces_[index].surface;
    const VekOrientedFace known = KnownCell<VekFace>(record.source);
    // An old face survives only if it is uncut, still on the same surface, and bounded by kept
    // edges alone; poles do not count against it.
    bool is_kept = record.is_whole && known.cell && known->GetSurface() == surface.surface;
    std::vector<std::vector<VekOrientedEdge>> loops;
    for (const Loop& loop : record.loops) {
      // Chains are made before the test below, which reads the `is_kept` that `MakeEdge` sets, and
      // also for a face that is kept, so that its edges are listed as sources.
      loops.push_back(MakeChain(loop));
      is_kept &= std::ranges::all_of(
          loop, [&](const Use& use) { return graph_.edges[use.edge].IsPole() || edges_[use.edge].is_kept; });
    }
    if (is_kept) return known;
    // Swapping u and v turns the surface normal round; the negative sign undoes that, so the image
    // returned agrees with the record.
    VekFace* face = VekFace::Create(*surface.surface, SignOf(surface.map.swapped));
    for (const std::vector<VekOrientedEdge>& loop : loops) {
      if (!loop.empty()) face->AddLoop(loop);
    }
    return {face, kVekPositive};
  }

  VekShell* MakeShell(const ShapeDomains::Shell& uses) {
    std::vector<VekOrientedFace> faces;
    for (const auto [index, reversed] : uses) {
      // A face used by two shells is made once, and each use applies its own sign.
      VekOrientedFace& image = faces_[index].image;
      if (!image.cell) {
        image = MakeFace(index);
        sources_.push_back({image.cell, graph_.faces[index].source});
      }
      faces.push_back(reversed ? image.Reversed() : image);
    }
    return VekShell::Create(factory_, faces);
  }

  VekGeoFactory& factory_;
  const ShapeExporter* known_;
  ShapeGraph graph_;
  ShapeDomains domains_;
  std::vector<VekVertex*> vertices_;
  std::vector<EdgeState> edges_;
  std::vector<FaceState> faces_;
  std::vector<ImportedShape::Source> sources_;
};

}  // namespace

ImportedShape ImportShape(VekGeoFactory& factory, const TopoDS_Shape& shape, const ShapeExporter* known) {
  VekFactoryScope scope(factory);
  ImportedShape imported =
      geometry::Guarded("turn a shape into a body", [&] { return ShapeImporter(factory, shape, known).Run(); });
  // Reached only if the import did not throw, so a failed one keeps no body.
  scope.Keep(imported.body);
  return imported;
}

}  // namespace vek::occt
