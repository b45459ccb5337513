#pragma once

#include <vek/freeform/composite/arc.h>
#include <vek/geometry/operators/spline.h>

#include <span>
#include <vector>

namespace vek::freeform {

/// Closes the steps that a section makes at the slight kinks inside one arc of its guide, as a moving frame does at
/// the junctions between arcs. Each side goes half the way, and the change dies away before the guide has turned much.
class KinkBlend {
 public:
  KinkBlend() = default;
  /// `section` is a function of the arc's parameter. Kinks of more than `max_angle` are left alone.
  KinkBlend(const VekFrFArc& arc, double max_angle, const VekVectorFunction& section, int dimension);

  /// Corrects a value of that function.
  void Apply(VekCrvParam param, std::span<double> value) const;

 private:
  struct Kink {
    VekCrvParam param;
    VekCrvLimits reach;
    std::vector<double> half_step;
  };

  std::vector<Kink> kinks_;
};

}  // namespace vek::freeform
