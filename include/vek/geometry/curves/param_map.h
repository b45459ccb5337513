#pragma once

#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/geometry/parameters.h>

#include <span>
#include <vector>

/// A strictly monotone map from the parameter of one curve to that of another that follows the same path: affine, or
/// a table of pairs. It continues linearly beyond its table. The default is the identity.
class VEK_API VekParamMap {
 public:
  struct Pair {
    double from = 0;
    double to = 0;
  };

  VekParamMap() = default;
  /// to = factor x from + shift.
  static VekParamMap Affine(double factor, double shift);
  /// The affine map through two pairs.
  static VekParamMap Through(const Pair& a, const Pair& b);
  /// At least two pairs, strictly monotone on both sides. Between them an edge curve finds the facing points.
  static VekParamMap Table(std::vector<Pair> pairs);

  bool IsAffine() const { return table_.empty(); }
  bool IsIdentity() const { return IsAffine() && factor_ == 1 && shift_ == 0; }
  VekOrientation GetOrientation() const { return factor_ > 0 ? kVekPositive : kVekNegative; }
  /// The coefficients of an affine map; of a table, those through its ends.
  double GetFactor() const { return factor_; }
  double GetShift() const { return shift_; }
  /// The pairs in the order of `from`; none for an affine map.
  std::span<const Pair> GetTable() const { return table_; }

  /// A table is interpolated linearly.
  double Map(double from) const { return IsAffine() ? factor_ * from + shift_ : Interpolate(from); }
  double Unmap(double to) const;
  VekCrvLimits Map(const VekCrvLimits& limits) const {
    return VekCrvLimits::Between(Map(limits.low), Map(limits.high));
  }
  VekCrvLimits Unmap(const VekCrvLimits& limits) const {
    return VekCrvLimits::Between(Unmap(limits.low), Unmap(limits.high));
  }
  VekParamMap Inverse() const;

  void Write(VekObjectWriter& writer) const;
  static VekParamMap Read(VekObjectReader& reader);

 private:
  double Interpolate(double from) const;

  double factor_ = 1;
  double shift_ = 0;
  std::vector<Pair> table_;
};

/// Says that two curves are one within `tolerance`, and which of their parameters face each other.
struct VekSetOfPointsMapX {
  VekCurve* first = nullptr;
  VekCurve* second = nullptr;
  std::vector<VekParamMap::Pair> params;
  double tolerance = 0;
};
