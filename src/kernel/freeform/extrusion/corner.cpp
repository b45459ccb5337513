#include "freeform/extrusion/corner.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace vek::freeform {
namespace {

/// Beyond it the two sides fold back on each other and no plane can share them out.
constexpr double kLargestTurn = 175.0 / 180.0 * 3.14159265358979323846;

/// The plane through the corner that the two sides mirror each other in.
struct Mitre {
  VekMathPoint origin;
  VekMathVector normal;

  double Side(const VekMathPoint& point) const { return (point - origin).Dot(normal); }
};

/// A rail as a straight line of the parameter plane, on the parameter of the guide.
struct RailLine {
  VekSurParam origin;  ///< At parameter 0.
  VekSurParam velocity;

  VekSurParam At(double t) const { return origin + t * velocity; }
};

std::optional<RailLine> AsLine(const VekPCurveSpan& rail, double resolution) {
  const VekPCurve& curve = *rail.curve;
  if (const auto* line = curve.As<VekPLine>()) return RailLine{line->GetOrigin(), line->GetVelocity()};
  const VekSurParam first = curve.EvalUV(rail.start), last = curve.EvalUV(rail.end);
  if (rail.end == rail.start) return std::nullopt;
  const RailLine line{first - rail.start * (last - first) / (rail.end - rail.start),
                      (last - first) / (rail.end - rail.start)};
  const VekSurface& surface = curve.GetSurface();
  for (const double fraction : {0.25, 0.5, 0.75}) {
    const double t = rail.At(fraction);
    if (surface.EvalPoint(line.At(t)).DistanceTo(curve.EvalPoint(t)) > resolution) return std::nullopt;
  }
  return line;
}

/// Where the line of the parameter plane from `start` along `direction` reaches the mitre, as the step along it.
std::optional<double> SlideToMitre(const VekSurface& surface, const VekSurParam& start, const VekSurParam& direction,
                                   const Mitre& mitre, double resolution) {
  const VekSurLimits room = surface.GetMaxLimits();
  double step = 0;
  for (int iteration = 0; iteration < 60; ++iteration) {
    const VekSurParam place = start + step * direction;
    if (!room.Contains(place, 1e-9 * (1 + std::abs(step)))) return std::nullopt;
    const VekSurEvalResult jet = surface.Eval(room.Clamp(place), 1);
    const double side = mitre.Side(jet.point);
    if (std::abs(side) <= 1e-3 * resolution) return step;
    const double slope = (jet.du * direction.u + jet.dv * direction.v).Dot(mitre.normal);
    if (std::abs(slope) <= 1e-12) return std::nullopt;
    step -= side / slope;
  }
  return std::nullopt;
}

/// One side of a corner: how its section slides along its rails.
class Side {
 public:
  /// `at_end`: the patch arrives at the corner, whose section is its end section.
  static std::optional<Side> Of(const Patch& patch, bool at_end, double resolution) {
    Side side{patch, at_end};
    for (const Patch::Side rail : {Patch::kStartRail, Patch::kEndRail}) {
      if (!patch.HasBorder(rail)) continue;
      const std::optional<RailLine> line = AsLine(patch.borders[rail], resolution);
      if (!line || line->velocity == VekSurParam{}) return std::nullopt;
      side.rails_[rail - Patch::kStartRail] = *line;
    }
    if (!side.rails_[0] && !side.rails_[1]) return std::nullopt;
    if (!side.rails_[0]) side.slide_[0] = side.rails_[1]->velocity;
    if (!side.rails_[1]) side.slide_[1] = side.rails_[0]->velocity;
    for (int k = 0; k < 2; ++k) {
      if (side.rails_[k]) side.slide_[k] = side.rails_[k]->velocity;
    }
    return side;
  }

  const VekSurface& GetSurface() const { return *patch_->surface; }
  /// Where the section is at a fraction of its way, and the direction in which it slides there.
  VekSurParam GetStart(double fraction) const {
    const VekPCurveSpan& section = patch_->borders[at_end_ ? Patch::kEndSection : Patch::kStartSection];
    if (section.curve) return section.curve->EvalUV(section.At(fraction));
    const int rail = rails_[0] ? 0 : 1;
    const VekPCurveSpan& span = patch_->borders[Patch::kStartRail + rail];
    return rails_[rail]->At(at_end_ ? span.end : span.start);
  }
  VekSurParam GetSlide(double fraction) const { return (1 - fraction) * slide_[0] + fraction * slide_[1]; }
  VekSurParam At(double fraction, double step) const { return GetStart(fraction) + step * GetSlide(fraction); }

