#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/operators/distance.h>

#include <optional>
#include <span>
#include <vector>

namespace vek::freeform {

/// An arc of a cut or extended master guide, as a part of an arc of the given one.
struct GuideStretch {
  VekFrFArc arc;
  int source = 0;
  /// The parameters of `arc` that lie on the source; the rest is extension. It may be a single value.
  VekCrvLimits inside;
  /// The source's parameter is that of `arc` plus `shift`; with a projector it is found by projection.
  double shift = 0;
  std::optional<VekDistanceMinPtCrv> projector = {};

  VekFrFCCvParam ToSource(VekCrvParam param) const;
  VekCrvParam FromSource(const VekFrFArc& given, VekCrvParam param) const;
};

/// One stretch for each arc of `swapped`. The arcs on either side of each of the `connexions` (junctions of `swapped`
/// numbered from 1, as the geometric sweep takes them) must continue arcs of `given` on their own parameters.
std::vector<GuideStretch> MatchStretches(const VekFrFCompositeCurve& given, const VekFrFCompositeCurve& swapped,
                                         std::span<const int> connexions = {});

}  // namespace vek::freeform
