/*
 * Supplies what surfaces have in common, built on the evaluation, domain, period, knots and
 * iso-shape of the concrete type. SetLimits is where limits_ changes, after a check against domain
 * and period, and the tests for closure and poles work from these limits. Closure and poles are
 * judged by sampling iso-curves. The box is built from a grid of points, each widened by an
 * estimate of how far the surface bulges between them. The defaults describe a surface with no
 * period, no inner knots and no special iso-curves.
 */
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>

#include "geometry/checks.h"
#include "geometry/knots.h"
#include "geometry/surfaces/normal.h"

using namespace vek::geometry;

namespace {

constexpr VekSurDirection kDirections[] = {VekSurDirection::kU, VekSurDirection::kV};

/// Whether `test` holds at points spread along the iso-curve on which `constant` has `value`.
template <class Test>
bool HoldsAlongIso(const VekSurface& surface, VekSurDirection constant, double value, const Test& test) {
  // Fourteen points including both ends are tested, and the first failure ends the search. What
  // happens between the points is not seen.
  constexpr int kSteps = 13;
  const VekSurDirection running = VekOtherDirection(constant);
  VekSurParam param;
  param[constant] = value;
  for (int i = 0; i <= kSteps; ++i) {
    param[running] = surface.GetLimits()[running].At(static_cast<double>(i) / kSteps);
    if (!test(param)) return false;
  }
  return true;
}

/// A patch's share of one direction, and the number of cells into which it is cut.
struct Strip {
  VekCrvLimits limits;
  int cells;

  double At(int i) const { return limits.At(static_cast<double>(i) / cells); }
  /// Between two nodes a function leaves its chord by at most step^2 / 8 times its second derivative. Half as much
  /// again allows for a second derivative that is larger between the nodes than at them.
  double SagFactor() const { return 1.5 * std::pow(limits.Span() / cells, 2) / 8; }
};

std::vector<Strip> CutIntoStrips(const VekSurface& surface, VekSurDirection direction, const VekCrvLimits& limits) {
  // Along a straight iso-curve the end points are enough. An empty span must also stop here,
  // because the share below divides by it.
  if (surface.GetIsoShape(direction) == VekIsoShape::kLine || limits.Span() <= 0) return {{limits, 1}};
  // Cutting at the knots keeps jumps in the derivatives at the ends of strips, where the sag
  // estimate does not have to span them.
  const std::vector<double> knots = surface.GetKnots(direction, limits);
  std::vector<Strip> strips;
  for (std::size_t i = 1; i < knots.size(); ++i) {
    const double share = (knots[i] - knots[i - 1]) / limits.Span();
    // About 32 cells are shared out by length, with at least 3 for each strip. Knots at 0, 1 and 4
    // give 8 and 24 cells.
    strips.push_back({{knots[i - 1], knots[i]}, std::max(3, static_cast<int>(std::ceil(32 * share)))});
  }
  return strips;
}

void AddPatch(const VekSurface& surface, const Strip& u, const Strip& v, VekMathBox& box) {
  for (int i = 0; i <= u.cells; ++i) {
    for (int j = 0; j <= v.cells; ++j) {
      // The last node of a strip is evaluated from the side before it, so that its second
      // derivatives belong to this strip and not to the next.
      const VekSurEvalResult eval = surface.Eval({u.At(i), v.At(j)}, 2, SideOf(i == u.cells), SideOf(j == v.cells));
      VekMathVector sag;
      for (int axis = 0; axis < 3; ++axis) {
        sag[axis] = u.SagFactor() * std::abs(eval.duu[axis]) + v.SagFactor() * std::abs(eval.dvv[axis]);
      }
      box.AddInside(VekMathBox(eval.point - sag, eval.point + sag));
    }
  }
}

}  // namespace

VekMathPoint VekSurface::EvalPoint(const VekSurParam& param) const { return Evaluate(param, 0, {}).point; }

VekSurNormal VekSurface::EvalNormal(const VekSurParam& param, int order, VekKnotSide u_side, VekKnotSide v_side) const {
  // A normal's derivatives need one order more from the surface than from the normal itself. Where
  // no regular normal results, the singular one is used.
  const std::optional<VekSurNormal> regular = RegularNormal(Eval(param, order + 1, u_side, v_side), order);
  return regular ? *regular : SingularNormal(*this, param, order);
}

