#pragma once

#include <vek/geometry/geometry.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <span>
#include <vector>

/// A point that lives in a factory.
class VEK_API VekPoint : public VekGeometry {
 public:
  VEK_GEOMETRY_CLASS(VekPoint, VekGeometry, kPoint);

  virtual VekMathPoint GetMathPoint() const = 0;

 protected:
  explicit VekPoint(VekGeoFactory& factory) : VekGeometry(factory) {}
};

/// A point given by its coordinates.
class VEK_API VekCartesianPoint : public VekPoint {
 public:
  VEK_GEOMETRY_CLASS(VekCartesianPoint, VekPoint, kCartesianPoint);

  VekMathPoint GetMathPoint() const override { return point_; }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekCartesianPoint(VekGeoFactory& factory, const VekMathPoint& point);
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  VekMathPoint point_;
};

/// A point given by its parameters on a surface.
class VEK_API VekPointOnSurface : public VekPoint {
 public:
  VEK_GEOMETRY_CLASS(VekPointOnSurface, VekPoint, kPointOnSurface);

  VekSurface& GetSurface() const { return *surface_; }
  const VekSurParam& GetParam() const { return param_; }

  VekMathPoint GetMathPoint() const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekPointOnSurface(VekGeoFactory& factory, VekSurface& surface, const VekSurParam& param);
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  VekRef<VekSurface> surface_;
  VekSurParam param_;
};

/// A point given by its parameter on a curve.
class VEK_API VekPointOnCurve : public VekPoint {
 public:
  VEK_GEOMETRY_CLASS(VekPointOnCurve, VekPoint, kPointOnCurve);

  VekCrvParam GetParam() const { return param_; }

 protected:
  VekPointOnCurve(VekGeoFactory& factory, VekCrvParam param);

 private:
  VekCrvParam param_;
};

/// A point given by its parameter on an edge curve.
class VEK_API VekPointOnEdgeCurve : public VekPointOnCurve {
 public:
  VEK_GEOMETRY_CLASS(VekPointOnEdgeCurve, VekPointOnCurve, kPointOnEdgeCurve);

  VekEdgeCurve& GetEdgeCurve() const { return *curve_; }

  VekMathPoint GetMathPoint() const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekPointOnEdgeCurve(VekGeoFactory& factory, VekEdgeCurve& curve, VekCrvParam param);
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  VekRef<VekEdgeCurve> curve_;
};

/// The geometry of a vertex: a set of points that count as one, though they may lie apart.
class VEK_API VekMacroPoint : public VekPoint {
 public:
  VEK_GEOMETRY_CLASS(VekMacroPoint, VekPoint, kMacroPoint);

  std::span<const VekRef<VekPoint>> GetPoints() const { return points_; }
  /// Adds a point that is not in the set yet; of a macro point, its points.
  void Append(VekPoint& point);
  void Remove(const VekPoint& point);

  /// The first point on that curve or surface, or null.
  VekPointOnEdgeCurve* GetPointOn(const VekEdgeCurve& curve) const;
  VekPointOnSurface* GetPointOn(const VekSurface& surface) const;
  /// The largest distance between two of the points.
  double GetGap() const;

  /// The position of the first point. An empty set is an error.
  VekMathPoint GetMathPoint() const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  explicit VekMacroPoint(VekGeoFactory& factory) : VekPoint(factory) {}
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  std::vector<VekRef<VekPoint>> points_;
};
