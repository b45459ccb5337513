#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/fill/comb.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

/// The comb of a boundary wire: the field of vectors across it that a surface follows to join the wire's support, or,
/// without a support, to leave the wire between the corner vectors at its ends.
///
/// A wire of one curve on a support with continuity 1 or more gets teeth tangent to the support; a wire without a
/// support, or continuity 0, gets teeth estimated from the corner vectors. A wire of several curves on a support with
/// a non-zero continuity needs the topological blend: `Run` then throws "TopOpIntBlendTopologicalBlendNotAvailable".
class KORVEX_API VekExtractComb final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekExtractComb, VekTopOperator);

  VekExtractComb(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire, const VekBody* support);
  ~VekExtractComb() override;

  /// The corner vectors at the start and at the end of the wire.
  void SetTangentVectors(const std::array<VekMathVector, 2>& vectors) { tangent_vectors_ = vectors; }
  /// +1: teeth along the support's normal x the wire's tangent; -1 the other way.
  void SetCombSign(int sign) { comb_sign_ = sign < 0 ? -1 : 1; }
  void SetContinuity(int continuity) { continuity_ = continuity; }

  /// The comb, handed over; null before a run or after it was taken.
  std::unique_ptr<VekFrFCombMF> GetComb();
  /// The wire's composite curve, on its support when there is one.
  const VekFrFCompositeCurve& GetCompositeCurve() const { return *curve_; }

 protected:
  int RunOperator() override;

 private:
  VekRef<const VekBody> wire_;
  VekRef<const VekBody> support_;
  VekFrFCompositeCurveRef curve_;
  std::optional<std::array<VekMathVector, 2>> tangent_vectors_;
  int comb_sign_ = 1;
  int continuity_ = 1;
  std::unique_ptr<VekFrFCombMF> comb_;
};
