#pragma once

#include <vek/base/ordered_map.h>
#include <vek/topology/topology.h>

#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <optional>
#include <span>
#include <unordered_map>

#include "geometry/occt/to_occt.h"

namespace vek::occt {

/// Turns bodies into Open CASCADE shapes and remembers which shape stands for which cell. A cell that bodies share is
/// one shape. Gaps become tolerances, and poles degenerate edges. The bodies must outlive the exporter, unedited.
class ShapeExporter {
 public:
  struct Edge {
    VekEdge* cell;
    geometry::CurveParamMap map;  ///< of the edge curve
  };
  struct Surface {
    VekSurface* surface;
    geometry::SurfaceParamMap map;
  };
  /// The shape of a vertex, edge or face, oriented as the cell is.
  struct Entry {
    VekCell* cell;
    TopoDS_Shape shape;
  };

  /// A vertex, a wire, a shell or a solid for each domain. Polyhedral domains throw.
  TopTools_ListOfShape ToShapes(const VekBody& body);
  /// The one shape of `ToShapes`, or else a compound of them.
  TopoDS_Shape ToShape(const VekBody& body);
  /// A compound in which each solid is replaced by its shells.
  TopoDS_Shape BoundaryToShape(const VekBody& body);
  TopoDS_Shape ToShape(const VekDomain& domain);
  TopoDS_Shape ToShape(const VekCell& cell);

  /// All vertices, edges and faces converted so far, in that order of time.
  std::span<const Entry> Entries() const { return entries_; }
  /// Null for a shape that was not made here.
  const Entry* Find(const TopoDS_Shape& shape) const;
  const Surface* Find(const Geom_Surface& surface) const;
  /// Between the parameters of the edge curve and those of the edge's shape, which must have been made.
  const geometry::CurveParamMap& MapOf(const VekEdge& edge) const { return curves_.at(&edge).map; }
  /// The edges that were made on a curve.
  std::span<const Edge> Find(const Geom_Curve& curve) const;

 private:
  TopoDS_Shape MakeVertex(const VekVertex& vertex);
  TopoDS_Shape MakeEdge(const VekEdge& edge);
  TopoDS_Shape MakeFace(const VekFace& face);
  TopoDS_Shape MakeSolid(const VekVolume& volume);
  geometry::OcctSurface SurfaceOf(const VekFace& face);
  /// Measures the gap unless it is given.
  TopoDS_Edge AttachTrim(const VekTrim& trim, const geometry::OcctSurface& surface, std::optional<double>& gap);

  std::vector<Entry> entries_;
  std::unordered_map<const VekCell*, int> entry_of_cell_;
  TopTools_DataMapOfShapeInteger entry_of_shape_;
  std::unordered_map<const VekEdge*, geometry::OcctCurve> curves_;
  std::unordered_map<const VekSurface*, geometry::OcctSurface> surfaces_;
  std::unordered_map<const Geom_Curve*, std::vector<Edge>> edges_on_;
  std::unordered_map<const Geom_Surface*, Surface> surface_sources_;
};

}  // namespace vek::occt
