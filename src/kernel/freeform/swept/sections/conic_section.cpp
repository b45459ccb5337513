#include <Eigen/Dense>
#include <algorithm>

#include "freeform/swept/sections/section_inputs.h"

namespace vek::freeform {
namespace {

using enum SectionInputs::Extra;

/// The middle pole of a rational quadratic from (-1, 0) to (1, 0) whose ends have the weight 1. It is homogeneous,
/// (x, y) being multiplied by the weight, which is 0 for half an ellipse and negative for more.
struct Apex {
  double x = 0;
  double y = 0;
  double weight = 1;
};

/// The conditions on one section, in coordinates in which its chord runs from (-1, 0) to (1, 0).
class ConicConditions {
 public:
  ConicConditions(const SectionInputs& in, const std::vector<const SectionGuide*>& guides, const SweepPlace& place) {
    const std::array ends = {guides.front()->At(place), guides.back()->At(place)};
    middle_ = ends[0].point.Midpoint(ends[1].point);
    along_ = ends[1].point - middle_;
    aside_ = in.path.GetPlane(place).GetNormal().Cross(along_);
    if (along_.Norm() < in.path.GetTolerance().SmallLength()) return;
    for (std::size_t i = 1; i + 1 < guides.size(); ++i) points_.push_back(ToLocal(guides[i]->PointAt(place) - middle_));
    for (const int side : {0, 1}) {
      if (in.slopes[side]) tangents_[side] = ToLocal(in.slopes[side]->GetDirection(place, ends[side])).Normalized();
    }
    if (in.rho.HasLaw()) rho_ = in.rho.At(place);
  }

  /// Nothing when the ends coincide, or no proper conic meets the conditions in their order.
  std::optional<Apex> Solve() const {
    if (rho_) return FromRho();
    return points_.empty() ? std::nullopt : FromFiveConditions();
  }

  /// With `in_halves`, a knot in the middle keeps the weights positive up to a whole ellipse.
  VekNurbsCurveData ToSpline(const Apex& apex, bool in_halves) const {
    const auto pole = [&](double x, double y, double weight) { return middle_ + (x * along_ + y * aside_) / weight; };
    if (!in_halves) {
      return {VekKnotVector::Bezier(2),
              {pole(-1, 0, 1), pole(apex.x, apex.y, apex.weight), pole(1, 0, 1)},
              {1, apex.weight, 1}};
    }
    const double sum = 1 + apex.weight;
    return {VekKnotVector::Clamped(2, {0, 0.5, 1}),
            {pole(-1, 0, 1), pole(apex.x - 1, apex.y, sum), pole(apex.x + 1, apex.y, sum), pole(1, 0, 1)},
            {1, sum / 2, sum / 2, 1}};
  }

 private:
  static constexpr double kFlat = 1e-9;

  VekMathVector2D ToLocal(const VekMathVector& vector) const {
    return VekMathVector2D(vector.Dot(along_), vector.Dot(aside_)) / along_.SquareNorm();
  }

  std::optional<Apex> FromRho() const {
    const VekMathVector2D& first = *tangents_[0];
    const double crossing = first.Cross(*tangents_[1]);
    if (std::abs(crossing) < kFlat || *rho_ <= 0 || *rho_ >= 1) return std::nullopt;
    const double reach = 2 * tangents_[1]->y / crossing;
    const double weight = *rho_ / (1 - *rho_);
    return Apex{weight * (reach * first.x - 1), weight * reach * first.y, weight};
  }

  // The conics through both ends are a (x^2 - 1) + b x y + c y^2 + d y = 0, and each other condition is linear.
  std::optional<Apex> FromFiveConditions() const {
    // Stretched to the height of a point, a flat conic is solved as well as any.
    const double height = points_.front().y;
    if (std::abs(height) < kFlat) return std::nullopt;
    Eigen::Matrix<double, 3, 4> rows;
    int count = 0;
    for (const VekMathVector2D& point : points_) {
      const double y = point.y / height;
      rows.row(count++) << point.x * point.x - 1, point.x * y, y * y, y;
    }
    for (const int side : {0, 1}) {
      if (!tangents_[side]) continue;
      const double x = side == 0 ? -1 : 1;
      const double rise = tangents_[side]->y / height;
      rows.row(count++) << 2 * x * tangents_[side]->x, x * rise, 0, rise;
    }
    const Eigen::FullPivLU<Eigen::Matrix<double, 3, 4>> solver(rows);
    if (solver.rank() < 3) return std::nullopt;
    const Eigen::Vector4d conic = solver.kernel().col(0).normalized();
    const double a = conic[0], b = conic[1], c = conic[2], d = conic[3];
    const double norm = d * d - b * b + 4 * a * c;
    if (norm < kFlat || std::abs(a) < kFlat) return std::nullopt;
    const double scale = std::copysign(1 / std::sqrt(norm), a);
    const Apex apex = {-b * scale, 2 * a * scale * height, d * scale};
    return apex.weight > -1 && MeetsPointsInOrder(apex) ? std::optional(apex) : std::nullopt;
  }

  // A point of the arc at t is a mix of the three poles in the ratio (1 - t)^2 : 2 t (1 - t) : t^2.
  bool MeetsPointsInOrder(const Apex& apex) const {
    double reached = 0;
    for (const VekMathVector2D& point : points_) {
      const double of_apex = point.y / apex.y;
      const double sum = 1 - of_apex * apex.weight;
      const double difference = point.x - of_apex * apex.x;
      if (of_apex <= 0 || sum <= std::abs(difference)) return false;
      const double progress = (sum + difference) / (sum - difference);
      if (progress <= std::exchange(reached, progress)) return false;
    }
    return true;
  }

  VekMathPoint middle_;
  VekMathVector along_;
  VekMathVector aside_;
  std::vector<VekMathVector2D> points_;
  std::array<std::optional<VekMathVector2D>, 2> tangents_;
  std::optional<double> rho_;
};

}  // namespace

SectionFamily MakeConics(const SectionInputs& in) {
  in.AllowOnly("a conic", {kMiddle, kSlopes, kRho});
  in.RequireCurves("a conic");
  const std::vector<const SectionGuide*> guides = in.GetGuidesOnSection();
  const int slope_count = (in.slopes[0] ? 1 : 0) + (in.slopes[1] ? 1 : 0);
  if (in.Has(kRho) ? guides.size() != 2 || slope_count != 2 : std::ssize(guides) + slope_count != 5) {
    ThrowUndefinedSection("a conic needs two guides, two slopes and rho, or five guides and slopes in all");
  }
  const auto solve = [&in, guides](const ConicConditions& conditions, const SweepPlace& place) {
    std::optional<Apex> apex = conditions.Solve();
    if (!apex) apex = ConicConditions(in, guides, StepInside(in.path, place)).Solve();
    if (!apex)
      ThrowNoSection(in.path, place,
                     in.Has(kRho) ? "rho must lie between 0 and 1, and the slopes must meet"
                                  : "no conic meets the guides in their order");
    return *apex;
  };
  constexpr double kLeastPlainWeight = 0.2;
  const bool in_halves = !in.Has(kRho) && std::ranges::any_of(in.stations, [&](const SweepPlace& place) {
    return solve(ConicConditions(in, guides, place), place).weight < kLeastPlainWeight;
  });
  return SectionFamily::Single([=, &in](const SweepPlace& place) {
    const ConicConditions conditions(in, guides, place);
    return Section{conditions.ToSpline(solve(conditions, place), in_halves)};
  });
}

}  // namespace vek::freeform
