#pragma once

// The laws that are given by points: constant, linear, S-shaped and spline.

#include <vek/geometry/laws/law.h>

#include <optional>
#include <vector>

struct VekLawPoint {
  double param = 0;
  double value = 0;
  std::optional<double> derivative = {};  ///< imposed, or free
};

/// The cubic spline through points: C2 at a free point, C1 where the derivative is imposed.
class VEK_API VekPointLaw : public VekLaw {
 public:
  const std::vector<VekLawPoint>& GetPoints() const { return points_; }

  VekCrvLimits GetLimits() const final { return {points_.front().param, points_.back().param}; }
  void Reparametrise(const VekCrvLimits& limits) final;

 protected:
  VekPointLaw(VekGeoFactory& factory, std::vector<VekLawPoint> points, bool closed = false);

  /// Throws, and changes nothing, unless there are two finite points or more, in increasing order.
  void SetPoints(std::vector<VekLawPoint> points, bool closed = false);
  /// The points of a part, with all derivatives imposed where that is needed to keep the shape.
  std::vector<VekLawPoint> PointsOf(const Part& part) const;
  bool IsWhole(const Part& part) const;

  double EvalInside(double w, int order, bool from_left) const final;
  std::vector<double> GetNodes() const final;
  void Write(VekObjectWriter& writer) const final;
  template <class Law>
  static VekGeometry* ReadAs(VekObjectReader& reader);

  bool closed_ = false;

 private:
  std::vector<VekLawPoint> points_;
  std::vector<double> slopes_;
};

class VEK_API VekConstantLaw final : public VekPointLaw {
 public:
  VEK_GEOMETRY_CLASS(VekConstantLaw, VekLaw, kConstantLaw);

  VekConstantLaw(VekGeoFactory& factory, double low, double high, double value);

  double GetValue() const { return GetPoints().front().value; }
  void SetValue(double value);

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekLaw* MakePart(VekGeoFactory& factory, const Part& part) const override;
};

class VEK_API VekLinearLaw final : public VekPointLaw {
 public:
  VEK_GEOMETRY_CLASS(VekLinearLaw, VekLaw, kLinearLaw);

  VekLinearLaw(VekGeoFactory& factory, double low, double low_value, double high, double high_value);

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekLaw* MakePart(VekGeoFactory& factory, const Part& part) const override;
};

/// A transition between two values that is level at the ends that are marked flat.
class VEK_API VekSTypeLaw final : public VekPointLaw {
 public:
  VEK_GEOMETRY_CLASS(VekSTypeLaw, VekLaw, kSTypeLaw);

  VekSTypeLaw(VekGeoFactory& factory, double low, double low_value, bool low_is_flat, double high, double high_value,
              bool high_is_flat);

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekLaw* MakePart(VekGeoFactory& factory, const Part& part) const override;
};

/// A spline whose points, numbered from 0, can be edited. An invalid edit throws and changes nothing.
class VEK_API VekSplineLaw final : public VekPointLaw {
 public:
  VEK_GEOMETRY_CLASS(VekSplineLaw, VekLaw, kSplineLaw);

  VekSplineLaw(VekGeoFactory& factory, std::vector<VekLawPoint> points, bool closed = false);

  /// Adds a point, or replaces the one at that parameter, and returns its number.
  int InsertPoint(const VekLawPoint& point);
  void RemovePoint(int index);
  void SetValue(int index, double value);
  void SetDerivative(int index, std::optional<double> derivative);
  /// A closed law has the same derivatives at both ends. Its end values stay its own: angles may differ by turns.
  void SetClosed(bool closed) { SetPoints(GetPoints(), closed); }
  bool IsClosed() const { return closed_; }

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  std::vector<VekLawPoint> PointsToEdit(int index) const;
  VekLaw* MakePart(VekGeoFactory& factory, const Part& part) const override;
};
