/*
 * Finds the feet of a point on a surface. Elementary surfaces are solved in closed form where the
 * limits allow it; otherwise the surface is cut into cells once, and a descent within a cell gives
 * its nearest point. For the nearest foot a box tree picks the cells worth a descent, while for
 * all feet every cell is tried and those lower than their neighbours are kept. In both cases a
 * last descent, no longer confined to the cell, settles the foot. Limits that hold a whole period
 * are opened, so that a seam is no border.
 */
#include <vek/geometry/operators/distance.h>

#include <vek/geometry/surfaces/elementary_surfaces.h>

#include "geometry/operators/distance/box_tree.h"
#include "geometry/operators/distance/surface_descent.h"
#include "geometry/operators/operator_errors.h"
#include "geometry/operators/sampling.h"

#include <limits>

using namespace vek::geometry;
using enum VekSurDirection;

namespace {

/// A surface cut into cells that are flat enough to hold one nearest point each.
class CellGrid {
 public:
  CellGrid(const VekSurface& surface, const VekSurLimits& limits)
      : surface_(surface),
        us_(Subdivided(SampleSurface(surface, limits, kU), 2)),
        vs_(Subdivided(SampleSurface(surface, limits, kV), 2)) {
    for (double u : us_) {
      // The v parameters run fastest, which is the order that `At` computes its index by.
      for (double v : vs_) points_.push_back(surface.EvalPoint({u, v}));
    }
    std::vector<VekMathBox> boxes;
    for (int cell = 0; cell < Rows() * Columns(); ++cell) boxes.push_back(BoxOf(cell));
    tree_ = BoxTree(boxes);
  }

  // Neighbouring cells share a bound: five parameters, two of them middles, make two rows.
  int Rows() const { return static_cast<int>(us_.size() / 2); }
  int Columns() const { return static_cast<int>(vs_.size() / 2); }
  const BoxTree& Tree() const { return tree_; }

  VekSurParam NearestIn(int cell, const VekMathPoint& point) const {
    // With 3 columns, cell 7 is in row 2 and column 1, so its nine points start at index 4 in u
    // and 2 in v.
    const int row = 2 * (cell / Columns()), column = 2 * (cell % Columns());
    VekSurParam seed;
    double best = std::numeric_limits<double>::max();
    for (int i = row; i <= row + 2; ++i) {
      for (int j = column; j <= column + 2; ++j) {
        if (const double square = At(i, j).SquareDistanceTo(point); square < best)
          best = square, seed = {us_[i], vs_[j]};
      }
    }
    const VekSurLimits bounds{{us_[row], us_[row + 2]}, {vs_[column], vs_[column + 2]}};
    return DescendOnSurface(surface_, point, seed, bounds, bounds);
  }

  // The cell itself is among them. There is no wrapping at a seam, so a minimum there can be found
  // from both sides; `All` drops the second.
  std::vector<int> Neighbours(int cell) const {
    std::vector<int> cells;
    const int row = cell / Columns(), column = cell % Columns();
    for (int i = std::max(row - 1, 0); i <= std::min(row + 1, Rows() - 1); ++i) {
      for (int j = std::max(column - 1, 0); j <= std::min(column + 1, Columns() - 1); ++j)
        cells.push_back(i * Columns() + j);
    }
    return cells;
  }

 private:
  const VekMathPoint& At(int i, int j) const { return points_[i * vs_.size() + j]; }

  /// The box of the cell's nine points, widened by how far the middle ones stand off their chords.
  VekMathBox BoxOf(int cell) const {
    const int row = 2 * (cell / Columns()), column = 2 * (cell % Columns());
    const auto sag = [](const VekMathPoint& a, const VekMathPoint& middle, const VekMathPoint& b) {
      return (middle - a).Rejection((b - a).Normalized()).Norm();
    };
    VekMathBox box;
    double u_sag = 0, v_sag = 0;
    for (int k = 0; k < 3; ++k) {
      for (int l = 0; l < 3; ++l) box.AddInside(At(row + k, column + l));
      u_sag = std::max(u_sag, sag(At(row, column + k), At(row + 1, column + k), At(row + 2, column + k)));
      v_sag = std::max(v_sag, sag(At(row + k, column), At(row + k, column + 1), At(row + k, column + 2)));
    }
    // The surface may bulge in both directions at once, so the sags add up: 0.1 and 0.2 on a
    // diagonal of 10 widen the box by 0.5.
    return box.Inflated(u_sag + v_sag + 0.02 * box.Diagonal());
  }

