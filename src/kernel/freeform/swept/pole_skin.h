#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/operators/spline.h>

#include <optional>
#include <span>
#include <vector>

#include "freeform/swept/engine/section_function.h"

namespace vek::freeform {

/// The skin through profiles that are B-splines of one degree and one knot vector on each arc, or are made so by exact
/// degree elevation and knot insertion: their poles, and weights, are interpolated across the profiles, so that each
/// profile lies on the skin at its own place, on its own parameter up to an affine change.
class PoleSkin {
 public:
  /// `profiles` are in their order along the spine, at the increasing `ws`, and `master` is one of them. Nothing when
  /// an arc of a profile is not a B-spline curve, or when the weights of rational ones would not stay positive.
  static std::optional<PoleSkin> Make(std::span<const VekFrFCompositeCurve* const> profiles, std::span<const double> ws,
                                      const VekFrFCompositeCurve& master);

  /// The section at w: the profile itself at the place of one.
  Section Eval(double w) const;
  /// The inner knots of the interpolation along w, as values of w with the continuity there.
  std::span<const VekKnot> GetBreaks() const { return breaks_; }
  /// The parameter of the section's spline at a place of the master profile: the master's own, from 0 at the start of
  /// its arc.
  double ToSectionParam(const VekFrFCCvParam& on_master) const;

 private:
  /// How an arc of every section is laid out.
  struct ArcLayout {
    VekKnotVector knots;
    int pole_count = 0;
    bool is_rational = false;
    std::size_t first = 0;  ///< Where its coordinates start in a value of the interpolation.
    VekCrvLimits master_limits;
    VekOrientation master_orientation = kVekPositive;
  };

  PoleSkin(std::vector<ArcLayout> arcs, VekSpline across);

  std::vector<ArcLayout> arcs_;
  VekSpline across_;
  std::vector<VekKnot> breaks_;
};

}  // namespace vek::freeform