  const Patch& GetPatch() const { return *patch_; }
  bool IsAtEnd() const { return at_end_; }
  const std::optional<RailLine>& GetRail(int k) const { return rails_[k]; }

 private:
  Side(const Patch& patch, bool at_end) : patch_(&patch), at_end_(at_end) {}

  const Patch* patch_;
  bool at_end_;
  std::array<std::optional<RailLine>, 2> rails_;
  std::array<VekSurParam, 2> slide_{};
};

/// Where the sections of the two sides meet for one point of the section: the steps by which both slide, and the
/// fraction of the leaving section that the point of the arriving one meets.
struct MeetingPoint {
  std::array<double, 2> steps;
  double fraction_after;
};

/// The steps by which both sections slide until their points meet: on the plane that halves the corner for mirrored
/// sections, and elsewhere when the sides curve. The rails must meet at the same fraction, which keeps the stretches of
/// the profile apart; where curved sides leave the paths of a point of the section skew, the leaving section meets the
/// arriving one a little further along. Nothing where they do not meet.
class Meeting {
 public:
  /// `floats`: the leaving section may meet the arriving one further along, but for the rails.
  Meeting(const Side& before, const Side& after, const Mitre& mitre, double resolution, bool floats)
      : before_(before), after_(after), mitre_(mitre), resolution_(resolution), floats_(floats) {}

  std::optional<MeetingPoint> Solve(double fraction) const {
    const auto first =
        SlideToMitre(before_.GetSurface(), before_.GetStart(fraction), before_.GetSlide(fraction), mitre_, resolution_);
    const auto second =
        SlideToMitre(after_.GetSurface(), after_.GetStart(fraction), after_.GetSlide(fraction), mitre_, resolution_);
    // A side that curves away may only reach the others' surface off that plane.
    std::array<double, 3> at{first.value_or(0), second.value_or(0), fraction};
    std::optional<double> gap = GapAt(fraction, at);
    if (!gap) return std::nullopt;
    Descend(fraction, at, *gap, false);
    const bool is_inner = fraction > 0 && fraction < 1;
    if (floats_ && *gap > 1e-4 * resolution_ && is_inner) Descend(fraction, at, *gap, true);
    if (*gap > resolution_ / 10) return std::nullopt;
    return MeetingPoint{{at[0], at[1]}, at[2]};
  }

 private:
  VekMathPoint PointBefore(double fraction, double step) const {
    return before_.GetSurface().EvalPoint(before_.At(fraction, step));
  }
  VekMathPoint PointAfter(double fraction, double step) const {
    return after_.GetSurface().EvalPoint(after_.At(fraction, step));
  }

  /// The distance between the two points, or nothing where either has left its surface or its section.
  std::optional<double> GapAt(double fraction, const std::array<double, 3>& at) const {
    if (at[2] < 0 || at[2] > 1) return std::nullopt;
    const VekSurParam a = before_.At(fraction, at[0]), b = after_.At(at[2], at[1]);
    if (!before_.GetSurface().GetMaxLimits().Contains(a, 1e-9) || !after_.GetSurface().GetMaxLimits().Contains(b, 1e-9))
      return std::nullopt;
    return before_.GetSurface().EvalPoint(a).DistanceTo(after_.GetSurface().EvalPoint(b));
  }