void VekSurface::SetLimits(const VekSurLimits& limits) {
  const VekSurLimits domain = GetDomain();
  // Both directions are checked before anything is stored, so a check that throws leaves the old
  // limits in place.
  for (const VekSurDirection direction : kDirections)
    RequireLimits(limits[direction], domain[direction], GetPeriod(direction));
  limits_ = limits;
  NoteEdit();
}

VekSurLimits VekSurface::GetMaxLimits() const {
  const VekSurLimits domain = GetDomain();
  return {MaxLimits(limits_.u, domain.u, GetPeriod(VekSurDirection::kU)),
          MaxLimits(limits_.v, domain.v, GetPeriod(VekSurDirection::kV))};
}

std::optional<double> VekSurface::GetPeriod(VekSurDirection) const { return std::nullopt; }

// Compares the two ends of the current limits, so a periodic surface cut to half a turn does not
// count as closed.
bool VekSurface::IsClosed(VekSurDirection direction, double tolerance) const {
  return HoldsAlongIso(*this, direction, limits_[direction].low, [&](const VekSurParam& param) {
    VekSurParam opposite = param;
    opposite[direction] = limits_[direction].high;
    return EvalPoint(param).DistanceTo(EvalPoint(opposite)) <= tolerance;
  });
}

VekSurParam VekSurface::NearestPeriodic(const VekSurParam& param, const VekSurParam& target) const {
  VekSurParam nearest = param;
  for (const VekSurDirection direction : kDirections) {
    if (const auto period = GetPeriod(direction))
      nearest[direction] = VekNearestPeriodic(param[direction], target[direction], *period);
  }
  return nearest;
}

std::vector<VekSurPole> VekSurface::GetPoles(double tolerance) const {
  std::vector<VekSurPole> poles;
  const VekSurLimits max_limits = GetMaxLimits();
  for (const VekSurDirection constant : kDirections) {
    const VekCrvLimits& max = max_limits[constant];
    const VekCrvLimits& current = limits_[constant];
    for (const double value : {max.low, max.high, current.low, current.high}) {
      // An unbounded end has no point to evaluate.
      if (std::abs(value) >= VekMathInfinite) continue;
      VekSurParam middle = limits_.Middle();
      middle[constant] = value;
      const VekMathPoint point = EvalPoint(middle);
      // Prevents listing a pole twice when current and maximum limits share an end. The condition
      // on the parameter keeps two opposite ends apart even if they meet in one point.
      const auto is_known = [&](const VekSurPole& pole) {
        return pole.constant == constant && std::abs(pole.value - value) < current.Span() / 2 &&
               pole.point.DistanceTo(point) <= 2 * tolerance;
      };
      const auto is_there = [&](const VekSurParam& param) { return EvalPoint(param).DistanceTo(point) <= tolerance; };
      // A pole requires the whole sampled iso-curve to collapse into the point found at its
      // middle.
      if (std::ranges::none_of(poles, is_known) && HoldsAlongIso(*this, constant, value, is_there)) {
        poles.push_back({constant, value, point});
      }
    }
  }
  return poles;
}

std::vector<VekKnot> VekSurface::GetInnerKnots(VekSurDirection, const VekCrvLimits&) const { return {}; }

std::vector<double> VekSurface::GetKnots(VekSurDirection direction, const VekCrvLimits& limits, int order) const {
  return ArcBounds(limits, GetInnerKnots(direction, limits), order);
}

VekIsoShape VekSurface::GetIsoShape(VekSurDirection) const { return VekIsoShape::kGeneral; }

VekMathBox VekSurface::GetBox(const VekSurLimits& limits) const {
  // The strips in v are the same for every strip in u, so they are cut once.
  const std::vector<Strip> v_strips = CutIntoStrips(*this, VekSurDirection::kV, limits.v);
  VekMathBox box;
  for (const Strip& u : CutIntoStrips(*this, VekSurDirection::kU, limits.u)) {
    for (const Strip& v : v_strips) AddPatch(*this, u, v, box);
  }
  return box;
}
