#pragma once

#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopTools_DataMapOfShapeInteger.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <unordered_map>
#include <vector>

namespace vek::occt {

/// The vertices, edges and faces of Open CASCADE shapes as plain records with ordered loops: the form in which seams
/// and closed edges are cut before a shape becomes a body. Records refer to each other by index and are never erased.
class ShapeGraph {
 public:
  struct Vertex {
    gp_Pnt point;
    double tolerance;
    TopoDS_Shape source;  ///< the vertex it stands for, or the edge that it cuts
  };

  struct Edge {
    Handle(Geom_Curve) curve;  ///< null at a pole
    double first, last;
    int start, end;
    double tolerance;
    TopoDS_Shape source;      ///< the edge that it is a part of, or the face that it cuts
    bool is_whole = true;     ///< it is all of `source`
    int root = -1;            ///< the edge that it was cut from, if any
    int low = -1, high = -1;  ///< its two parts, once it is cut

    bool IsPole() const { return curve.IsNull(); }
    bool IsCut() const { return low >= 0; }
  };

  /// An edge in a loop, with the face on its left in the surface's (u, v) plane, or in a wire.
  struct Use {
    int edge;
    bool reversed;
    Handle(Geom2d_Curve) pcurve;  ///< on the parameter of the edge; null in a wire
  };
  using Loop = std::vector<Use>;

  struct Face {
    Handle(Geom_Surface) surface;
    std::vector<Loop> loops;  ///< the outer one first
    TopoDS_Face source;
    bool is_whole = true;
    std::vector<int> parts;  ///< once it is cut
  };

  /// The record of a shape, made on first request. Geometry that does not fit together throws a kernel error.
  int Add(const TopoDS_Vertex& vertex);
  int Add(const TopoDS_Edge& edge);
  int Add(const TopoDS_Face& face);

  /// Cuts an edge in two and returns the vertex between the parts. Loops go on naming the whole edge until they are
  /// passed through `Expanded`.
  int CutEdge(int edge, double parameter);
  /// Cuts every edge that starts where it ends, poles excepted.
  void CutClosedEdges();
  /// The same run of edges, with each cut edge replaced by its parts.
  Loop Expanded(const Loop& loop) const;
  /// The face itself, or the uncut faces that it has become.
  std::vector<int> PartsOfFace(int face) const;

  int RootOf(int edge) const { return edges[edge].root < 0 ? edge : edges[edge].root; }
  int StartOf(const Use& use) const { return use.reversed ? edges[use.edge].end : edges[use.edge].start; }
  int EndOf(const Use& use) const { return use.reversed ? edges[use.edge].start : edges[use.edge].end; }
  /// The edge's parameter at `fraction` of the way along a use.
  double ParameterAt(const Use& use, double fraction) const;
  gp_Pnt2d UvAt(const Use& use, double fraction) const;

  std::vector<Vertex> vertices;
  std::vector<Edge> edges;
  std::vector<Face> faces;

 private:
  Loop ReadWire(const TopoDS_Shape& wire, const TopoDS_Face& face, const Geom_Surface& surface);
  void BridgePoles(Loop& loop, const Face& face);

  TopTools_DataMapOfShapeInteger index_of_;
  // Spline p-curves are read many times each; their adaptors keep the span last evaluated, which spares the search
  // through long knot vectors at every point.
  mutable std::unordered_map<const Geom2d_Curve*, Handle(Geom2dAdaptor_Curve)> spline_readers_;
};

}  // namespace vek::occt
