#pragma once

#include <vek/base/export.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/edge.h>
#include <vek/topology/face.h>
#include <vek/topology/operator/top_data.h>

#include <array>
#include <memory>
#include <vector>

/// One piece of a side of a rectangular face: an edge, or none for the surface's own border there, its sign as the
/// face's loop runs, and the cells that the journal names as what made it.
struct VEK_API VekRectangularSideData {
  VekEdge* edge = nullptr;
  VekOrientation orientation = 1;
  std::vector<VekCell*> cells;
};

/// A face on a surface bounded by four sides, built from edges that neighbouring faces share.
///
/// The sides are those of the surface's parameters: 0 at low v, 3 at high u, 2 at high v and 1 at low u. The face's
/// outer loop runs 0, 3, 2, 1, counter-clockwise in (u, v), so the face has the surface's normal; each side's pieces
/// are given in the order of the loop. A side without pieces is a point of the surface (a pole). An edge that a piece
/// names must lie on the surface along that side; it gets a p-curve on the surface when it has none. The ends of
/// consecutive pieces become one vertex, which every edge that ended at either shares.
///
/// Journal. Each edge is reported made from its piece's cells, once. The face is reported made from the cells of the
/// sides that `ActivInfoFromSide` names: all of their cells, or in the extruder's mode the first cell of each such
/// side, the pair (guide edge, profile edge) of a sweep. The cells of a piece without edge on a side that turns out
/// to be a point journal the face all the same.
class VEK_API VekRectangularSurfRep {
 public:
  /// Throws "TopOpInNull" for a surface without factory.
  VekRectangularSurfRep(VekSurface& surface, const VekTopData& top_data);
  VekRectangularSurfRep(const VekRectangularSurfRep&) = delete;
  VekRectangularSurfRep& operator=(const VekRectangularSurfRep&) = delete;
  virtual ~VekRectangularSurfRep();

  void SetExtruderMode() { extruder_mode_ = true; }
  /// The side's cells journal the face; sides are 0 to 3, others throw "TopOpInInvalidInput".
  void ActivInfoFromSide(int side);
  void AddSideData(int side, VekRectangularSideData data);
  const std::vector<VekRectangularSideData>& GetSideData(int side) const;

  /// Throws "TopOpInInvalidInput" unless two opposite sides have pieces, a piece without edge is its side's only one,
  /// and every sign is +1 or -1.
  void Check() const;
  /// Makes the missing border edges, gives each edge its p-curve on the surface and joins the ends of consecutive
  /// pieces. Throws "TopOpInInvalidGeometry" where an edge leaves the surface or two ends are apart.
  void RunForEdges();
  /// Halves a face on a surface that closes in u, whose sides 1 and 3 are one edge, after `RunForEdges`: this one keeps
  /// the low half and the new one, returned, takes the high half, on the same surface when it is periodic in u and on a
  /// copy of it otherwise (an edge has one p-curve on a surface). The two share a new edge across the middle,
  /// journalled from the cells of side 3, and the sides along u are split there. Throws "TopOpInInvalidInput" for other
  /// sides.
  std::unique_ptr<VekRectangularSurfRep> SplitInTwo();
  /// The face, checked: its edges lie on the surface within the resolution, the loop in (u, v) closes, turns
  /// counter-clockwise and does not cross itself, and the surface does not fold over itself inside it. Throws
  /// "TopOpInInvalidGeometry" otherwise, and makes no face.
  VekFace& RunForFace();
  /// Reports the edges of the sides, each edge once in the journal.
  void FillInJournalForEdges();
  /// Null before `RunForFace`.
  VekFace* GetFace() const { return face_.Get(); }

 private:
  /// The edge of the surface's border along a side, with its p-curve; null when the side is a point.
  VekEdge* MakeBorderEdge(int side) const;
  /// The loop's edges in order.
  std::vector<VekOrientedEdge> GetLoop() const;
  static void JoinEnds(const VekOrientedEdge& before, const VekOrientedEdge& after);
  void CheckOnSurface(const VekEdge& edge) const;
  void RequireNoFold(const VekSurLimits& box) const;

  VekRef<VekSurface> surface_;
  VekTopData top_data_;
  bool extruder_mode_ = false;
  std::vector<int> info_sides_;
  std::array<std::vector<VekRectangularSideData>, 4> sides_;
  /// By side, the cells of the pieces of a side that is a point.
  std::array<std::vector<VekCell*>, 4> pole_cells_;
  VekRef<VekFace> face_;
  std::vector<VekRef<VekEdge>> held_edges_;  ///< those of the sides, which the side data name
};
