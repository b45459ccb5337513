#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>
#include <vek/topology/cell.h>

#include <optional>

/// A cell of dimension 0. The ends of the edges that meet at a vertex may be apart: that gap is kept, and measured.
class VEK_API VekVertex final : public VekCell {
 public:
  VEK_GEOMETRY_CLASS(VekVertex, VekCell, kVertex);

  /// A vertex at a position in space.
  static VekVertex* Create(VekGeoFactory& factory, const VekMathPoint& position);
  /// A vertex on a point of any kind, or on the points of a macro point. The first of them gives its position.
  static VekVertex* Create(VekPoint& point);

  int GetDimension() const override { return 0; }
  VekMathBox GetBoundingBox() const override;

  /// The position of the first point of the macro point. `VekEdge::GetPointAt` gives the end of one particular edge.
  VekMathPoint GetPosition() const;
  /// The points that the vertex was given. The edges keep their own end parameters, so building an edge on a shared
  /// vertex leaves this set as it is.
  const VekMacroPoint& GetMacroPoint() const { return *point_; }
  /// Adds another description of the same place, such as a point on the surface of a support face.
  void AddPoint(VekPoint& point);
  /// Replaces all points.
  void SetPoint(VekPoint& point);

  /// The parameter on an edge curve, from an edge that ends here or from the macro point.
  std::optional<VekCrvParam> GetParamOn(const VekEdgeCurve& curve) const;
  /// The (u, v) on the face's surface: from an edge of the face, else from a point or a p-curve on that surface, else
  /// by projection.
  VekSurParam GetParamOn(const VekFace& face) const;

  /// The edges that end here. Round a vertex of a shell they come in cyclic order, counter-clockwise seen from outside,
  /// from one free edge to the other where the fan is open. In a wire the arriving edge precedes the leaving one.
  std::vector<VekEdge*> GetEdges(const VekTopContext& context) const;
  /// The faces round the vertex in the same order: face k lies between edges k and k + 1.
  std::vector<VekFace*> GetFaces(const VekTopContext& context) const;
  /// Every living edge that ends here, in any body or in none. A closed edge comes twice.
  std::span<VekEdge* const> GetIncidentEdges() const { return edges_; }

  /// The largest distance between the ends of two edges that meet here, over all their curves.
  double GetGap(const VekTopContext& context) const;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  friend class VekEdge;

  VekVertex(VekGeoFactory& factory, VekMacroPoint& point);

  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  VekRef<VekMacroPoint> point_;
  std::vector<VekEdge*> edges_;
};