  /// Gauss-Newton on the two steps, and on the leaving fraction too when it `floats`, each step halved until the points
  /// come nearer, so that the search never runs off either surface.
  void Descend(double fraction, std::array<double, 3>& at, double& gap, bool floats) const {
    const int unknowns = floats ? 3 : 2;
    for (int iteration = 0; iteration < 40 && gap > 1e-4 * resolution_; ++iteration) {
      const VekMathVector difference = PointBefore(fraction, at[0]) - PointAfter(at[2], at[1]);
      std::array<VekMathVector, 3> jacobian;
      const VekSurEvalResult p = before_.GetSurface().Eval(before_.At(fraction, at[0]), 1);
      const VekSurEvalResult q = after_.GetSurface().Eval(after_.At(at[2], at[1]), 1);
      const VekSurParam da = before_.GetSlide(fraction), db = after_.GetSlide(at[2]);
      jacobian[0] = p.du * da.u + p.dv * da.v;
      jacobian[1] = -(q.du * db.u + q.dv * db.v);
      if (floats) {
        const double h = 1e-6;
        const double low = std::max(0.0, at[2] - h), high = std::min(1.0, at[2] + h);
        jacobian[2] = -(PointAfter(high, at[1]) - PointAfter(low, at[1])) / (high - low);
      }
      // Least squares: the points may only come close where the sides do not share a plane.
      double normal[3][3] = {}, right[3] = {};
      for (int i = 0; i < unknowns; ++i) {
        right[i] = -jacobian[i].Dot(difference);
        for (int j = 0; j < unknowns; ++j) normal[i][j] = jacobian[i].Dot(jacobian[j]);
      }
      std::array<double, 3> delta{0, 0, 0};
      if (!SolveSymmetric(normal, right, unknowns, delta)) return;
      bool improved = false;
      for (int halving = 0; halving < 30 && !improved; ++halving) {
        const std::array<double, 3> trial{at[0] + delta[0], at[1] + delta[1], at[2] + delta[2]};
        const std::optional<double> trial_gap = GapAt(fraction, trial);
        if (trial_gap && *trial_gap < gap) at = trial, gap = *trial_gap, improved = true;
        for (double& component : delta) component /= 2;
      }
      if (!improved) return;
    }
  }

  /// Gaussian elimination with partial pivoting; false for a system without a clear solution.
  static bool SolveSymmetric(double (&matrix)[3][3], double (&right)[3], int size, std::array<double, 3>& solution) {
    double scale = 0;
    for (int i = 0; i < size; ++i) scale = std::max(scale, std::abs(matrix[i][i]));
    if (scale == 0) return false;
    for (int column = 0; column < size; ++column) {
      int pivot = column;
      for (int row = column + 1; row < size; ++row) {
        if (std::abs(matrix[row][column]) > std::abs(matrix[pivot][column])) pivot = row;
      }
      if (std::abs(matrix[pivot][column]) <= 1e-14 * scale) return false;
      std::swap(matrix[pivot], matrix[column]);
      std::swap(right[pivot], right[column]);
      for (int row = column + 1; row < size; ++row) {
        const double factor = matrix[row][column] / matrix[column][column];
        for (int k = column; k < size; ++k) matrix[row][k] -= factor * matrix[column][k];
        right[row] -= factor * right[column];
      }
    }
    for (int row = size - 1; row >= 0; --row) {
      double sum = right[row];
      for (int k = row + 1; k < size; ++k) sum -= matrix[row][k] * solution[k];
      solution[row] = sum / matrix[row][row];
    }
    return true;
  }