  const VekSurface& surface_;
  std::vector<double> us_;  ///< the bounds of the cells and their middles
  std::vector<double> vs_;
  std::vector<VekMathPoint> points_;
  BoxTree tree_;
};

}  // namespace

class VekDistanceMinPtSur::Engine {
 public:
  Engine(const VekSurface& surface, const VekSurLimits& limits)
      : surface_(&surface),
        elementary_(surface.As<VekElementarySurface>()),
        limits_(limits),
        range_(limits),
        tolerance_(ToleranceOf(surface)) {
    for (VekSurDirection d : {kU, kV}) {
      RequireLimits(limits[d]);
      const std::optional<double> period = surface.GetPeriod(d);
      // Limits of 0 to 2 pi on a period of 2 pi have no real border, and descents may cross the
      // seam; limits of 0 to pi stay as they are.
      if (period && limits[d].Span() >= *period * (1 - 1e-9)) range_[d] = {-VekMathInfinite, VekMathInfinite};
    }
  }

  VekSurfaceFoot Nearest(const VekMathPoint& point) {
    if (const auto param = ClosedForm(point, limits_.Middle())) return FootAt(point, limits_.Clamp(*param));
    const CellGrid& grid = Grid();
    double best = std::numeric_limits<double>::max();
    VekSurParam best_param = limits_.Middle();
    grid.Tree().Search(point, best, [&](int cell) {
      const VekSurParam param = grid.NearestIn(cell, point);
      if (const double distance = surface_->EvalPoint(param).DistanceTo(point); distance < best) {
        best = distance;
        best_param = param;
      }
    });
    // Distances that differ by rounding alone cannot tell a cell's border from the true foot just beyond it.
    return FootAt(point, DescendOnSurface(*surface_, point, best_param, limits_, limits_));
  }

  std::vector<VekSurfaceFoot> All(const VekMathPoint& point) {
    RequirePoint(point);
    const CellGrid& grid = Grid();
    std::vector<VekSurParam> params;
    std::vector<double> distances;
    for (int cell = 0; cell < grid.Rows() * grid.Columns(); ++cell) {
      params.push_back(grid.NearestIn(cell, point));
      distances.push_back(surface_->EvalPoint(params.back()).DistanceTo(point));
    }
    std::vector<VekSurfaceFoot> feet;
    std::vector<bool> seen(params.size());
    for (size_t cell = 0; cell < params.size(); ++cell) {
      // The call also marks all cells of a level stretch as seen, so that the stretch gives one
      // foot and not one for each cell.
      if (seen[cell] || !IsInBasin(static_cast<int>(cell), distances, seen)) continue;
      // The open range lets the descent cross a seam, and the result is then brought back. The
      // turn must be the finite limits, since the meridians round a pole are spaced evenly over
      // it.
      const VekSurfaceFoot foot =
          FootAt(point, Wrapped(DescendOnSurface(*surface_, point, params[cell], range_, limits_)));
      // Compares places and not parameters, because at a pole or a seam different parameters give
      // the same point.
      const auto is_same = [&](const VekSurfaceFoot& other) {
        return other.point.DistanceTo(foot.point) <= tolerance_.Resolution();
      };
      if (std::ranges::none_of(feet, is_same)) feet.push_back(foot);
    }
    if (feet.empty()) feet.push_back(Nearest(point));
    std::ranges::stable_sort(feet, {}, &VekSurfaceFoot::distance);
    return feet;
  }

  VekSurfaceFoot Follow(const VekMathPoint& point, const VekSurParam& seed) const {
    const std::optional<VekSurParam> param = ClosedForm(point, range_.Clamp(seed));
    // The parameter is not brought back into the limits, so a foot followed across a seam does not
    // jump by a period.
    return FootAt(point, param ? *param : DescendOnSurface(*surface_, point, seed, range_, limits_));
  }

 private:
  static void RequirePoint(const VekMathPoint& point) {
    if (!point.IsFinite()) ThrowInvalidInput("The point to project on a surface is not finite.");
  }

  const CellGrid& Grid() {
    if (!grid_) grid_.emplace(*surface_, limits_);
    return *grid_;
  }

  VekSurParam Wrapped(const VekSurParam& param) const {
    return limits_.Contains(param) ? param : limits_.Clamp(surface_->NearestPeriodic(param, limits_.Middle()));
  }

