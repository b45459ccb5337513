#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/math/plane.h>

#include <optional>
#include <vector>

namespace vek::freeform {

/// Follows, along the master guide, the place of another curve (the target) that shares its section plane. It marches
/// once along each arc, so that a later answer is a few local steps and stays on one branch.
class PlaneFollower {
 public:
  PlaneFollower(const VekFrFCompositeCurve& master, const VekFrFCompositeCurve& target);
  virtual ~PlaneFollower() = default;

  /// `query` is what MakeQuery gives for `on_master`. The answer may lie a little beyond the limits of its arc.
  std::optional<VekFrFCCvParam> Find(const VekFrFCCvParam& on_master, const VekMathPlane& query) const;
  /// The parameter of an arc of the master guide that leads to a place of the target.
  std::optional<VekCrvParam> Invert(int arc, const VekFrFCCvParam& on_target) const;
  /// Appends the knots and the ends of the target along an arc, with their continuity lowered by `order`.
  void AddBreaks(int arc, std::vector<VekKnot>& breaks, int order) const;

 private:
  struct Step {
    VekCrvParam on_master;
    VekFrFCCvParam on_target;
    double progress;  ///< Along the target: the index plus the fraction of the arc, running on through a closure.
  };
  /// The march along one arc, by increasing parameter. It is empty when the target does not face the arc's middle.
  using Trail = std::vector<Step>;

  /// What a place of the master guide brings to the question.
  virtual VekMathPlane MakeQuery(const VekFrFCCvParam& on_master) const = 0;
  /// Zero where the two places share a section plane.
  virtual double Height(const VekMathPlane& query, const VekFrFCCvParam& on_target) const = 0;
  /// The nearest zero on the whole target.
  virtual std::optional<VekFrFCCvParam> Search(const VekMathPlane& query) const = 0;

  const Trail& GetTrail(int arc) const;
  Trail March(int arc) const;
  double ProgressAt(const VekFrFCCvParam& on_target, double near) const;
  VekFrFCCvParam PlaceAt(double progress, const Step& near) const;
  std::optional<VekFrFCCvParam> Solve(const VekMathPlane& query, VekFrFCCvParam guess) const;
  VekFrFCCvParam Approach(const VekMathPlane& query, VekFrFCCvParam guess) const;
  bool IsWithinReach(const VekFrFCCvParam& on_target) const;

  const VekFrFCompositeCurve& master_;
  const VekFrFCompositeCurve& target_;
  std::vector<VekFrFJunction> junctions_;  // Of the target.
  mutable std::vector<std::optional<Trail>> trails_;
};

}  // namespace vek::freeform