  const Side& before_;
  const Side& after_;
  const Mitre& mitre_;
  double resolution_;
  bool floats_;
};

/// The new borders of one side.
struct TrimmedSide {
  VekPCurveSpan section;
  std::array<std::optional<VekPCurveSpan>, 2> rails;
};

constexpr int kSamples = 16;

std::optional<TrimmedSide> TrimSide(const Side& side, const Meeting& meeting, int which) {
  const Patch& patch = side.GetPatch();
  VekSurface& surface = *patch.surface;
  VekGeoFactory& factory = surface.GetFactory();
  const double resolution = factory.GetResolution();
  TrimmedSide trimmed;
  for (int k = 0; k < 2; ++k) {
    if (!side.GetRail(k)) continue;
    const VekPCurveSpan& rail = patch.borders[Patch::kStartRail + k];
    const std::optional<MeetingPoint> met = meeting.Solve(k);
    if (!met) return std::nullopt;
    const double from = side.IsAtEnd() ? rail.end : rail.start;
    const double start = side.IsAtEnd() ? rail.start : from + met->steps[which];
    const double end = side.IsAtEnd() ? from + met->steps[which] : rail.end;
    // The other end of the rail stays, and the rail must still run the same way.
    if ((end - start) * (rail.end - rail.start) <= 0) return std::nullopt;
    const RailLine& line = *side.GetRail(k);
    VekPLine* trimmed_line =
        factory.CreatePLine(surface, line.origin, line.velocity, VekCrvLimits::Between(start, end));
    trimmed.rails[k] = VekPCurveSpan{trimmed_line, start, end, rail.orientation};
  }
  const VekPCurveSpan& section = patch.borders[side.IsAtEnd() ? Patch::kEndSection : Patch::kStartSection];
  if (!section.curve) return trimmed;  // A point, which the rails bring to the corner.
  bool failed = false;
  const auto cut = [&](double fraction) {
    const std::optional<MeetingPoint> met = meeting.Solve(fraction);
    if (!met) failed = true;
    return met ? side.At(which == 0 ? fraction : met->fraction_after, met->steps[which]) : side.At(fraction, 0);
  };
  // The leaving section must meet the points of the arriving one in their order.
  double last_after = -1;
  for (int i = 0; i <= kSamples && !failed; ++i) {
    const std::optional<MeetingPoint> met = meeting.Solve(static_cast<double>(i) / kSamples);
    if (!met || met->fraction_after <= last_after) return std::nullopt;
    last_after = met->fraction_after;
  }
  VekSplineApproximation options;
  options.tolerance = resolution / 10;
  const VekFitted<VekPNurbs> fitted = VekApproximatePCurve(factory, surface, cut, {0, 1}, options);
  if (failed || !fitted.geometry || fitted.deviation > resolution / 2) return std::nullopt;
  trimmed.section = VekPCurveSpan{fitted.geometry, 0, 1, kVekPositive};
  return trimmed;
}

void Apply(Patch& patch, bool at_end, const TrimmedSide& trimmed) {
  patch.borders[at_end ? Patch::kEndSection : Patch::kStartSection] = trimmed.section;
  for (int k = 0; k < 2; ++k) {
    if (trimmed.rails[k]) patch.borders[Patch::kStartRail + k] = *trimmed.rails[k];
  }
  VekSurLimits reach = patch.surface->GetLimits();
  for (const VekPCurveSpan& border : patch.borders) {
    if (!border.curve) continue;
    for (int i = 0; i <= kSamples; ++i) reach = reach.Union(border.curve->EvalUV(border.At(double(i) / kSamples)));
  }
  patch.surface->SetLimits(patch.surface->GetMaxLimits().Intersection(reach));
}

}  // namespace

bool IsCorner(const Corner& corner, const VekTolerance& tolerance) {
  return corner.arriving.Cross(corner.leaving).Norm() > std::sin(tolerance.AngularResolution()) ||
         corner.arriving.Dot(corner.leaving) < 0;
}

bool TrimAtCorner(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving) {
  if (arriving.size() != leaving.size() || arriving.empty()) return false;
  if (std::acos(std::clamp(corner.arriving.Dot(corner.leaving), -1.0, 1.0)) > kLargestTurn) return false;
  const Mitre mitre{corner.point, (corner.arriving + corner.leaving).Normalized()};
  std::vector<std::pair<TrimmedSide, TrimmedSide>> trims;
  for (std::size_t k = 0; k < arriving.size(); ++k) {
    if (!arriving[k]->surface || !leaving[k]->surface) return false;
    const double resolution = arriving[k]->surface->GetFactory().GetResolution();
    const std::optional<Side> before = Side::Of(*arriving[k], true, resolution);
    const std::optional<Side> after = Side::Of(*leaving[k], false, resolution);
    if (!before || !after) return false;
    // Mirrored sections meet point by point; curved sides may leave the paths of a point skew.
    std::optional<TrimmedSide> first, second;
    for (const bool floats : {false, true}) {
      const Meeting meeting(*before, *after, mitre, resolution, floats);
      first = TrimSide(*before, meeting, 0);
      second = first ? TrimSide(*after, meeting, 1) : std::nullopt;
      if (second) break;
    }
    if (!second) return false;
    trims.emplace_back(std::move(*first), std::move(*second));
  }
  for (std::size_t k = 0; k < arriving.size(); ++k) {
    Apply(*arriving[k], true, trims[k].first);
    Apply(*leaving[k], false, trims[k].second);
  }
  return true;
}

}  // namespace vek::freeform
