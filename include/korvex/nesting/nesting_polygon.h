#pragma once

#include <vek/base/export.h>
#include <vek/math/box.h>
#include <vek/math/exact_arithmetic.h>
#include <vek/math/transformation.h>
#include <vek/mesh/polygon2d.h>

#include <memory>
#include <vector>

class VekNestingGeometryContext;

/// One closed polygon of the XY plane, the closing edge implied, that keeps its box, area, centroid and extents up to
/// date. z is carried along.
class KORVEX_API VekNestingPolygon {
 public:
  VekNestingPolygon() = default;
  explicit VekNestingPolygon(std::vector<VekMathPoint> points);
  /// The box's four corners at z = 0, counter-clockwise from the low one; the box keeps its Z range.
  explicit VekNestingPolygon(const VekMathBox& box);

  const std::vector<VekMathPoint>& GetPoints() const { return points_; }
  int GetNbPoints() const { return static_cast<int>(points_.size()); }
  const VekMathBox& GetBox() const { return box_; }
  const VekMathPoint& GetCentroid() const { return centroid_; }
  double GetBoxArea() const { return box_area_; }
  /// Positive for either orientation.
  double GetArea() const { return area_; }
  double GetLargerExtent() const { return larger_extent_; }
  double GetSmallerExtent() const { return smaller_extent_; }

  void Translate(const VekMathVector& vector);
  /// Every point moved, then rounded to the grid of `exact`.
  void Transform(const VekPolyExactArithmetic& exact, const VekMathTransformation& transformation);
  /// The same on the context's grid.
  void Transform(const VekNestingGeometryContext& context, const VekMathTransformation& transformation);

  /// By winding: a point on a vertex, or on an edge that crosses two quadrants about it, is inside exactly when
  /// `boundary_is_outside` is false.
  bool ContainsPoint(const VekMathPoint& point, bool boundary_is_outside) const;
  /// Exact; true for fewer than three points.
  bool IsCounterClockwise() const;
  bool IsAxisAlignedRectangle() const;
  bool IntersectsBox(const VekMathBox& box) const;

 private:
  void Update();

  std::vector<VekMathPoint> points_;
  VekMathBox box_;
  VekMathPoint centroid_;
  double box_area_ = 0;
  double area_ = 0;
  double larger_extent_ = 0;
  double smaller_extent_ = 0;
};

/// A polygon of a set, in a group: one face of the region, its outer boundary (+1) first and then its holes (-1). The
/// kind is the sign with which the member counts in the region's area and winding.
struct VekNestingPolygonSetMember {
  static constexpr int kOuter = 1;
  static constexpr int kHole = -1;

  int group = 0;
  int kind = kOuter;
  VekNestingPolygon polygon;
};

/// A region of the plane as groups of polygons. Copies share one conversion to `VekPolyPolygon2D`, which translations
/// keep, accumulating their offset, and transformations drop.
class KORVEX_API VekNestingPolygonSet {
 public:
  VekNestingPolygonSet() = default;
  VekNestingPolygonSet(const VekNestingPolygonSet&) = default;
  VekNestingPolygonSet& operator=(const VekNestingPolygonSet&) = default;
  VekNestingPolygonSet(VekNestingPolygonSet&& other) noexcept;
  VekNestingPolygonSet& operator=(VekNestingPolygonSet&& other) noexcept;
  /// Takes over `source` and transforms it.
  VekNestingPolygonSet(VekNestingPolygonSet&& source, const VekPolyExactArithmetic& exact,
                       const VekMathTransformation& transformation);
  VekNestingPolygonSet(VekNestingPolygonSet&& source, const VekNestingGeometryContext& context,
                       const VekMathTransformation& transformation);

  /// With `new_group`, the polygon opens the next group; otherwise it joins the last one, or opens group 0.
  void AddPolygon(int kind, bool new_group, VekNestingPolygon polygon);

  const std::vector<VekNestingPolygonSetMember>& GetMembers() const { return members_; }
  int GetNbPolygons() const { return static_cast<int>(members_.size()); }
  bool IsEmpty() const { return members_.empty(); }

  void Translate(const VekMathVector& vector);
  void Transform(const VekPolyExactArithmetic& exact, const VekMathTransformation& transformation);
  void Transform(const VekNestingGeometryContext& context, const VekMathTransformation& transformation);

  /// Holes subtract.
  double GetArea() const;
  /// Of the outer boundaries only.
  double GetOuterArea() const;
  VekMathBox GetBox() const;
  /// Weighted by signed area; the origin for an empty set.
  VekMathPoint GetCentroid() const;
  /// Holes are tested with the flag inverted; inside when the kinds of the members holding the point do not cancel.
  bool ContainsPoint(const VekMathPoint& point, bool boundary_is_outside) const;
  bool IntersectsBox(const VekMathBox& box) const;
  /// One member that is an axis-aligned rectangle.
  bool IsRectangle() const;

  /// The members of three points or more as loops of faces, one face a group, built on first use. To be placed at
  /// `GetCacheOffset`. Building it must not race with other use of this set object.
  const VekPolyPolygon2D& GetPolyPolygon2D() const;
  bool HasCache() const { return cache_ != nullptr; }
  VekMathVector2D GetCacheOffset() const { return offset_; }

 private:
  std::vector<VekNestingPolygonSetMember> members_;
  mutable std::shared_ptr<const VekPolyPolygon2D> cache_;
  mutable VekMathVector2D offset_;
};
