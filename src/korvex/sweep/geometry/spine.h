#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/topology/fwd.h>

namespace korvex::sweep {

struct RunData;

/// Settles the curve whose normal planes hold the sections: the caller's spine, a computed one, or the first guide.
class Spine {
 public:
  explicit Spine(RunData& run) : run_(run) {}

  /// Null when the first guide serves as it is.
  VekBody* GetSpine();
  /// Puts a homogenized or cloned spine in its place.
  void Replace(VekBody& body, VekFrFCompositeCurveRef curve = nullptr);
  /// Whether it is computed from the profiles. A loft with nothing else to follow computes one unasked.
  bool IsImplicit() const;

  /// The spine's own curve, or null.
  VekFrFCompositeCurveRef GetOwnCurve();
  /// The curve on which the moving frame is computed, which runs the way the sweep does; null if there is none.
  VekFrFCompositeCurveRef GetCCVSpineForMF();
  /// 1 when an extrapolation of the result must keep the spine smooth and tangent-continuous: a smoothed sweep along
  /// a spine that the profiles relimit, at a level that extrapolates shells so but does not smooth the newer way.
  int SmoothAndG1SpineLevelForExtrapol() const;

 private:
  void TakeGivenOrAutomaticSpine();
  void CleanExplicitSpine();
  void SpineDeformation();
  bool KeepsDeformedAutomaticSpine(const VekFrFCompositeCurve& deformed);
  void ImplicitSpineComputation();
  void ImposeViewingDirectionBreaks();

  RunData& run_;
  bool settled_ = false;
  bool is_automatic_ = false;
  VekRef<VekBody> body_;
  VekFrFCompositeCurveRef curve_;
};

}  // namespace korvex::sweep