  /// The foot on an elementary surface in the period of `near`, unless the limits are in the way.
  std::optional<VekSurParam> ClosedForm(const VekMathPoint& point, const VekSurParam& near) const {
    RequirePoint(point);
    if (!elementary_) return std::nullopt;
    VekSurParam param = surface_->NearestPeriodic(elementary_->GetParam(point), near);
    // On a plane the limits cut out a rectangle, where clamping gives the nearest point. On a
    // curved surface it need not, so a foot outside the range is left to the search.
    if (elementary_->As<VekPlane>()) return limits_.Clamp(param);
    // Here u hardly moves the point, as at the tip of a cone, so the caller's u is kept.
    if (surface_->Eval(param).du.Norm() * elementary_->GetScale(kU) <= tolerance_.LengthEpsilon()) param.u = near.u;
    if (!range_.Contains(param, tolerance_.LengthEpsilon())) return std::nullopt;
    return range_.Clamp(param);
  }

  /// Marks the cells that join this one at the same distance, and tells whether none of their neighbours is nearer.
  bool IsInBasin(int cell, const std::vector<double>& distances, std::vector<bool>& seen) const {
    bool is_lowest = true;
    seen[cell] = true;
    for (std::vector<int> pending{cell}; !pending.empty();) {
      const std::vector<int> neighbours = grid_->Neighbours(pending.back());
      pending.pop_back();
      for (int other : neighbours) {
        // Measured from the first cell and not from the last one visited, so that a gentle slope
        // cannot pass for level by small rises adding up.
        const double rise = distances[other] - distances[cell];
        // The walk goes on, to mark the rest of the stretch. With distances 5, 5 and 4 in a row,
        // the first cell reaches the 4 by way of the second, which is then seen and cannot pass
        // for a minimum later.
        if (rise < -tolerance_.LengthEpsilon()) is_lowest = false;
        if (seen[other] || std::abs(rise) > tolerance_.LengthEpsilon()) continue;
        seen[other] = true;
        pending.push_back(other);
      }
    }
    return is_lowest;
  }

  VekSurfaceFoot FootAt(const VekMathPoint& point, const VekSurParam& param) const {
    VekSurfaceFoot foot{param, surface_->EvalPoint(param)};
    foot.distance = foot.point.DistanceTo(point);
    const auto is_on_border = [&](VekSurDirection d) {
      return param[d] <= range_[d].low || param[d] >= range_[d].high;
    };
    // The limits can hold a foot only at a border, and an opened direction has none. A point on
    // the surface itself has no offset to test.
    if (foot.distance > tolerance_.Resolution() && (is_on_border(kU) || is_on_border(kV))) {
      foot.is_orthogonal =
          (point - foot.point).Rejection(surface_->EvalNormal(param)).Norm() <= tolerance_.Resolution();
    }
    return foot;
  }

  VekRef<const VekSurface> surface_;
  const VekElementarySurface* elementary_;
  VekSurLimits limits_;
  VekSurLimits range_;  ///< the limits, opened where they hold a whole period
  VekTolerance tolerance_;
  std::optional<CellGrid> grid_;
};

VekDistanceMinPtSur::VekDistanceMinPtSur(const VekSurface& surface)
    : VekDistanceMinPtSur(surface, surface.GetLimits()) {}

VekDistanceMinPtSur::VekDistanceMinPtSur(const VekSurface& surface, const VekSurLimits& limits)
    : engine_(std::make_shared<Engine>(surface, limits)) {}

VekSurfaceFoot VekDistanceMinPtSur::Nearest(const VekMathPoint& point) const { return engine_->Nearest(point); }

std::vector<VekSurfaceFoot> VekDistanceMinPtSur::All(const VekMathPoint& point) const { return engine_->All(point); }

VekSurfaceFoot VekDistanceMinPtSur::Follow(const VekMathPoint& point, const VekSurParam& seed) const {
  return engine_->Follow(point, seed);
}

// Cells are cut for this one call if the closed form does not serve; for many points, one
// `VekDistanceMinPtSur` reuses them.
VekSurfaceFoot VekCreateDistanceMin(const VekMathPoint& point, const VekSurface& surface) {
  return VekDistanceMinPtSur(surface).Nearest(point);
}

VekSurfaceFoot VekCreateDistanceMin(const VekMathPoint& point, const VekSurface& surface, const VekSurLimits& limits) {
  return VekDistanceMinPtSur(surface, limits).Nearest(point);
}
