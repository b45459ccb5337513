#pragma once

// The side data of the walls: one representation per future side face, its bottom and top cells with their
// orientations in the border contour, and the subsets a cycle of the border mapping is walked into.

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modeling/thick/side_faces.h"

class VekNoxOutput;

namespace vek::thick {

/// Throws the side-face error "TopOpIntShellSideFace", its code in the message.
[[noreturn]] void FailSideFace(int code, const std::string& message);

/// `index` brought into [0, `size`).
inline int Wrap(int index, int size) { return ((index % size) + size) % size; }

/// The simplest description of one side, and the kinds of wall it allows.
struct SideApproximation {
  double tolerance = 0;           ///< 0 when no canonical curve was found for the side, else the resolution
  int orientation = 1;            ///< of the best p-curve against the side's edge curve
  Handle(Geom_Curve) best_curve;  ///< the canonical 3-D curve, running with the edge curve; null when none
  double best_first = 0;          ///< the range of the best curve that the side covers
  double best_last = 0;
  Handle(Geom2d_Curve) horizontal_pcurve;  ///< the side's edge curve on its skin face
  Handle(Geom2d_Curve) best_pcurve;        ///< on the skin face's surface: canonical when possible
  double best_pfirst = 0;                  ///< the best p-curve's range over the side
  double best_plast = 0;
  Handle(Geom_Surface) wall_support;  ///< the surface that carries the best p-curve
  bool is_plane = false;              ///< the side lies in a plane a wall may take
  bool is_tab_cylinder = false;       ///< the side may be swept straight into a wall
  bool is_cylinder = false;           ///< the side is an arc a cylinder may carry
};

/// One future side face: side 0 (bottom) and side 1 (top), each a vertex or a chain of edges with their orientations
/// in the border contour.
class VekSideSurfRep {
 public:
  virtual ~VekSideSurfRep() = default;
  virtual TopoDS_Vertex GetVertex(short side) const = 0;
  virtual int GetNbEdges(short side) const = 0;
  virtual TopoDS_Edge GetEdge(short side, int index) const = 0;
  virtual int GetEdgeOrientation(short side, int index) const = 0;

  TopoDS_Shape origin;  ///< the input cell the bottom stands for
  Handle(Geom_Surface) surface;
  TopoDS_Face face;
  TopoDS_Edge vertical1;  ///< at the start, shared with the previous representation
  TopoDS_Edge vertical2;  ///< at the end, shared with the next one
  VekSideSurfRep* previous = nullptr;
  VekSideSurfRep* next = nullptr;
  int number = 0;  ///< its place in the cycle, from 1
  std::array<SideApproximation, 2> sides;
  bool retried = false;  ///< the wall was rebuilt as a blend after its face failed

  /// The canonical curves of both sides that have edges; the number of sides for which one was found.
  int ComputeCurveApproximations(const SideContext& context);
  /// The canonical line, circle or ellipse of side `side` when all its edges lie on one edge curve along a plane
  /// skin face; else its p-curve on its skin face. Whether a canonical curve was found.
  bool ComputeCurveApproximation(short side, const SideContext& context);
  /// The kinds of wall side `side` allows, from its best curve and p-curve.
  void ComputeSurfaceType(short side, const SideContext& context);
  /// 1 when the p-curve runs along v at constant u, 2 along u at constant v, else 0.
  static int GetIsoParametricKind(const Handle(Geom2d_Curve) & pcurve, double first, double last, double tolerance);

  /// A debugging trace: per side its vertex, or each edge from end to end with its orientation in the contour; then
  /// the wall surface, the face and the vertical edges, and the numbers of the previous and next representations.
  void DumpObj(VekNoxOutput& out) const;

  /// The edge as it runs along the contour.
  TopoDS_Edge Along(short side, int index) const;

  void GetSideVertices(short side, TopoDS_Vertex& start, TopoDS_Vertex& end) const;

  static void RequireSide(short side, int code);
};

/// Which bottom cells one side face joins to which top cells.
struct VekThickenMappingSubset {
  std::vector<std::pair<TopoDS_Edge, int>> bottom_edges;
  std::vector<std::pair<TopoDS_Edge, int>> top_edges;
  TopoDS_Vertex bottom_vertex;
  TopoDS_Vertex top_vertex;
  TopoDS_Shape origin;

  static void RequireSense(int sense, int code);
  void SetEdgeToEdges(const TopoDS_Edge& bottom, int sense, std::vector<std::pair<TopoDS_Edge, int>> tops);
  void SetEdgeToVertex(const TopoDS_Edge& bottom, int sense, const TopoDS_Vertex& top);
  void SetVertexToEdge(const TopoDS_Vertex& bottom, const TopoDS_Edge& top, int sense);

  static bool OnOneCurve(const TopoDS_Edge& a, const TopoDS_Edge& b);

  /// Takes `other` in when both lie along one curve on each side they share, and bound one skin face there (as
  /// `face_along` gives it).
  bool Merge(const VekThickenMappingSubset& other, const std::function<TopoDS_Face(const TopoDS_Edge&)>& face_along);

  std::unique_ptr<VekSideSurfRep> CreateSideSurfRep() const;
};

/// +1 when the edge runs from `a` to `b`, -1 when from `b` to `a`.
int EdgeOrientation(const TopoDS_Shape& a, const TopoDS_Shape& edge, const TopoDS_Shape& b);

/// The representations of one cycle, from bottom position `first` to `end` - 1 (0-based here).
std::vector<std::unique_ptr<VekSideSurfRep>> BuildCycleRepresentations(
    const SkinBorderMapping& mapping, int first, int end, int top_first, int top_end,
    const std::function<TopoDS_Face(const TopoDS_Edge&)>& face_along);

}  // namespace vek::thick
