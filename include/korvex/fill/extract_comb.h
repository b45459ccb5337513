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
/// A wire of one curve on a support with continuity 1 or more gets teeth tangent to the support: along the support's
/// other parameter when the curve is an iso line of it (or keeps within the resolution of one), else square to the
/// curve. A wire of several curves on a support with a non-zero continuity takes its comb from the one-wire
/// topological blend that extends the support beyond the wire with that continuity: its points on the wire, its unit
/// cross derivative there as teeth and its normal curvature square to the wire. A wire without a support, or continuity
/// 0, gets teeth estimated from the corner vectors. The comb of a single curve on a support that runs along the
/// support's parameter `along`: unit teeth along the other parameter's derivative, on the side that `sign` gives
/// against the support's normal x the sense of that parameter (+1 that side), with the support's normal curvature
/// square to the curve.
KORVEX_API VekFrFCombMF ExtraireCombMF(const VekFrFCompositeCurve& curve, VekSurDirection along, int sign,
                                       double tolerance);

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
  /// +1 (the default): the teeth on the side that the sign or the corner vectors give; -1: on the other side, each
  /// tooth turned through its point (its curvature across stays). Other values count by their sign, as the sign's.
  void SetCombOption(int option) { comb_option_ = option < 0 ? -1 : 1; }

  /// The comb, handed over; null before a run or after it was taken.
  std::unique_ptr<VekFrFCombMF> GetComb();
  /// The comb as a NURBS strip (`VekFrFCombMF::GetMultiForm` of max(continuity, 1)), handed over: the comb is then
  /// gone. Null before a run or after the comb was taken.
  std::unique_ptr<VekNurbsSurfaceData> GetMultiForm();
  /// The wire's composite curve, on its support when there is one.
  const VekFrFCompositeCurve& GetCompositeCurve() const { return *curve_; }

 protected:
  int RunOperator() override;

 private:
  VekFrFCombMF CombOfOneCurve(double tolerance) const;
  VekFrFCombMF CombByBlend(double tolerance) const;

  VekRef<const VekBody> wire_;
  VekRef<const VekBody> support_;
  VekFrFCompositeCurveRef curve_;
  std::optional<std::array<VekMathVector, 2>> tangent_vectors_;
  int comb_sign_ = 1;
  int continuity_ = 1;
  int comb_option_ = 1;
  std::unique_ptr<VekFrFCombMF> comb_;
};
