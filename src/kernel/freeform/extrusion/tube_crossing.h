#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <vek/math/matrix.h>
#include <vek/math/solvers.h>

#include "freeform/extrusion/corner_side.h"

// The crossing of the two tubes that the sweep of a profile makes on both sides of a corner: followed once round
// both, or found piece by piece from where each rail ends on the other tube.

namespace vek::freeform::corner {

/// How far a face may run on past its edge, as a share of its section.
constexpr double kFurthestReach = 0.5;

/// The patches that a closed profile sweeps along one side of a corner, as one surface on the fraction g of the
/// profile, from 0 to the count of its stretches and on round, and the step by which the section slides.
class Tube {
 public:
  /// `runs_round`: the sides of an open profile, whose surfaces may be read round a period past the profile's ends.
  static std::optional<Tube> Of(std::span<Patch*> patches, bool at_end, double resolution, bool runs_round = false);

  int Count() const { return static_cast<int>(sides_.size()); }
  const Side& GetSide(int stretch) const { return sides_[stretch]; }
  /// The stretch and the fraction along it at g.
  std::pair<int, double> Locate(double g) const {
    const int count = Count();
    const double wrapped = g - count * std::floor(g / count);
    const int stretch = std::clamp(static_cast<int>(std::floor(wrapped)), 0, count - 1);
    return {stretch, std::clamp(wrapped - stretch, 0.0, 1.0)};
  }
  std::optional<VekMathPoint> PointAt(int stretch, double fraction, double step) const {
    const std::optional<VekSurParam> place = PlaceAt(stretch, fraction, step);
    if (!place) return std::nullopt;
    return sides_[stretch].GetSurface().EvalPoint(*place);
  }
  /// Where a point of a stretch's section slid by `step` lies on its surface, within the surface's maximal limits.
  std::optional<VekSurParam> PlaceAt(int stretch, double fraction, double step) const;
  std::optional<VekMathPoint> PointAt(double g, double step) const {
    const auto [stretch, fraction] = Locate(g);
    return PointAt(stretch, fraction, step);
  }

 private:
  Tube() = default;

  std::vector<Side> sides_;
  bool runs_round_ = false;
};

/// A point of the crossing: how far the arriving section slides, and where on the leaving tube it lies.
struct SeamPoint {
  double step_before = 0;
  double g_after = 0;  ///< Continuous along the crossing, so that it grows by the count of stretches once round.
  double step_after = 0;
  VekMathPoint point;
  double t_before = 0;  ///< Where along the arriving section, from 0 to the count of its stretches.
};

/// The Newton step that closes a difference of three unknowns, its Jacobian taken by central differences, or by
/// one-sided ones where a side leaves the surfaces: none where neither side is defined or the Jacobian is singular.
template <typename Difference>
std::optional<std::array<double, 3>> NewtonStep(const Difference& difference, const std::array<double, 3>& at,
                                                const VekMathVector& value) {
  std::array<std::array<double, 3>, 3> jacobian{};
  for (std::size_t unknown = 0; unknown < 3; ++unknown) {
    const double h = 1e-7 * (1 + std::abs(at[unknown]));
    std::array<double, 3> low = at, high = at;
    low[unknown] -= h;
    high[unknown] += h;
    const std::optional<VekMathVector> below = difference(low), above = difference(high);
    if (!below && !above) return std::nullopt;
    const double span = below && above ? 2 * h : h;
    const VekMathVector slope = (above.value_or(value) - below.value_or(value)) / span;
    for (std::size_t row = 0; row < 3; ++row) jacobian[row][unknown] = slope[static_cast<int>(row)];
  }
  std::array<double, 3> right{-value[0], -value[1], -value[2]};
  return VekMathSolveLinear(jacobian, right, 3, 1e-13);
}

/// The norm of a difference, by which a damped Newton iteration measures it.
inline double NormOf(const VekMathVector& difference) { return difference.Norm(); }

/// Newton's method on three unknowns from `at`, each step halved until the difference shrinks: the unknowns where it
/// closes to a tenth of the resolution, or nothing.
template <typename Difference>
std::optional<std::array<double, 3>> Converge(const Difference& difference, std::array<double, 3> at,
                                              double resolution) {
  std::optional<VekMathVector> value = difference(at);
  if (!value) return std::nullopt;
  const auto step = [&](const std::array<double, 3>& from, const VekMathVector& residual) {
    return NewtonStep(difference, from, residual);
  };
  VekMathSolveDamped(at, *value, difference, NormOf, step,
                     {.iterations = 80, .halvings = 30, .tolerance = 1e-9 * resolution});
  if (value->Norm() > resolution / 10) return std::nullopt;
  return at;
}

/// The crossing of the tubes, followed once round both. Unless it `turns`, each point of the arriving section meets
/// the leaving tube once and in order.
std::optional<CornerSeam> FollowedSeam(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                                       bool turns);

/// The crossing found from where each rail ends on the other tube, piece by piece between those ends: where the
/// profile has sharp vertices, a face may run on past its edge to meet a rail that passes outside the other tube. Of an
/// open profile, the crossing runs from its first rail to its last, and a piece at either end that only one face
/// reaches is a border of that face alone.
std::optional<CornerSeam> SeamFromRailEnds(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                                           bool closed);

}  // namespace vek::freeform::corner
