#pragma once

#include <vek/geometry/fwd.h>
#include <vek/math/point.h>

#include <array>
#include <vector>

class VekFrFEdgesComb;

/// Makes two edges combs compatible where they meet, such as at a corner of a hole that a surface fills with tangency
/// on both sides: it decides a target normal there, checks both combs' normals against it, gives both compatible
/// directions (at a tangent junction a common one; at a corner each follows the other edge's tangent), then compatible
/// cross derivatives, updating the combs between the steps.
///
/// A comb is free when it makes no directions in space and its edge at the meeting point has no face. The arrays are
/// the caller's, one entry per comb: the 1-based index of the comb's edge at the meeting point and the parameter of
/// that point on it. Copies are plain values.
class KORVEX_API VekFrFCombCompatibilityManager {
 public:
  VekFrFCombCompatibilityManager(VekGeoFactory* factory, int count, VekFrFEdgesComb* const* combs,
                                 const int* edge_indexes, const double* parameters);
  virtual ~VekFrFCombCompatibilityManager();

  /// The normals must agree within this angle; below the default it is replaced when `Run` starts.
  void SetTolerance(double angle);
  double GetTolerance() const { return tolerance_; }
  /// Whether the meeting points of combs i and j (from 1) lie farther apart than the resolution; traced if so.
  bool IsThereAGap(int i, int j) const;

  /// Only for two combs; throws "TopOpIntInvalidInput" where the tangents are too short to compare.
  void Run();

  /// 0 when both normals agree with the target normal, 1 or 2 for the comb that does not.
  int ComputeTargetNormal();
  const VekMathVector& GetTargetNormal() const { return target_normal_; }
  /// 1 tangent, 0 corner, -1 degenerate, for each pair of consecutive combs.
  const std::vector<int>& GetTangencyFlags() const { return tangency_; }
  /// `index` from 1.
  bool IsFreeBorder(int index) const;

 private:
  void InitializeCombs();
  void CrossDerivCompatibility();
  std::array<VekMathVector, 2> FirstDerivatives(int k) const;
  VekMathVector Normal(int k) const;

  VekGeoFactory* factory_;
  std::vector<VekFrFEdgesComb*> combs_;
  std::vector<int> edges_;
  std::vector<double> params_;
  std::vector<int> tangency_;
  VekMathVector target_normal_{1, 0, 0};
  double tolerance_ = 0;
};
