#pragma once

#include <vek/freeform/swept/sweep_settings.h>

#include <array>
#include <vector>

#include "freeform/swept/engine/sweep_path.h"

namespace vek::freeform {

/// Pairs the points of a guide with those of the master guide, without section planes: by length ratio, or by the
/// rulings of a developable surface. Where both have as many arcs, each arc goes with the one of its rank.
class GuidePairing {
 public:
  GuidePairing(const SweepPath& path, const VekFrFCompositeCurveRef& guide, const VekCanonicProfileSweepInput& input);

  GuidePoint At(const SweepPlace& place) const;
  void AddBreaks(int arc, std::vector<VekKnot>& breaks, int order) const;

 private:
  static constexpr int kMaster = 0;
  static constexpr int kOther = 1;

  void FollowRulings(const VekCanonicProfileSweepInput& input, double resolution);
  /// The w on the other guide of what is at `w` on guide `from`, by the rulings alone.
  double Across(int from, double w) const;
  /// The same, made to join the ends of master arc `arc` to those of its partner.
  double AcrossArc(int from, int arc, double w) const;
  bool PairsArcs() const;

  VekRef<const VekFrFCompositeCurve> guide_;
  bool is_reversed_;
  /// The other guide is mapped in the sense in which it is paired.
  std::array<VekFrFCompositeCurveMapping, 2> mappings_;
  /// From the parameter of the rulings to the w of each guide; null for the length ratio.
  std::array<VekRef<VekLaw>, 2> laws_;
  /// The share of the length ratio in the pairing, which opens a fan of the laws given so that each ruling has a point
  /// of its own.
  double opening_ = 0;
};

}  // namespace vek::freeform
