#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/topology/cell.h>
#include <vek/topology/edge.h>

#include <memory>
#include <mutex>

/// An edge as it borders a face in the (u, v) plane.
struct VEK_API VekTrim {
  VekEdge* edge = nullptr;
  VekOrientation side = 1;  ///< The edge's sign in its loop.
  VekPCurveSpan span;       ///< In the direction of the loop.
  VekSurParam shift{};      ///< Whole periods to add to the p-curve's (u, v).

  /// The shifted (u, v) at a parameter of the p-curve.
  VekSurParam GetUV(VekCrvParam param) const;
  VekSurParam GetStartUV() const { return GetUV(span.start); }
  VekSurParam GetEndUV() const { return GetUV(span.end); }
};

/// The trims of one loop, in its order. A straight segment from the end of each trim to the start of the next closes
/// the outline: it is tiny at an ordinary vertex, and runs along the collapsed side of the surface at a pole.
using VekTrimLoop = std::vector<VekTrim>;

/// A cell of dimension 2: the part of a surface inside an outer loop and outside any inner loops.
///
/// Sides. The face's normal is the surface's normal times the face's sense. Seen from where it points, every loop has
/// the face on its left, so the outer loop runs counter-clockwise in (u, v) when the sense is +1 and clockwise when it
/// is -1. An edge's side in a face is its sign in the loop: +1 when the face is on the left of the edge itself. The
/// face's sign in a shell turns the normal outwards and changes nothing in the face.
///
/// Poles. Where a side of the surface collapses to a point there is a vertex and no edge. The loop is closed in space,
/// and jumps in (u, v).
///
/// Closed surfaces. There are no seams, so no loop winds round the surface, though a helical band may span several
/// periods. An edge has one p-curve on a surface; the faces on its two sides may see it whole periods apart.
class VEK_API VekFace final : public VekCell {
 public:
  VEK_GEOMETRY_CLASS(VekFace, VekCell, kFace);

  /// A face with no loop yet.
  static VekFace* Create(VekSurface& surface, VekOrientation sense = 1);

  int GetDimension() const override { return 2; }
  VekMathBox GetBoundingBox() const override;

  // Building.

  /// Sets the surface and the sense. The loops stay as they are.
  void SetSurface(VekSurface& surface, VekOrientation sense);
  /// Adds a loop. The first is the outer one.
  void AddLoop(VekLoop& loop);
  /// Makes a loop of these edges and adds it.
  VekLoop& AddLoop(std::span<const VekOrientedEdge> edges);
  void RemoveLoop(VekLoop& loop);
  /// Turns the normal round: changes the sense and reverses every loop.
  void Reverse();

  // Boundary.

  int GetNbLoops() const { return static_cast<int>(loops_.size()); }
  /// Ranks count from 1; loop 1 is the outer one.
  VekLoop* GetLoop(int rank) const;
  VekLoop* GetOuterLoop() const { return GetLoop(1); }
  std::vector<VekLoop*> GetLoops() const;
  /// +1 for the outer loop, -1 for a hole, unknown for a loop of another face.
  VekOrientation GetLocationOf(const VekLoop& loop) const;
  /// The edges with their sides, loop after loop.
  std::vector<VekOrientedEdge> GetOrientedEdges() const;
  std::vector<VekEdge*> GetEdges() const;
  std::vector<VekVertex*> GetVertices() const;
  /// The edge's side in this face; unknown when it does not bound it.
  VekOrientation GetSideOf(const VekEdge& edge) const;
  /// The loop that holds the edge, or null.
  VekLoop* GetLoopOf(const VekEdge& edge) const;

  // Geometry.

  VekSurface* GetSurface() const { return surface_; }
  VekOrientation GetSense() const { return sense_; }
  VekMathPoint GetPoint(const VekSurParam& uv) const;
  /// The unit normal of the face. At a pole it is the limit from inside the surface.
  VekMathVector GetNormal(const VekSurParam& uv) const;
  /// The normal times the face's sign in its shell in the context.
  VekMathVector GetOutwardNormal(const VekSurParam& uv, const VekTopContext& context) const;
  /// The (u, v) of the point of an edge at a parameter of its edge curve. The edge must have a p-curve on the surface.
  VekSurParam GetParamOn(const VekEdge& edge, VekCrvParam param) const;

  /// The loops as outlines in one connected region of the (u, v) plane, the outer one first. Linear time; the face
  /// keeps them, and the boxes below, until something that it holds is edited. Threads may read one face at once.
  std::vector<VekTrimLoop> GetTrimLoops() const;
  /// The smallest box round the outer trim loop.
  VekSurLimits Get2DBoundingBox() const;

  // Adjacency.

  /// The first shell of the context that lists the face, or null.
  VekShell* GetShell(const VekTopContext& context) const;
  /// The sign in that shell; unknown when there is none.
  VekOrientation GetOrientationIn(const VekTopContext& context) const;
  /// The faces that share an edge with this one, each once, in the order of its edges.
  std::vector<VekFace*> GetNeighbours(const VekTopContext& context) const;
  /// The edges that also bound `other`, in this face's order.
  std::vector<VekEdge*> GetCommonEdges(const VekFace& other) const;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekFace(VekGeoFactory& factory, VekSurface& surface, VekOrientation sense);
  ~VekFace() override;

  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  struct Outline;
  /// What the face keeps of its outline, emptied first if anything that it holds changed since. The caller holds
  /// `outline_lock_` until it has copied what it reads.
  Outline& GetOutline() const;

  VekRef<VekSurface> surface_;
  VekOrientation sense_ = 1;
  std::vector<VekRef<VekLoop>> loops_;
  mutable std::unique_ptr<Outline> outline_;
  mutable std::mutex outline_lock_;
};
