#include "freeform/extrusion/corner.h"

#include "geometry/operators/operator_errors.h"
#include "modeling/builders/outline.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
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
  /// `at_end`: the patch arrives at the corner, whose section is its end section. `curved`: rails may also be conics
  /// of the parameter plane, as where a straight edge of the profile sweeps a plane along an arc or an ellipse.
  static std::optional<Side> Of(const Patch& patch, bool at_end, double resolution, bool curved = false) {
    Side side{patch, at_end};
    for (const Patch::Side rail : {Patch::kStartRail, Patch::kEndRail}) {
      if (!patch.HasBorder(rail)) continue;
      const int k = rail - Patch::kStartRail;
      const VekPCurveSpan& border = patch.borders[rail];
      side.ends_[k] = at_end ? border.end : border.start;
      std::optional<RailLine> line = AsLine(border, resolution);
      if (!line && curved) {
        if (const auto* conic = border.curve->As<VekPConic>()) {
          side.conics_[k] = conic;
          const VekPCrvEvalResult jet = conic->EvalUV(side.ends_[k], 1);
          line = RailLine{jet.point - side.ends_[k] * jet.d1, jet.d1};  // Its tangent at the corner.
        }
      }
      if (!line || line->velocity == VekSurParam{}) return std::nullopt;
      side.rails_[k] = *line;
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
  /// The section moved by `step` along the guide: each point by the blend of the moves of the two rails, which for
  /// straight rails is a straight slide.
  VekSurParam At(double fraction, double step) const {
    if (!conics_[0] && !conics_[1]) return GetStart(fraction) + step * GetSlide(fraction);
    const int first = rails_[0] ? 0 : 1, second = rails_[1] ? 1 : 0;
    return GetStart(fraction) + (1 - fraction) * Move(first, step) + fraction * Move(second, step);
  }
  /// The rail's point and velocity at its parameter t.
  VekSurParam RailAt(int k, double t) const { return conics_[k] ? conics_[k]->EvalUV(t) : rails_[k]->At(t); }
  VekSurParam RailVelocity(int k, double t) const {
    return conics_[k] ? conics_[k]->EvalUV(t, 1).d1 : rails_[k]->velocity;
  }
  const VekPConic* GetConic(int k) const { return conics_[k]; }
  /// The parameter of a rail at the corner's section.
  double GetEnd(int k) const { return ends_[k]; }

  const Patch& GetPatch() const { return *patch_; }
  bool IsAtEnd() const { return at_end_; }
  const std::optional<RailLine>& GetRail(int k) const { return rails_[k]; }

 private:
  Side(const Patch& patch, bool at_end) : patch_(&patch), at_end_(at_end) {}

  VekSurParam Move(int k, double step) const { return RailAt(k, ends_[k] + step) - RailAt(k, ends_[k]); }

  const Patch* patch_;
  bool at_end_;
  std::array<std::optional<RailLine>, 2> rails_;  ///< For a conic, its tangent line at the corner.
  std::array<const VekPConic*, 2> conics_{};
  std::array<double, 2> ends_{};  ///< The rails' parameters at the corner's section.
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

  /// From where both sections slide to the plane that halves the corner, or from `near`, a meeting found for a
  /// fraction close by.
  std::optional<MeetingPoint> Solve(double fraction, const MeetingPoint* near = nullptr) const {
    std::array<double, 3> at{0, 0, fraction};
    if (near) {
      const bool floats = floats_ && fraction > 0 && fraction < 1;  // Rails meet rails.
      at = {near->steps[0], near->steps[1], floats ? near->fraction_after : fraction};
    } else {
      // A side that curves away may only reach the others' surface off that plane.
      at[0] = SlideToMitre(before_.GetSurface(), before_.GetStart(fraction), before_.GetSlide(fraction), mitre_,
                           resolution_)
                  .value_or(0);
      at[1] =
          SlideToMitre(after_.GetSurface(), after_.GetStart(fraction), after_.GetSlide(fraction), mitre_, resolution_)
              .value_or(0);
    }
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

/// The step by which a point of a side's section slides to the patch's far section, as it stands: where another corner
/// has trimmed the patch there, its cut.
std::optional<double> ReachOf(const Side& side, double fraction) {
  const Patch& patch = side.GetPatch();
  const VekPCurveSpan& far = patch.borders[side.IsAtEnd() ? Patch::kStartSection : Patch::kEndSection];
  std::array<double, 2> reach{};
  for (int k = 0; k < 2; ++k) {
    const VekPCurveSpan& rail = patch.borders[Patch::kStartRail + k];
    if (rail.curve) reach[k] = side.IsAtEnd() ? rail.start - rail.end : rail.end - rail.start;
  }
  if (!far.curve) return (1 - fraction) * reach[0] + fraction * reach[1];
  // Newton on the step and the fraction along the far section, from the rails' reach at the same fraction.
  double step = (1 - fraction) * reach[0] + fraction * reach[1];
  double along = fraction;
  constexpr double h = 1e-6;
  for (int iteration = 0; iteration < 30; ++iteration) {
    const double g = std::clamp(along, 0.0, 1.0);
    const VekSurParam on = far.curve->EvalUV(far.At(g));
    const VekSurParam offset = side.At(fraction, step) - on;
    if (std::hypot(offset.u, offset.v) <= 1e-12 * (1 + std::abs(step))) return step;
    const VekSurParam slide = (side.At(fraction, step + h) - side.At(fraction, step - h)) / (2 * h);
    const double low = std::max(0.0, g - h), high = std::min(1.0, g + h);
    const VekSurParam tangent = (far.curve->EvalUV(far.At(high)) - far.curve->EvalUV(far.At(low))) / (high - low);
    // Solves slide dstep - tangent dalong = -offset.
    const double determinant = tangent.u * slide.v - slide.u * tangent.v;
    if (std::abs(determinant) <= 1e-14) return std::nullopt;
    step += (offset.u * tangent.v - offset.v * tangent.u) / determinant;
    along += (slide.u * offset.v - slide.v * offset.u) / -determinant;
    if (along < -0.5 || along > 1.5) return std::nullopt;
  }
  return std::nullopt;
}

/// The new borders of one side.
struct TrimmedSide {
  VekPCurveSpan section;
  std::array<std::optional<VekPCurveSpan>, 2> rails;
};

constexpr int kSamples = 16;

/// A p-curve through the places that `at` gives between two parameters, within a tenth of the resolution; nothing
/// where `at` has none somewhere. A cut along which the tubes cross is a smooth curve that a few hundred samples fit;
/// one that slips from one branch of the crossing to another jumps, and the fit gives up after a bounded count of them
/// rather than refining round the jump.
std::optional<VekPCurveSpan> FitBorder(VekSurface& surface, const std::function<std::optional<VekSurParam>(double)>& at,
                                       double start, double end) {
  constexpr int kMostSamples = 4096;
  VekGeoFactory& factory = surface.GetFactory();
  int samples = 0;
  const auto function = [&](double t) {
    if (++samples > kMostSamples) geometry::ThrowNotComputed("the cut takes too many samples to fit");
    const std::optional<VekSurParam> place = at(t);
    if (!place) geometry::ThrowNotComputed("the cut has no point there");
    return *place;
  };
  VekSplineApproximation options;
  options.tolerance = factory.GetResolution() / 10;
  VekFitted<VekPNurbs> fitted;
  if (VekCatch([&] { fitted = VekApproximatePCurve(factory, surface, function, {start, end}, options); }))
    return std::nullopt;
  if (!fitted.geometry || fitted.deviation > factory.GetResolution() / 2) return std::nullopt;
  return VekPCurveSpan{fitted.geometry, start, end, kVekPositive};
}

/// `may_reach_past`: another corner trims the far end later, and runs the patch on past there; the cut may then reach
/// past the far section, which `reached_past` tells, and that corner's trim must leave the rails running forwards.
std::optional<TrimmedSide> TrimSide(const Side& side, const Meeting& meeting, int which, bool may_reach_past,
                                    bool& reached_past) {
  const Patch& patch = side.GetPatch();
  VekSurface& surface = *patch.surface;
  VekGeoFactory& factory = surface.GetFactory();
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
    if ((end - start) * rail.orientation <= 0) {
      if (!may_reach_past || end == start) return std::nullopt;
      reached_past = true;
    }
    const RailLine& line = *side.GetRail(k);
    // Where the cut only touches the far section at the rail, the rail shrinks to the point there.
    const double length = surface.EvalPoint(line.At(start)).DistanceTo(surface.EvalPoint(line.At(end)));
    if (!reached_past && length <= factory.GetResolution() / 10) {
      trimmed.rails[k] = VekPCurveSpan{};
      continue;
    }
    VekPLine* trimmed_line =
        factory.CreatePLine(surface, line.origin, line.velocity, VekCrvLimits::Between(start, end));
    trimmed.rails[k] = VekPCurveSpan{trimmed_line, start, end, rail.orientation};
  }
  const VekPCurveSpan& section = patch.borders[side.IsAtEnd() ? Patch::kEndSection : Patch::kStartSection];
  if (!section.curve) return trimmed;  // A point, which the rails bring to the corner.
  // The meeting is followed from the start rail, each sample from a straight continuation of the two before it. Where
  // the sections do not mirror, as where a radius changes along the guide, the sides also cross along a second curve,
  // through the points that the two corner sections share; a start from the plane that halves the corner finds that
  // one there. The leaving section must meet the points of the arriving one in their order.
  constexpr int kFollowed = 64;
  std::vector<MeetingPoint> followed;
  std::vector<std::optional<double>> depths;  // By sample, where the far section lies apart from the near one.
  std::vector<double> reaches;
  for (int i = 0; i <= kFollowed; ++i) {
    std::optional<MeetingPoint> guess;
    if (i >= 2) {
      const MeetingPoint &a = followed[i - 2], &b = followed[i - 1];
      guess = MeetingPoint{{2 * b.steps[0] - a.steps[0], 2 * b.steps[1] - a.steps[1]},
                           2 * b.fraction_after - a.fraction_after};
    } else if (i == 1) {
      guess = followed[0];
    }
    const double fraction = static_cast<double>(i) / kFollowed;
    std::optional<MeetingPoint> met = meeting.Solve(fraction, guess ? &*guess : nullptr);
    if (!met && guess) met = meeting.Solve(fraction, &followed.back());
    if (!met || (i > 0 && met->fraction_after <= followed.back().fraction_after)) return std::nullopt;
    // The cut may not reach past the far section, where the face would cross itself.
    const double on_side = which == 0 ? fraction : met->fraction_after;
    const std::optional<double> reach = ReachOf(side, on_side);
    if (!reach || (*reach != 0 && met->steps[which] / *reach >= 1 - 1e-6)) {
      if (!may_reach_past) return std::nullopt;
      reached_past = true;
    }
    followed.push_back(*met);
    depths.push_back(reach && *reach != 0 ? std::optional<double>(met->steps[which] / *reach) : std::nullopt);
    reaches.push_back(reach ? std::abs(*reach) : 0);
  }
  const auto point_at = [&](double fraction, const MeetingPoint& met) {
    return surface.EvalPoint(side.At(which == 0 ? fraction : met.fraction_after, met.steps[which]));
  };
  // The rails meet the other side where their fractions are held, and the inner samples where the leaving one floats.
  // Where the sides do not mirror, the end found by the rails lies on the second curve, off the crossing that the
  // samples followed: the end must continue the two samples next to it, or the cut would slip branches there.
  for (const int end : {0, kFollowed}) {
    const int next = end == 0 ? 1 : kFollowed - 1, beyond = end == 0 ? 2 : kFollowed - 2;
    const MeetingPoint &a = followed[beyond], &b = followed[next];
    const MeetingPoint continued{{2 * b.steps[0] - a.steps[0], 2 * b.steps[1] - a.steps[1]},
                                 2 * b.fraction_after - a.fraction_after};
    const double fraction = static_cast<double>(end) / kFollowed;
    const double chord = point_at(fraction, followed[end]).DistanceTo(point_at(double(next) / kFollowed, b));
    const double slip = point_at(fraction, followed[end]).DistanceTo(point_at(fraction, continued));
    if (slip > std::max(chord / 4, factory.GetResolution() / 10)) return std::nullopt;
  }
  // Between two samples the cut may still pass the far section and come back, where its deepest point lies between
  // them: a step that comes within its own length of that section is searched for it.
  const auto depth_at = [&](double fraction, const MeetingPoint& near) -> std::optional<double> {
    const std::optional<MeetingPoint> met = meeting.Solve(fraction, &near);
    if (!met) return std::nullopt;
    const std::optional<double> reach = ReachOf(side, which == 0 ? fraction : met->fraction_after);
    if (!reach || *reach == 0) return std::nullopt;
    return met->steps[which] / *reach;
  };
  for (int i = 1; i <= kFollowed && !reached_past; ++i) {
    const double from = static_cast<double>(i - 1) / kFollowed, to = static_cast<double>(i) / kFollowed;
    const std::optional<double>&depth = depths[i - 1], &next = depths[i];
    if (!depth || !next) continue;
    const double chord = point_at(from, followed[i - 1]).DistanceTo(point_at(to, followed[i]));
    if ((1 - *depth) * reaches[i - 1] > chord && (1 - *next) * reaches[i] > chord) continue;
    double low = from, high = to;
    constexpr double kGolden = 0.6180339887498949;
    for (int step = 0; step < 30; ++step) {
      const double left = high - kGolden * (high - low), right = low + kGolden * (high - low);
      const std::optional<double> at_left = depth_at(left, followed[i - 1]), at_right = depth_at(right, followed[i]);
      if (!at_left || !at_right) break;
      if (*at_left > *at_right)
        high = right;
      else
        low = left;
    }
    const std::optional<double> deepest = depth_at((low + high) / 2, followed[i - 1]);
    if (deepest && *deepest >= 1 - 1e-6) {
      if (!may_reach_past) return std::nullopt;
      reached_past = true;
    }
  }
  const auto cut = [&](double fraction) -> std::optional<VekSurParam> {
    const int nearest = std::clamp(static_cast<int>(std::lround(fraction * kFollowed)), 0, kFollowed);
    const std::optional<MeetingPoint> met = meeting.Solve(fraction, &followed[nearest]);
    if (!met) return std::nullopt;
    return side.At(which == 0 ? fraction : met->fraction_after, met->steps[which]);
  };
  // Where the meeting slips from one branch to another between samples, the cut jumps and fits no curve: the trim
  // fails, and the crossing of the tubes may still be found.
  const std::optional<VekPCurveSpan> section_cut = FitBorder(surface, cut, 0, 1);
  if (!section_cut) return std::nullopt;
  trimmed.section = *section_cut;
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

/// The patches that a closed profile sweeps along one side of a corner, as one surface on the fraction g of the
/// profile, from 0 to the count of its stretches and on round, and the step by which the section slides.
class Tube {
 public:
  /// `runs_round`: the sides of an open profile, whose surfaces may be read round a period past the profile's ends.
  static std::optional<Tube> Of(std::span<Patch*> patches, bool at_end, double resolution, bool runs_round = false) {
    Tube tube;
    tube.runs_round_ = runs_round;
    for (Patch* patch : patches) {
      if (!patch->surface) return std::nullopt;
      std::optional<Side> side = Side::Of(*patch, at_end, resolution, true);
      if (!side) return std::nullopt;
      tube.sides_.push_back(*side);
    }
    return tube;
  }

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
  std::optional<VekSurParam> PlaceAt(int stretch, double fraction, double step) const {
    const Side& side = sides_[stretch];
    VekSurParam place = side.At(fraction, step);
    const VekSurface& surface = side.GetSurface();
    const VekSurLimits room = surface.GetMaxLimits();
    if (room.Contains(place, 1e-9)) return place;
    if (!runs_round_) return std::nullopt;
    // A periodic surface whose limits start at the profile's end runs on before it round its period.
    for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
      const std::optional<double> period = surface.GetPeriod(direction);
      if (period && *period > 0)
        place[direction] -= *period * std::floor((place[direction] - room[direction].low) / *period);
    }
    if (!room.Contains(place, 1e-9)) return std::nullopt;
    return place;
  }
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

/// Gaussian elimination with partial pivoting; false for a singular system.
bool SolveSquare(double (&matrix)[3][3], double (&right)[3], std::array<double, 3>& solution) {
  double scale = 0;
  for (const auto& row : matrix) {
    for (const double value : row) scale = std::max(scale, std::abs(value));
  }
  if (scale == 0) return false;
  for (int column = 0; column < 3; ++column) {
    int pivot = column;
    for (int row = column + 1; row < 3; ++row) {
      if (std::abs(matrix[row][column]) > std::abs(matrix[pivot][column])) pivot = row;
    }
    if (std::abs(matrix[pivot][column]) <= 1e-13 * scale) return false;
    std::swap(matrix[pivot], matrix[column]);
    std::swap(right[pivot], right[column]);
    for (int row = column + 1; row < 3; ++row) {
      const double factor = matrix[row][column] / matrix[column][column];
      for (int k = column; k < 3; ++k) matrix[row][k] -= factor * matrix[column][k];
      right[row] -= factor * right[column];
    }
  }
  for (int row = 2; row >= 0; --row) {
    double sum = right[row];
    for (int k = row + 1; k < 3; ++k) sum -= matrix[row][k] * solution[k];
    solution[row] = sum / matrix[row][row];
  }
  return true;
}

/// The Newton step that closes a difference of three unknowns, its Jacobian taken by central differences, or by
/// one-sided ones where a side leaves the surfaces: none where neither side is defined or the Jacobian is singular.
template <typename Difference>
std::optional<std::array<double, 3>> NewtonStep(const Difference& difference, const std::array<double, 3>& at,
                                                const VekMathVector& value) {
  double jacobian[3][3];
  for (int unknown = 0; unknown < 3; ++unknown) {
    const double h = 1e-7 * (1 + std::abs(at[unknown]));
    std::array<double, 3> low = at, high = at;
    low[unknown] -= h;
    high[unknown] += h;
    const std::optional<VekMathVector> below = difference(low), above = difference(high);
    if (!below && !above) return std::nullopt;
    const double span = below && above ? 2 * h : h;
    const VekMathVector slope = (above.value_or(value) - below.value_or(value)) / span;
    for (int row = 0; row < 3; ++row) jacobian[row][unknown] = slope[row];
  }
  double right[3] = {-value[0], -value[1], -value[2]};
  std::array<double, 3> delta{};
  if (!SolveSquare(jacobian, right, delta)) return std::nullopt;
  return delta;
}

/// Newton's method on three unknowns from `at`, each step halved until the difference shrinks: the unknowns where it
/// closes to a tenth of the resolution, or nothing.
template <typename Difference>
std::optional<std::array<double, 3>> Converge(const Difference& difference, std::array<double, 3> at,
                                              double resolution) {
  std::optional<VekMathVector> value = difference(at);
  if (!value) return std::nullopt;
  double gap = value->Norm();
  for (int iteration = 0; iteration < 80 && gap > 1e-9 * resolution; ++iteration) {
    const std::optional<std::array<double, 3>> step = NewtonStep(difference, at, *value);
    if (!step) break;
    std::array<double, 3> delta = *step;
    bool improved = false;
    for (int halving = 0; halving < 30 && !improved; ++halving) {
      const std::array<double, 3> trial{at[0] + delta[0], at[1] + delta[1], at[2] + delta[2]};
      const std::optional<VekMathVector> trial_value = difference(trial);
      if (trial_value && trial_value->Norm() < gap)
        at = trial, value = trial_value, gap = value->Norm(), improved = true;
      for (double& component : delta) component /= 2;
    }
    if (!improved) break;
  }
  if (gap > resolution / 10) return std::nullopt;
  return at;
}

/// Solves, for a point of the arriving section, where its path reaches the leaving tube.
class SeamSolver {
 public:
  SeamSolver(const Tube& before, const Tube& after, const Mitre& mitre, double resolution)
      : before_(before), after_(after), mitre_(mitre), resolution_(resolution) {}

  /// Where both sections slide to the plane that halves the corner, as a first guess.
  SeamPoint Guess(int stretch, double fraction) const {
    const Side& before = before_.GetSide(stretch);
    const Side& after = after_.GetSide(stretch);
    const auto first =
        SlideToMitre(before.GetSurface(), before.GetStart(fraction), before.GetSlide(fraction), mitre_, resolution_);
    const auto second =
        SlideToMitre(after.GetSurface(), after.GetStart(fraction), after.GetSlide(fraction), mitre_, resolution_);
    return {first.value_or(0), stretch + fraction, second.value_or(0), {}};
  }

  /// Newton's method on the three unknowns from `guess`, on one face of the leaving tube at a time: where the search
  /// is held at an edge of that face, it goes on on the face beyond, so that it never stalls on a crease.
  std::optional<SeamPoint> Solve(int stretch, double fraction, const SeamPoint& guess) const {
    const int count = after_.Count();
    const auto [owner, place] = after_.Locate(guess.g_after);
    const double base = guess.g_after - place;  // Keeps g continuous across the faces it visits.
    int face = owner;
    double offset = base;
    std::array<double, 3> at{guess.step_before, place, guess.step_after};
    for (int visit = 0; visit < 3; ++visit) {
      const std::optional<std::pair<std::array<double, 3>, double>> solved = SolveOn(stretch, fraction, face, at);
      if (!solved) return std::nullopt;
      const auto& [found, gap] = *solved;
      if (gap <= resolution_ / 10) {
        const std::optional<VekMathPoint> point = before_.PointAt(stretch, fraction, found[0]);
        if (!point) return std::nullopt;
        return SeamPoint{found[0], offset + found[1], found[2], *point};
      }
      // Held at an edge of the face: on to the face beyond it, from that edge.
      if (found[1] > 0 && found[1] < 1) return std::nullopt;
      const bool ahead = found[1] >= 1;
      face = (face + (ahead ? 1 : count - 1)) % count;
      offset += ahead ? 1 : -1;
      at = {found[0], ahead ? 0.0 : 1.0, found[2]};
    }
    return std::nullopt;
  }

  /// Where the point at g of the leaving section meets the arriving tube, from `guess`: the leaving section's g is
  /// held, and the arriving point may move along its section across the faces of that tube.
  std::optional<SeamPoint> SolveAt(double g, const SeamPoint& guess) const {
    const auto difference = [&](const std::array<double, 3>& at) -> std::optional<VekMathVector> {
      const std::optional<VekMathPoint> first = before_.PointAt(at[0], at[1]);
      const std::optional<VekMathPoint> second = after_.PointAt(g, at[2]);
      if (!first || !second) return std::nullopt;
      return *first - *second;
    };
    const std::optional<std::array<double, 3>> found =
        Converge(difference, {guess.t_before, guess.step_before, guess.step_after}, resolution_);
    if (!found || std::abs((*found)[0] - guess.t_before) > 0.25) return std::nullopt;
    const std::optional<VekMathPoint> point = before_.PointAt((*found)[0], (*found)[1]);
    if (!point) return std::nullopt;
    return SeamPoint{(*found)[1], g, (*found)[2], *point, (*found)[0]};
  }

 private:
  /// From the leaving point at a fraction of a face to the arriving one.
  std::optional<VekMathVector> DifferenceOn(int stretch, double fraction, int face,
                                            const std::array<double, 3>& at) const {
    const std::optional<VekMathPoint> first = before_.PointAt(stretch, fraction, at[0]);
    const std::optional<VekMathPoint> second = after_.PointAt(face, at[1], at[2]);
    if (!first || !second) return std::nullopt;
    return *first - *second;
  }

  /// Newton's method on one face, each step halved until the points come nearer and held to the face's edges: the
  /// point found and its gap, which stays open where the root lies beyond an edge. A point that the resolution
  /// separates from an edge meets the face there.
  std::optional<std::pair<std::array<double, 3>, double>> SolveOn(int stretch, double fraction, int face,
                                                                  std::array<double, 3> at) const {
    std::optional<VekMathVector> difference = DifferenceOn(stretch, fraction, face, at);
    if (!difference) return std::nullopt;
    double gap = difference->Norm();
    // Where the tubes touch, the two curves along which they cross meet, and the gap only grows with the square of
    // the distance to the root: it must become very small to give the point itself to the resolution.
    for (int iteration = 0; iteration < 80 && gap > 1e-9 * resolution_; ++iteration) {
      std::optional<std::array<double, 3>> step =
          NewtonStep([&](const std::array<double, 3>& point) { return DifferenceOn(stretch, fraction, face, point); },
                     at, *difference);
      if (!step) return std::nullopt;
      std::array<double, 3> delta = *step;
      bool improved = false;
      for (int halving = 0; halving < 30 && !improved; ++halving) {
        const std::array<double, 3> trial{at[0] + delta[0], std::clamp(at[1] + delta[1], 0.0, 1.0), at[2] + delta[2]};
        const std::optional<VekMathVector> trial_difference = DifferenceOn(stretch, fraction, face, trial);
        if (trial_difference && trial_difference->Norm() < gap) {
          at = trial, difference = trial_difference, gap = trial_difference->Norm(), improved = true;
        }
        for (double& component : delta) component /= 2;
      }
      if (!improved) break;
    }
    return std::pair{at, gap};
  }

  const Tube& before_;
  const Tube& after_;
  const Mitre& mitre_;
  double resolution_;
};

/// The crossing of two tubes, followed from the start rail of the arriving section once round, by whichever of the
/// two sections' parameters moves faster along it: the crossing may turn back along either section, as where the
/// path of a point of the arriving section only grazes the leaving tube, but never along both at once. Each rail of
/// either tube is passed once, forwards, at a node solved for it; between nodes, and never across a rail, the
/// crossing is a cubic through the four nodes about a point, on the length tau that the nodes mark off in the plane of
/// the two sections' parameters.
class Crossing {
 public:
  static constexpr int kSamples = 64;  ///< Steps per stretch of a section.
  /// Where a face of one tube cuts a face of the other along one of its rulings, as a cylinder about the leaving
  /// direction cuts a flat face, the crossing keeps its g: followed along the arriving section alone, it may only
  /// stand still within this.
  static constexpr double kStill = 1e-6;

  Crossing(const Tube& before, const SeamSolver& solver, double resolution)
      : before_(before), solver_(solver), resolution_(resolution) {}

  /// False where a point finds no meeting, where the crossing slips from one node to the next, passes a rail
  /// backwards or more than once, or does not come back to where it started once round both tubes. Unless it `turns`,
  /// the crossing is followed along the arriving section alone and must run forwards along the leaving one too.
  bool Follow(bool turns) {
    const int count = before_.Count();
    nodes_.clear();
    arriving_rails_.assign(count + 1, -1);
    leaving_rails_.assign(count, -1);
    std::optional<SeamPoint> start = solver_.Solve(0, 0.0, solver_.Guess(0, 0.0));
    if (!start) return false;
    start->t_before = 0;
    const double first_g = start->g_after;
    Push(*start, true);
    arriving_rails_[0] = 0;
    if (const std::optional<int> rail = RailAt(first_g, count)) leaving_rails_[*rail] = 0;
    const double h = 1.0 / kSamples;
    for (int step = 0; step < 16 * kSamples * count; ++step) {
      const SeamPoint b = nodes_.back().point;
      // The parameter that moves faster drives the step; the others follow the last step in proportion.
      bool by_t = true;
      double direction = 1;
      SeamPoint guess = b;
      if (nodes_.size() >= 2) {
        // From a node far enough back that the direction is not lost in a node solved on a rail close by.
        std::size_t back = nodes_.size() - 2;
        while (back > 0 && nodes_.back().tau - nodes_[back].tau < h / 4) --back;
        const SeamPoint& a = nodes_[back].point;
        const double dt = b.t_before - a.t_before, dg = b.g_after - a.g_after;
        by_t = !turns || std::abs(dt) >= std::abs(dg);
        direction = (by_t ? dt : dg) >= 0 ? 1 : -1;
        const double ratio = h / std::max(std::abs(dt), std::abs(dg));
        guess.step_before += ratio * (b.step_before - a.step_before);
        guess.g_after += ratio * dg;
        guess.step_after += ratio * (b.step_after - a.step_after);
        guess.t_before += ratio * dt;
      }
      if (by_t)
        guess.t_before = b.t_before + direction * h;
      else
        guess.g_after = b.g_after + direction * h;
      bool last = by_t && guess.t_before >= count;
      if (last) guess.t_before = count;
      std::optional<SeamPoint> point = by_t ? SolveAtT(guess.t_before, guess) : solver_.SolveAt(guess.g_after, guess);
      if (!point && by_t) point = SolveAtT(guess.t_before, b);
      if (!point && by_t) {
        const int stretch = std::clamp(static_cast<int>(std::floor(guess.t_before)), 0, count - 1);
        point = SolveAtT(guess.t_before, solver_.Guess(stretch, guess.t_before - stretch));
      }
      if (!point) return false;
      point->g_after = b.g_after + std::remainder(point->g_after - b.g_after, count);
      if (!by_t && point->t_before >= count) {
        point = SolveAtT(count, *point);
        if (!point) return false;
        point->g_after = b.g_after + std::remainder(point->g_after - b.g_after, count);
        last = true;
      }
      if (std::abs(point->t_before - b.t_before) > 4 * h || std::abs(point->g_after - b.g_after) > 4 * h) return false;
      if (!turns && point->g_after < b.g_after - kStill) return false;
      if (!PassRails(b, *point, first_g, count)) return false;
      if (last) {
        Push(*point, true);
        break;
      }
      Push(*point, false);
    }
    const SeamPoint& end = nodes_.back().point;
    if (end.t_before != count || std::abs(end.g_after - first_g - count) > 1e-3 ||
        end.point.DistanceTo(nodes_.front().point.point) > resolution_ / 10)
      return false;
    arriving_rails_[count] = static_cast<int>(nodes_.size()) - 1;
    return std::ranges::none_of(arriving_rails_, [](int node) { return node < 0; }) &&
           std::ranges::none_of(leaving_rails_, [](int node) { return node < 0; });
  }

  double Length() const { return nodes_.back().tau; }
  /// The node at which the crossing passes rail `k` of the arriving tube (k from 0 to the count of stretches, the
  /// last being the first once round), or of the leaving one.
  const SeamPoint& ArrivingRail(int k) const { return nodes_[arriving_rails_[k]].point; }
  double ArrivingRailTau(int k) const { return nodes_[arriving_rails_[k]].tau; }
  const SeamPoint& LeavingRail(int k) const { return nodes_[leaving_rails_[k]].point; }
  double LeavingRailTau(int k) const { return nodes_[leaving_rails_[k]].tau; }

  /// At tau from 0 to the length, its point on the arriving face of `stretch` (by default the one that tau lies on).
  std::optional<SeamPoint> At(double tau, std::optional<int> stretch = std::nullopt) const {
    const std::size_t size = nodes_.size();
    const auto above = std::ranges::upper_bound(nodes_, tau, {}, &Node::tau);
    const std::size_t low = std::clamp<std::size_t>(above - nodes_.begin(), 1, size - 1) - 1;
    // The run of nodes between the rails about this one.
    std::size_t from = low, to = low + 1;
    while (from > 0 && !nodes_[from].is_rail) --from;
    while (to + 1 < size && !nodes_[to].is_rail) ++to;
    const std::size_t first = to - from >= 3 ? std::clamp(low == 0 ? 0 : low - 1, from, to - 3) : from;
    const std::size_t last = to - from >= 3 ? first + 3 : to;
    SeamPoint point;
    for (std::size_t i = first; i <= last; ++i) {
      double weight = 1;
      for (std::size_t j = first; j <= last; ++j) {
        if (j != i) weight *= (tau - nodes_[j].tau) / (nodes_[i].tau - nodes_[j].tau);
      }
      const SeamPoint& node = nodes_[i].point;
      point.step_before += weight * node.step_before;
      point.g_after += weight * node.g_after;
      point.step_after += weight * node.step_after;
      point.t_before += weight * node.t_before;
    }
    const int count = before_.Count();
    const int on = stretch.value_or(std::clamp(static_cast<int>(std::floor(point.t_before)), 0, count - 1));
    const std::optional<VekMathPoint> on_before =
        before_.PointAt(on, std::clamp(point.t_before - on, 0.0, 1.0), point.step_before);
    if (!on_before) return std::nullopt;
    point.point = *on_before;
    return point;
  }

 private:
  struct Node {
    double tau;
    SeamPoint point;
    bool is_rail;  ///< A node on a rail of either tube, across which the crossing may kink.
  };

  std::optional<SeamPoint> SolveAtT(double t, const SeamPoint& guess) const {
    const int count = before_.Count();
    const int stretch = std::clamp(static_cast<int>(std::floor(t)), 0, count - 1);
    std::optional<SeamPoint> point = solver_.Solve(stretch, t - stretch, guess);
    if (point) point->t_before = t;
    return point;
  }

  /// The rail of the leaving tube at g, where g lies on one.
  static std::optional<int> RailAt(double g, int count) {
    const double nearest = std::round(g);
    if (std::abs(g - nearest) > 1e-9 * count) return std::nullopt;
    return static_cast<int>(nearest - count * std::floor(nearest / count));
  }

  void Push(const SeamPoint& point, bool is_rail) {
    if (!nodes_.empty()) {
      Node& previous = nodes_.back();
      const double step = std::hypot(point.t_before - previous.point.t_before, point.g_after - previous.point.g_after);
      if (step <= 1e-12) {
        previous.is_rail = previous.is_rail || is_rail;
        return;
      }
      nodes_.push_back({previous.tau + step, point, is_rail});
      return;
    }
    nodes_.push_back({0, point, is_rail});
  }

  /// Puts a node on each rail that the crossing passes from `b` to `e`, in their order; false where one is passed
  /// backwards, or a second time.
  bool PassRails(const SeamPoint& b, const SeamPoint& e, double first_g, int count) {
    struct Pass {
      double share;
      bool arriving;
      int rail;
      double level;
    };
    std::vector<Pass> passes;
    for (int k = 1; k < count; ++k) {
      if ((b.t_before < k) == (e.t_before < k)) continue;
      if (e.t_before < k || arriving_rails_[k] >= 0) return false;
      passes.push_back({(k - b.t_before) / (e.t_before - b.t_before), true, k, static_cast<double>(k)});
    }
    const double low = std::min(b.g_after, e.g_after), high = std::max(b.g_after, e.g_after);
    for (double level = std::floor(low); level <= std::ceil(high); ++level) {
      if ((b.g_after < level) == (e.g_after < level)) continue;
      // The rail that the crossing started on is passed again only at its end.
      if (std::abs(level - first_g - count) <= 1e-9 * count) continue;
      if (e.g_after < level) return false;
      const int rail = static_cast<int>(level - count * std::floor(level / count));
      if (leaving_rails_[rail] >= 0) return false;
      passes.push_back({(level - b.g_after) / (e.g_after - b.g_after), false, rail, level});
    }
    std::ranges::sort(passes, {}, &Pass::share);
    for (const Pass& pass : passes) {
      SeamPoint guess = b;
      guess.step_before += pass.share * (e.step_before - b.step_before);
      guess.g_after += pass.share * (e.g_after - b.g_after);
      guess.step_after += pass.share * (e.step_after - b.step_after);
      guess.t_before += pass.share * (e.t_before - b.t_before);
      std::optional<SeamPoint> point;
      if (pass.arriving) {
        guess.t_before = pass.level;
        point = solver_.Solve(pass.rail, 0.0, guess);
        if (point) point->t_before = pass.level;
      } else {
        point = solver_.SolveAt(pass.level, guess);
      }
      if (!point) return false;
      point->g_after = b.g_after + std::remainder(point->g_after - b.g_after, count);
      if (!pass.arriving) point->g_after = pass.level;
      Push(*point, true);
      (pass.arriving ? arriving_rails_[pass.rail] : leaving_rails_[pass.rail]) = static_cast<int>(nodes_.size()) - 1;
    }
    return true;
  }

  const Tube& before_;
  const SeamSolver& solver_;
  double resolution_;
  std::vector<Node> nodes_;
  std::vector<int> arriving_rails_;  ///< By rail: its node.
  std::vector<int> leaving_rails_;
};

/// The parameter of a rail of a side where it passes through a point, from its parameter near there.
std::optional<double> RailParameterAt(const Side& side, int rail, const VekMathPoint& point, double near,
                                      double resolution) {
  const VekSurface& surface = side.GetSurface();
  const VekSurLimits room = surface.GetMaxLimits();
  double t = near;
  for (int iteration = 0; iteration < 40; ++iteration) {
    const VekSurParam place = side.RailAt(rail, t), slide = side.RailVelocity(rail, t);
    if (!room.Contains(place, 1e-9)) return std::nullopt;
    const VekSurEvalResult jet = surface.Eval(room.Clamp(place), 1);
    const VekMathVector velocity = jet.du * slide.u + jet.dv * slide.v;
    const VekMathVector offset = jet.point - point;
    if (offset.Norm() <= 1e-5 * resolution || velocity.Dot(velocity) == 0) break;
    t -= offset.Dot(velocity) / velocity.Dot(velocity);
  }
  const VekSurParam place = side.RailAt(rail, t);
  if (!room.Contains(place, 1e-9) || surface.EvalPoint(room.Clamp(place)).DistanceTo(point) > resolution / 10)
    return std::nullopt;
  return t;
}

/// The rail of a side, trimmed at its parameter `at` on the corner's end; nothing where that turns it round.
std::optional<VekPCurveSpan> TrimRail(const Side& side, int rail, double at) {
  const VekPCurveSpan& border = side.GetPatch().borders[Patch::kStartRail + rail];
  const double start = side.IsAtEnd() ? border.start : at;
  const double end = side.IsAtEnd() ? at : border.end;
  if ((end - start) * border.orientation <= 0) return std::nullopt;
  VekSurface& surface = *side.GetPatch().surface;
  const VekCrvLimits limits = VekCrvLimits::Between(start, end);
  if (const VekPConic* conic = side.GetConic(rail)) {
    if (const std::optional<double> period = conic->GetPeriod(); period && limits.Span() >= *period)
      return std::nullopt;
    return VekPCurveSpan{VekPConic::Create(surface, conic->GetShape(), limits), start, end, border.orientation};
  }
  const RailLine& line = *side.GetRail(rail);
  VekPLine* trimmed = surface.GetFactory().CreatePLine(surface, line.origin, line.velocity, limits);
  return VekPCurveSpan{trimmed, start, end, border.orientation};
}

/// A straight rail of a side that a cut ends at its parameter `at` past its far end, onto the surface run on there.
/// It runs backwards until the corner that trims that end cuts it; nothing for a curved rail or one shrunk to a point.
std::optional<VekPCurveSpan> RunRailOn(const Side& side, int rail, double at) {
  const VekPCurveSpan& border = side.GetPatch().borders[Patch::kStartRail + rail];
  const double start = side.IsAtEnd() ? border.start : at;
  const double end = side.IsAtEnd() ? at : border.end;
  if (end == start || side.GetConic(rail)) return std::nullopt;
  VekSurface& surface = *side.GetPatch().surface;
  const RailLine& line = *side.GetRail(rail);
  VekPLine* run_on =
      surface.GetFactory().CreatePLine(surface, line.origin, line.velocity, VekCrvLimits::Between(start, end));
  return VekPCurveSpan{run_on, start, end, border.orientation};
}

}  // namespace

bool IsCorner(const Corner& corner, const VekTolerance& tolerance) {
  return corner.arriving.Cross(corner.leaving).Norm() > std::sin(tolerance.AngularResolution()) ||
         corner.arriving.Dot(corner.leaving) < 0;
}

bool TrimAtCorner(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                  std::array<bool, 2> may_reach_past, std::array<bool, 2>* reached_past) {
  std::array<bool, 2> reached{};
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
      std::array<bool, 2> past{};
      first = TrimSide(*before, meeting, 0, may_reach_past[0], past[0]);
      second = first ? TrimSide(*after, meeting, 1, may_reach_past[1], past[1]) : std::nullopt;
      if (second) reached = {reached[0] || past[0], reached[1] || past[1]};
      if (second) break;
    }
    if (!second) return false;
    trims.emplace_back(std::move(*first), std::move(*second));
  }
  for (std::size_t k = 0; k < arriving.size(); ++k) {
    Apply(*arriving[k], true, trims[k].first);
    Apply(*leaving[k], false, trims[k].second);
  }
  if (reached_past) *reached_past = reached;
  return true;
}

}  // namespace vek::freeform

namespace vek::freeform {
namespace {

bool AreComplementary(const CornerSeam::Split& a, const CornerSeam::Split& b) {
  return (a.arriving < 0 && b.leaving < 0) || (a.leaving < 0 && b.arriving < 0);
}

void Merge(CornerSeam::Split& into, const CornerSeam::Split& other) {
  into.arriving = std::max(into.arriving, other.arriving);
  into.leaving = std::max(into.leaving, other.leaving);
}

/// The crossing of the tubes, followed once round both. Unless it `turns`, each point of the arriving section meets
/// the leaving tube once and in order.
std::optional<CornerSeam> FollowedSeam(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                                       bool turns) {
  const double resolution = arriving.front()->surface->GetFactory().GetResolution();
  const Mitre mitre{corner.point, (corner.arriving + corner.leaving).Normalized()};
  const std::optional<Tube> before = Tube::Of(arriving, true, resolution);
  const std::optional<Tube> after = Tube::Of(leaving, false, resolution);
  if (!before || !after) return std::nullopt;
  const int count = before->Count();
  for (int stretch = 0; stretch < count; ++stretch) {
    for (const Tube* tube : {&*before, &*after}) {
      if (!tube->GetSide(stretch).GetRail(0) || !tube->GetSide(stretch).GetRail(1)) return std::nullopt;
    }
  }
  const SeamSolver solver(*before, *after, mitre, resolution);
  Crossing crossing(*before, solver, resolution);
  if (!crossing.Follow(turns)) return std::nullopt;
  const double length = crossing.Length();

  // Where each rail ends on the crossing, by tau along it.
  std::vector<std::pair<double, CornerSeam::Split>> places;
  for (int stretch = 0; stretch < count; ++stretch)
    places.push_back({crossing.ArrivingRailTau(stretch), {stretch, -1, crossing.ArrivingRail(stretch).point}});
  std::vector<double> reached(count);
  std::vector<SeamPoint> on_rails(count);
  for (int stretch = 0; stretch < count; ++stretch) {
    reached[stretch] = crossing.LeavingRailTau(stretch);
    on_rails[stretch] = crossing.LeavingRail(stretch);
    places.push_back({reached[stretch], {-1, stretch, on_rails[stretch].point}});
  }
  std::ranges::stable_sort(places, {}, &std::pair<double, CornerSeam::Split>::first);
  std::vector<std::pair<double, CornerSeam::Split>> splits;
  for (const auto& place : places) {
    if (!splits.empty() && AreComplementary(splits.back().second, place.second) &&
        splits.back().second.point.DistanceTo(place.second.point) <= resolution) {
      Merge(splits.back().second, place.second);
    } else {
      splits.push_back(place);
    }
  }
  if (splits.size() > 1 && AreComplementary(splits.back().second, splits.front().second) &&
      splits.back().second.point.DistanceTo(splits.front().second.point) <= resolution) {
    Merge(splits.front().second, splits.back().second);
    splits.pop_back();
  }

  CornerSeam seam;
  for (const auto& [tau, split] : splits) seam.splits.push_back(split);
  for (std::size_t index = 0; index < splits.size(); ++index) {
    const double start = splits[index].first;
    const double end = index + 1 < splits.size() ? splits[index + 1].first : length;
    if (end - start <= 1e-12) return std::nullopt;
    const std::optional<SeamPoint> at_middle = crossing.At((start + end) / 2);
    if (!at_middle) return std::nullopt;
    const int stretch = std::clamp(static_cast<int>(std::floor(at_middle->t_before)), 0, count - 1);
    const auto [owner, fraction] = after->Locate(at_middle->g_after);
    const double base = at_middle->g_after - fraction;
    const Side& on_before = before->GetSide(stretch);
    const Side& on_after = after->GetSide(owner);
    const std::optional<VekPCurveSpan> first = FitBorder(
        *arriving[stretch]->surface,
        [&](double tau) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = crossing.At(tau, stretch);
          if (!point) return std::nullopt;
          return on_before.At(std::clamp(point->t_before - stretch, 0.0, 1.0), point->step_before);
        },
        start, end);
    const std::optional<VekPCurveSpan> second = FitBorder(
        *leaving[owner]->surface,
        [&](double tau) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = crossing.At(tau, stretch);
          if (!point) return std::nullopt;
          return on_after.At(std::clamp(point->g_after - base, 0.0, 1.0), point->step_after);
        },
        start, end);
    const std::optional<SeamPoint> at_start = crossing.At(start, stretch);
    if (!first || !second || !at_start) return std::nullopt;
    seam.pieces.push_back({{static_cast<int>(index), static_cast<int>((index + 1) % splits.size())},
                           stretch,
                           owner,
                           std::clamp(at_start->g_after - base, 0.0, 1.0),
                           *first,
                           *second});
  }

  // The patches' own borders, which bound their surfaces.
  std::vector<TrimmedSide> trimmed_before(count), trimmed_after(count);
  for (int stretch = 0; stretch < count; ++stretch) {
    const int next = (stretch + 1) % count;
    const Side& side = before->GetSide(stretch);
    const std::optional<VekPCurveSpan> section = FitBorder(
        *arriving[stretch]->surface,
        [&](double tau) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = crossing.At(tau, stretch);
          if (!point) return std::nullopt;
          return side.At(std::clamp(point->t_before - stretch, 0.0, 1.0), point->step_before);
        },
        crossing.ArrivingRailTau(stretch), crossing.ArrivingRailTau(stretch + 1));
    if (!section) return std::nullopt;
    trimmed_before[stretch].section = *section;
    for (const int rail : {0, 1}) {
      const VekPCurveSpan& border = arriving[stretch]->borders[Patch::kStartRail + rail];
      const SeamPoint& sample = crossing.ArrivingRail(stretch + rail);
      const std::optional<double> t =
          RailParameterAt(side, rail, crossing.ArrivingRail(rail == 0 ? stretch : next).point,
                          border.end + sample.step_before, resolution);
      if (!t) return std::nullopt;
      trimmed_before[stretch].rails[rail] = TrimRail(side, rail, *t);
      if (!trimmed_before[stretch].rails[rail]) return std::nullopt;
    }

    const Side& other = after->GetSide(stretch);
    const double start = reached[stretch];
    double end = reached[next];
    if (end <= start) end += length;
    const std::optional<SeamPoint> first = crossing.At(start);
    if (!first) return std::nullopt;
    const double base = stretch + count * std::round((first->g_after - stretch) / count);
    const auto on_crossing = [&](double tau) -> std::optional<SeamPoint> {
      const bool wraps = tau >= length;
      std::optional<SeamPoint> point = crossing.At(wraps ? tau - length : tau);
      if (point && wraps) point->g_after += count;
      return point;
    };
    const std::optional<VekPCurveSpan> other_section = FitBorder(
        *leaving[stretch]->surface,
        [&](double tau) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = on_crossing(tau);
          if (!point) return std::nullopt;
          return other.At(std::clamp(point->g_after - base, 0.0, 1.0), point->step_after);
        },
        start, end);
    if (!other_section) return std::nullopt;
    trimmed_after[stretch].section = *other_section;
    for (const int rail : {0, 1}) {
      const VekPCurveSpan& border = leaving[stretch]->borders[Patch::kStartRail + rail];
      const SeamPoint& point = on_rails[rail == 0 ? stretch : next];
      const std::optional<double> t =
          RailParameterAt(other, rail, point.point, border.start + point.step_after, resolution);
      if (!t) return std::nullopt;
      trimmed_after[stretch].rails[rail] = TrimRail(other, rail, *t);
      if (!trimmed_after[stretch].rails[rail]) return std::nullopt;
    }
  }
  for (int stretch = 0; stretch < count; ++stretch) {
    Apply(*arriving[stretch], true, trimmed_before[stretch]);
    Apply(*leaving[stretch], false, trimmed_after[stretch]);
  }
  return seam;
}

/// Where a rail of one tube ends on a face of the other: on face `a` of the arriving tube at `fa` along its section and
/// on face `b` of the leaving one at `fb`, each section slid by its step. A fraction may lie beyond 0 or 1, where a
/// face runs on past its edge to close the notch that the rails of a sharp profile leave where their paths are skew.
struct RailEnd {
  enum Kind { kArriving, kLeaving, kBoth };

  Kind kind;
  int vertex;  ///< The vertex of the profile whose rail ends or starts here, as `RailOf` reads it.
  int a;
  int b;
  double fa;
  double fb;
  double step_before;
  double step_after;
  VekMathPoint point;
  /// Where two rails that end apart by less than the resolution share one vertex at `point`: each rail's own end, to
  /// which the faces about it are trimmed.
  bool merged = false;
  VekMathPoint on_before;
  VekMathPoint on_after;

  /// The end on the arriving side or on the leaving one.
  const VekMathPoint& On(bool arriving) const {
    if (!merged) return point;
    return arriving ? on_before : on_after;
  }
};

/// How far a face may run on past its edge, as a share of its section.
constexpr double kFurthestReach = 0.5;
constexpr double kOnFace = 1e-9;

/// The stretch whose rail a vertex of the profile is, and that rail's fraction along the stretch's section: the start
/// rail of stretch `vertex`, or, past the last stretch of an open profile, that stretch's end rail.
std::pair<int, double> RailOf(const Tube& tube, int vertex) {
  if (vertex < tube.Count()) return {vertex, 0.0};
  return {tube.Count() - 1, 1.0};
}

/// Where the rail of vertex `k` of one tube meets face `face` of the other: `arriving` tells whose rail it is.
std::optional<RailEnd> RailMeets(const Tube& before, const Tube& after, const Mitre& mitre, int k, int face,
                                 bool arriving, double resolution) {
  const Tube& own_tube = arriving ? before : after;
  const std::pair<int, double> rail = RailOf(own_tube, k);
  const int stretch = rail.first;
  const double fraction = rail.second;
  const Side& own = own_tube.GetSide(stretch);
  const Side& other = (arriving ? after : before).GetSide(face);
  const double near = face == k ? 0 : 1;
  const double own_step =
      SlideToMitre(own.GetSurface(), own.GetStart(fraction), own.GetSlide(fraction), mitre, resolution).value_or(0);
  const double other_step =
      SlideToMitre(other.GetSurface(), other.GetStart(near), other.GetSlide(near), mitre, resolution).value_or(0);
  // The unknowns: the rail's step, the fraction along the other face and that face's step.
  const auto difference = [&](const std::array<double, 3>& at) -> std::optional<VekMathVector> {
    const std::optional<VekMathPoint> first = own_tube.PointAt(stretch, fraction, at[0]);
    const std::optional<VekMathPoint> second = (arriving ? after : before).PointAt(face, at[1], at[2]);
    if (!first || !second) return std::nullopt;
    return *first - *second;
  };
  const std::optional<std::array<double, 3>> at = Converge(difference, {own_step, near, other_step}, resolution);
  if (!at || (*at)[1] < -kFurthestReach || (*at)[1] > 1 + kFurthestReach) return std::nullopt;
  const VekMathPoint point = *own_tube.PointAt(stretch, fraction, (*at)[0]);
  if (arriving)
    return RailEnd{RailEnd::kArriving, k, stretch, face, fraction, (*at)[1], (*at)[0], (*at)[2], point, false, {}, {}};
  return RailEnd{RailEnd::kLeaving, k, face, stretch, (*at)[1], fraction, (*at)[2], (*at)[0], point, false, {}, {}};
}

/// The steps at which the rails of vertex `k` of the two tubes come closest, from steps near there, where they come
/// within the resolution: Gauss-Newton on the two steps, damped so that rails that run nearly side by side keep the
/// pair nearest the start.
std::optional<std::array<double, 2>> RailsClosest(const Tube& before, const Tube& after, int k, double step_before,
                                                  double step_after, double resolution) {
  const std::pair<int, double> own_rail = RailOf(before, k), other_rail = RailOf(after, k);
  const int own = own_rail.first, other = other_rail.first;
  const double fraction = own_rail.second, other_fraction = other_rail.second;
  const auto on = [&](int tube, double step) {
    return tube == 0 ? before.PointAt(own, fraction, step) : after.PointAt(other, other_fraction, step);
  };
  const auto on_before = [&](double step) { return on(0, step); };
  const auto on_after = [&](double step) { return on(1, step); };
  const std::array<double, 2> start{step_before, step_after};
  std::array<double, 2> at = start;
  for (int iteration = 0; iteration < 40; ++iteration) {
    const std::optional<VekMathPoint> a = on_before(at[0]), b = on_after(at[1]);
    if (!a || !b) return std::nullopt;
    std::array<VekMathVector, 2> slope;
    for (int unknown = 0; unknown < 2; ++unknown) {
      const double h = 1e-7 * (1 + std::abs(at[unknown]));
      const std::optional<VekMathPoint> low = on(unknown, at[unknown] - h), high = on(unknown, at[unknown] + h);
      if (!low || !high) return std::nullopt;
      slope[unknown] = (*high - *low) / (2 * h) * (unknown == 0 ? 1.0 : -1.0);
    }
    const VekMathVector gap = *a - *b;
    // (JᵀJ + μD) δ = -Jᵀr - μD(at - start), with D the diagonal of JᵀJ.
    double m00 = slope[0].Dot(slope[0]), m11 = slope[1].Dot(slope[1]), m01 = slope[0].Dot(slope[1]);
    if (m00 == 0 || m11 == 0) return std::nullopt;
    constexpr double kDamping = 1e-6;
    double r0 = -slope[0].Dot(gap) - kDamping * m00 * (at[0] - start[0]);
    double r1 = -slope[1].Dot(gap) - kDamping * m11 * (at[1] - start[1]);
    m00 *= 1 + kDamping, m11 *= 1 + kDamping;
    const double determinant = m00 * m11 - m01 * m01;
    if (determinant <= 0) return std::nullopt;
    const std::array<double, 2> delta{(r0 * m11 - r1 * m01) / determinant, (r1 * m00 - r0 * m01) / determinant};
    at[0] += delta[0], at[1] += delta[1];
    if (std::abs(delta[0]) * std::sqrt(m00) + std::abs(delta[1]) * std::sqrt(m11) <= 1e-6 * resolution) break;
  }
  const std::optional<VekMathPoint> a = on_before(at[0]), b = on_after(at[1]);
  if (!a || !b || a->DistanceTo(*b) > resolution) return std::nullopt;
  return at;
}

/// Where the rails of vertex `k` of the profile end and start on the other tubes, in the order of the crossing. Either
/// the arriving rail ends on the leaving face before the vertex and the leaving rail starts on the arriving face after
/// it, or the other way round: the piece between lies on the face of one side that precedes the vertex and on the face
/// of the other that follows it. Where the arriving rail passes outside the leaving tube, the leaving face before the
/// vertex runs on past its edge to meet it; where the leaving rail does, the arriving face before the vertex does.
std::optional<std::vector<RailEnd>> RailEndsAt(const Tube& before, const Tube& after, const Mitre& mitre, int k,
                                               double resolution) {
  const int count = before.Count();
  const int previous = (k + count - 1) % count;
  const std::optional<RailEnd> arriving_before = RailMeets(before, after, mitre, k, previous, true, resolution);
  const std::optional<RailEnd> arriving_after = RailMeets(before, after, mitre, k, k, true, resolution);
  const std::optional<RailEnd> leaving_before = RailMeets(before, after, mitre, k, previous, false, resolution);
  const std::optional<RailEnd> leaving_after = RailMeets(before, after, mitre, k, k, false, resolution);
  const auto on_face = [](const std::optional<RailEnd>& end, double fraction) {
    return end && fraction >= -kOnFace && fraction <= 1 + kOnFace;
  };
  std::vector<RailEnd> ends;
  if (on_face(arriving_before, arriving_before ? arriving_before->fb : 0) && leaving_after &&
      on_face(leaving_after, leaving_after->fa)) {
    ends = {*arriving_before, *leaving_after};
  } else if (on_face(arriving_after, arriving_after ? arriving_after->fb : 0) && leaving_before &&
             on_face(leaving_before, leaving_before->fa)) {
    ends = {*leaving_before, *arriving_after};
  } else {
    // A rail that enters the other tube through both faces about the vertex ends where it first reaches it, and the
    // other rail then starts on a face of this tube run on past its edge; a rail that misses the other tube meets a
    // face of it run on, from where the other rail leaves this tube for good.
    const bool first_before = on_face(arriving_before, arriving_before ? arriving_before->fb : 0);
    const bool first_after = on_face(arriving_after, arriving_after ? arriving_after->fb : 0);
    const bool last_before = on_face(leaving_before, leaving_before ? leaving_before->fa : 0);
    const bool last_after = on_face(leaving_after, leaving_after ? leaving_after->fa : 0);
    bool leaving_first = false;  // The ends' order: X when false, Y when true.
    if (first_before || first_after) {
      leaving_first = !first_before || (first_after && arriving_after->step_before < arriving_before->step_before);
    } else if (last_before || last_after) {
      leaving_first = !last_after || (last_before && leaving_before->step_after > leaving_after->step_after);
    } else {
      return std::nullopt;
    }
    if (leaving_first && (!leaving_before || !arriving_after)) return std::nullopt;
    if (!leaving_first && (!arriving_before || !leaving_after)) return std::nullopt;
    ends =
        leaving_first ? std::vector{*leaving_before, *arriving_after} : std::vector{*arriving_before, *leaving_after};
  }
  const double apart = ends[0].point.DistanceTo(ends[1].point);
  // Ends closer than the resolution are one vertex: a piece of the crossing between them would be shorter than what
  // the model tells apart. The rails are closest there, each ending at its own point of that pair.
  if (apart <= resolution) {
    const RailEnd& arriving = ends[0].kind == RailEnd::kArriving ? ends[0] : ends[1];
    const RailEnd& leaving = ends[0].kind == RailEnd::kArriving ? ends[1] : ends[0];
    if (const std::optional<std::array<double, 2>> steps =
            RailsClosest(before, after, k, arriving.step_before, leaving.step_after, resolution)) {
      RailEnd both = arriving;
      both.kind = RailEnd::kBoth;
      both.a = k, both.b = k, both.fa = 0, both.fb = 0;
      both.step_before = (*steps)[0];
      both.step_after = (*steps)[1];
      both.merged = true;
      both.on_before = *before.PointAt(RailOf(before, k).first, RailOf(before, k).second, both.step_before);
      both.on_after = *after.PointAt(RailOf(after, k).first, RailOf(after, k).second, both.step_after);
      both.point = both.on_before + (both.on_after - both.on_before) / 2;
      return std::vector{both};
    }
  }
  if (apart <= resolution / 10) {
    RailEnd both = ends[0];
    both.kind = RailEnd::kBoth;
    both.a = k, both.b = k, both.fa = 0, both.fb = 0;
    return std::vector{both};
  }
  return ends;
}

/// The fractions of a rail's end along faces `a` and `b`, which hold it.
std::array<double, 2> FractionsOn(const RailEnd& end, int a, int b) {
  const double fa = end.kind == RailEnd::kLeaving && end.a == a ? end.fa : (a == end.vertex ? 0.0 : 1.0);
  const double fb = end.kind == RailEnd::kArriving && end.b == b ? end.fb : (b == end.vertex ? 0.0 : 1.0);
  return {fa, fb};
}

/// Where the outer rails of an open profile, vertex 0 or the one past its last stretch, end on the other side, from
/// where each rail meets the other side's surface. Where the law changes across the corner the two rails are skew and
/// meet the other surface at two points: each stops there, and between them the crossing borders only the face that
/// reaches further, on which the other rail ends. That face's own rail comes first along the crossing at vertex 0,
/// and last at the far vertex.
std::optional<std::vector<RailEnd>> OuterRailEnds(const RailEnd& arriving, const RailEnd& leaving, int k,
                                                  double resolution) {
  if (arriving.point.DistanceTo(leaving.point) <= resolution / 10) {
    RailEnd both = arriving;
    both.kind = RailEnd::kBoth;
    both.fb = both.fa;
    return std::vector{both};
  }
  const bool first = k == 0;
  // The end that lies on the other face, and the other one on that side's surface run on past its edge: the crossing
  // must run forwards along both sections from one to the other.
  const auto on_face = [](double fraction) { return fraction >= -kOnFace && fraction <= 1 + kOnFace; };
  const auto beyond = [&](double fraction) { return first ? fraction < -kOnFace : fraction > 1 + kOnFace; };
  if (on_face(leaving.fa) && beyond(arriving.fb)) {  // The arriving face reaches further.
    return first ? std::vector{arriving, leaving} : std::vector{leaving, arriving};
  }
  if (on_face(arriving.fb) && beyond(leaving.fa)) {  // The leaving face does.
    return first ? std::vector{leaving, arriving} : std::vector{arriving, leaving};
  }
  return std::nullopt;
}

/// Follows the crossing of the two faces of the stretch of an outer vertex of an open profile from a rail end `from`
/// on those faces to where the vertex's rail on one side, `arriving` or not, meets the other side: each point from the
/// straight continuation of the two before it, so that the search keeps to the one curve along which the faces cross.
std::optional<RailEnd> FollowToRail(const Tube& before, const Tube& after, const RailEnd& from, int vertex,
                                    bool arriving, double resolution) {
  constexpr int kSteps = 32;
  const auto [stretch, target] = RailOf(before, vertex);
  const int face = stretch;
  const std::array<double, 2> fractions = FractionsOn(from, face, face);
  const double lead_from = fractions[arriving ? 0 : 1];
  // The unknowns: the arriving side's step, the fraction along the face that does not lead and the leaving side's.
  std::array<double, 3> guess{from.step_before, fractions[arriving ? 1 : 0], from.step_after};
  std::vector<std::array<double, 3>> followed;
  for (int index = 1; index <= kSteps; ++index) {
    const double lead = lead_from + (target - lead_from) * index / kSteps;
    const auto difference = [&](const std::array<double, 3>& at) -> std::optional<VekMathVector> {
      const double fa = arriving ? lead : at[1], fb = arriving ? at[1] : lead;
      const std::optional<VekMathPoint> first = before.PointAt(face, fa, at[0]);
      const std::optional<VekMathPoint> second = after.PointAt(face, fb, at[2]);
      if (!first || !second) return std::nullopt;
      return *first - *second;
    };
    if (followed.size() >= 2) {
      const auto& p = followed[followed.size() - 2];
      const auto& q = followed.back();
      for (int i = 0; i < 3; ++i) guess[i] = 2 * q[i] - p[i];
    } else if (!followed.empty()) {
      guess = followed.back();
    }
    std::optional<std::array<double, 3>> found = Converge(difference, guess, resolution);
    if (!found && !followed.empty()) found = Converge(difference, followed.back(), resolution);
    if (!found || (*found)[1] < -kFurthestReach || (*found)[1] > 1 + kFurthestReach) return std::nullopt;
    followed.push_back(*found);
  }
  const std::array<double, 3>& at = followed.back();
  if (arriving) {
    const std::optional<VekMathPoint> point = before.PointAt(face, target, at[0]);
    if (!point) return std::nullopt;
    return RailEnd{RailEnd::kArriving, vertex, face, face, target, at[1], at[0], at[2], *point, false, {}, {}};
  }
  const std::optional<VekMathPoint> point = after.PointAt(face, target, at[2]);
  if (!point) return std::nullopt;
  return RailEnd{RailEnd::kLeaving, vertex, face, face, at[1], target, at[0], at[2], *point, false, {}, {}};
}

/// The step by which the section of a stretch at `fraction` slides to pass through `point`, from `guess`: nothing
/// where it passes no nearer than a tenth of the resolution.
std::optional<double> StepOnto(const Tube& tube, int stretch, double fraction, const VekMathPoint& point, double guess,
                               double resolution) {
  double step = guess;
  for (int iteration = 0; iteration < 40; ++iteration) {
    const double h = 1e-7 * (1 + std::abs(step));
    const std::optional<VekMathPoint> here = tube.PointAt(stretch, fraction, step);
    const std::optional<VekMathPoint> low = tube.PointAt(stretch, fraction, step - h);
    const std::optional<VekMathPoint> high = tube.PointAt(stretch, fraction, step + h);
    if (!here || !low || !high) return std::nullopt;
    const VekMathVector velocity = (*high - *low) / (2 * h);
    if (velocity.Dot(velocity) == 0) return std::nullopt;
    const double delta = -(*here - point).Dot(velocity) / velocity.Dot(velocity);
    step += delta;
    if (std::abs(delta) * velocity.Norm() <= 1e-6 * resolution) break;
  }
  const std::optional<VekMathPoint> reached = tube.PointAt(stretch, fraction, step);
  if (!reached || reached->DistanceTo(point) > resolution / 10) return std::nullopt;
  return step;
}

/// A piece of the crossing between two rail ends, along which face `a` of the arriving tube crosses face `b` of the
/// leaving one: solved at samples, and between them from the nearest.
class CrossingPiece {
 public:
  static constexpr int kSamples = 32;

  CrossingPiece(const Tube& before, const Tube& after, const Mitre& mitre, int a, int b, const RailEnd& from,
                const RailEnd& to, double resolution)
      : before_(before), after_(after), a_(a), b_(b), resolution_(resolution) {
    const auto [fa0, fb0] = FractionsOn(from, a, b);
    const auto [fa1, fb1] = FractionsOn(to, a, b);
    // Led by the fraction that changes more, so that a piece along a ruling of one face is still a function.
    by_arriving_ = std::abs(fa1 - fa0) >= std::abs(fb1 - fb0);
    lead_ = by_arriving_ ? std::array{fa0, fa1} : std::array{fb0, fb1};
    const Side& first = before.GetSide(a);
    const Side& second = after.GetSide(b);
    std::array<double, 3> guess = by_arriving_ ? std::array{from.step_before, fb0, from.step_after}
                                               : std::array{fa0, from.step_before, from.step_after};
    if (from.a != a) {
      guess[by_arriving_ ? 0 : 1] =
          SlideToMitre(first.GetSurface(), first.GetStart(fa0), first.GetSlide(fa0), mitre, resolution).value_or(0);
    }
    if (from.b != b) {
      guess[2] =
          SlideToMitre(second.GetSurface(), second.GetStart(fb0), second.GetSlide(fb0), mitre, resolution).value_or(0);
    }
    if (from.merged || to.merged) {
      // Two rails that share a vertex may do so where the tubes touch, and there the faces cross along two curves: the
      // piece is followed from its middle out, and each end that two rails share is placed on them.
      valid_ = FollowFromMiddle(mitre, from, to, {fa0, fa1}, {fb0, fb1});
    }
    for (int index = 0; index <= kSamples && valid_ && !from.merged && !to.merged; ++index) {
      if (index >= 2) {
        const auto& p = samples_[index - 2];
        const auto& q = samples_[index - 1];
        for (int i = 0; i < 3; ++i) guess[i] = 2 * q[i] - p[i];
      } else if (index == 1) {
        guess = samples_[0];
      }
      std::optional<std::array<double, 3>> found = Solve(double(index) / kSamples, guess);
      if (!found && index >= 1) found = Solve(double(index) / kSamples, samples_[index - 1]);
      if (!found) valid_ = false;
      if (found) samples_.push_back(*found);
    }
    if (!valid_) return;
    // The piece must end where the rail does, and stay on the faces as they run on.
    valid_ = Point(1.0) && Point(1.0)->DistanceTo(to.On(true)) <= resolution / 10 && Point(0.0) &&
             Point(0.0)->DistanceTo(from.On(true)) <= resolution / 10;
    for (const auto& sample : samples_) {
      const double other = by_arriving_ ? sample[1] : sample[0];
      if (other < -kFurthestReach || other > 1 + kFurthestReach) valid_ = false;
    }
  }

  bool IsValid() const { return valid_; }

  /// On the arriving face and on the leaving one, at s from 0 to 1: between samples, a cubic through the four about s.
  std::optional<std::pair<VekSurParam, VekSurParam>> At(double s) const {
    const double position = s * kSamples;
    const int low = std::clamp(static_cast<int>(std::floor(position)), 0, kSamples - 1);
    const int first = std::clamp(low - 1, 0, kSamples - 3);
    std::array<double, 3> at{};
    for (int i = first; i < first + 4; ++i) {
      double weight = 1;
      for (int j = first; j < first + 4; ++j) {
        if (j != i) weight *= (position - j) / (i - j);
      }
      for (int k = 0; k < 3; ++k) at[k] += weight * samples_[i][k];
    }
    const auto [fa, sa, fb, sb] = Unpack(s, at);
    const std::optional<VekSurParam> on_arriving = before_.PlaceAt(a_, fa, sa), on_leaving = after_.PlaceAt(b_, fb, sb);
    if (!on_arriving || !on_leaving) return std::nullopt;
    return std::pair{*on_arriving, *on_leaving};
  }
  std::optional<VekMathPoint> Point(double s) const {
    const std::optional<std::pair<VekSurParam, VekSurParam>> at = At(s);
    if (!at) return std::nullopt;
    return before_.GetSide(a_).GetSurface().EvalPoint(at->first);
  }
  int GetArriving() const { return a_; }
  int GetLeaving() const { return b_; }

 private:
  /// The fraction and step of each face at s.
  std::array<double, 4> Unpack(double s, const std::array<double, 3>& at) const {
    const double lead = lead_[0] + s * (lead_[1] - lead_[0]);
    if (by_arriving_) return {lead, at[0], at[1], at[2]};
    return {at[0], at[1], lead, at[2]};
  }

  /// The samples from the middle of the piece out to both ends, each from the straight continuation of the two before
  /// it; an end that two rails share is placed on them rather than solved.
  bool FollowFromMiddle(const Mitre& mitre, const RailEnd& from, const RailEnd& to, std::array<double, 2> fa,
                        std::array<double, 2> fb) {
    std::vector<std::optional<std::array<double, 3>>> at(kSamples + 1);
    if (from.merged) {
      at.front() = OnMergedEnd(from, fa[0], fb[0]);
      if (!at.front()) return false;
    }
    if (to.merged) {
      at.back() = OnMergedEnd(to, fa[1], fb[1]);
      if (!at.back()) return false;
    }
    const int middle = kSamples / 2;
    const double fa_middle = (fa[0] + fa[1]) / 2, fb_middle = (fb[0] + fb[1]) / 2;
    const Side& first = before_.GetSide(a_);
    const Side& second = after_.GetSide(b_);
    const double sa =
        SlideToMitre(first.GetSurface(), first.GetStart(fa_middle), first.GetSlide(fa_middle), mitre, resolution_)
            .value_or((from.step_before + to.step_before) / 2);
    const double sb =
        SlideToMitre(second.GetSurface(), second.GetStart(fb_middle), second.GetSlide(fb_middle), mitre, resolution_)
            .value_or((from.step_after + to.step_after) / 2);
    at[middle] = Solve(0.5, by_arriving_ ? std::array{sa, fb_middle, sb} : std::array{fa_middle, sa, sb});
    if (!at[middle]) return false;
    for (const int direction : {1, -1}) {
      for (int index = middle + direction, done = 1; index >= 0 && index <= kSamples; index += direction, ++done) {
        if (at[index]) continue;  // An end placed on its rails.
        const std::array<double, 3>& q = *at[index - direction];
        std::array<double, 3> guess = q;
        if (done >= 2) {
          const std::array<double, 3>& p = *at[index - 2 * direction];
          for (int i = 0; i < 3; ++i) guess[i] = 2 * q[i] - p[i];
        }
        at[index] = Solve(double(index) / kSamples, guess);
        if (!at[index]) at[index] = Solve(double(index) / kSamples, q);
        if (!at[index]) return false;
      }
    }
    for (const auto& sample : at) samples_.push_back(*sample);
    return true;
  }

  /// At a vertex that two rails share, each face's section ends on its own rail: the unknowns there.
  std::optional<std::array<double, 3>> OnMergedEnd(const RailEnd& end, double fa, double fb) const {
    const std::optional<double> sa = StepOnto(before_, a_, fa, end.on_before, end.step_before, resolution_);
    const std::optional<double> sb = StepOnto(after_, b_, fb, end.on_after, end.step_after, resolution_);
    if (!sa || !sb) return std::nullopt;
    if (by_arriving_) return std::array{*sa, fb, *sb};
    return std::array{fa, *sa, *sb};
  }

  std::optional<std::array<double, 3>> Solve(double s, const std::array<double, 3>& guess) const {
    const auto difference = [&](const std::array<double, 3>& at) -> std::optional<VekMathVector> {
      const auto [fa, sa, fb, sb] = Unpack(s, at);
      const std::optional<VekMathPoint> first = before_.PointAt(a_, fa, sa);
      const std::optional<VekMathPoint> second = after_.PointAt(b_, fb, sb);
      if (!first || !second) return std::nullopt;
      return *first - *second;
    };
    return Converge(difference, guess, resolution_);
  }

  const Tube& before_;
  const Tube& after_;
  int a_;
  int b_;
  double resolution_;
  bool by_arriving_ = true;
  std::array<double, 2> lead_{};
  std::vector<std::array<double, 3>> samples_;
  bool valid_ = true;
};

/// The ends of the outer rails of an open profile, into `by_vertex` at vertex 0 and past the last stretch, the other
/// vertices' being known. Each rail is met from the plane that halves the corner. Where the law changes across the
/// corner the two corner sections still share points, through which the other curve along which the sides cross
/// passes: a rail through one of those meets the other side there at no step, off the crossing sought, and is instead
/// followed along the crossing from the other end of its stretch. Where the law does not change, that gives the same
/// point.
bool OpenRailEnds(const Tube& before, const Tube& after, const Mitre& mitre,
                  std::vector<std::vector<RailEnd>>& by_vertex, double resolution) {
  const int count = before.Count();
  struct Candidates {
    std::optional<RailEnd> arriving;
    std::optional<RailEnd> leaving;
    bool still = false;  ///< A rail meets the other side where neither section has slid.
  };
  std::array<Candidates, 2> outer;
  const auto still = [&](const std::optional<RailEnd>& end) {
    return end && std::abs(end->step_before) <= resolution && std::abs(end->step_after) <= resolution;
  };
  for (int side = 0; side < 2; ++side) {
    const int vertex = side == 0 ? 0 : count, face = side == 0 ? 0 : count - 1;
    Candidates& candidates = outer[side];
    candidates.arriving = RailMeets(before, after, mitre, vertex, face, true, resolution);
    candidates.leaving = RailMeets(before, after, mitre, vertex, face, false, resolution);
    candidates.still = still(candidates.arriving) || still(candidates.leaving);
  }
  const auto settle = [&](int side, const Candidates& candidates) {
    if (!candidates.arriving || !candidates.leaving) return false;
    std::optional<std::vector<RailEnd>> ends =
        OuterRailEnds(*candidates.arriving, *candidates.leaving, side == 0 ? 0 : count, resolution);
    if (!ends) return false;
    by_vertex[side == 0 ? 0 : count] = std::move(*ends);
    return true;
  };
  // The end along the same stretch from which an outer rail's meeting is followed, once it is known.
  const auto anchor = [&](int side) -> const RailEnd* {
    const std::vector<RailEnd>& ends = by_vertex[side == 0 ? 1 : count - 1];
    if (ends.empty()) return nullptr;
    return side == 0 ? &ends.front() : &ends.back();
  };
  const auto follow = [&](int side) {
    const RailEnd* from = anchor(side);
    if (!from) return false;
    const int vertex = side == 0 ? 0 : count;
    Candidates followed{FollowToRail(before, after, *from, vertex, true, resolution),
                        FollowToRail(before, after, *from, vertex, false, resolution)};
    return settle(side, followed);
  };
  // Those met away from the corner sections first, then the others from them where they can be followed.
  for (int side = 0; side < 2; ++side) {
    if (!outer[side].still && !settle(side, outer[side])) return false;
  }
  for (int side = 0; side < 2; ++side) {
    if (outer[side].still && !follow(side) && !settle(side, outer[side])) return false;
  }
  return true;
}

/// The crossing found from where each rail ends on the other tube, piece by piece between those ends: where the
/// profile has sharp vertices, a face may run on past its edge to meet a rail that passes outside the other tube. Of an
/// open profile, the crossing runs from its first rail to its last, and a piece at either end that only one face
/// reaches is a border of that face alone.
std::optional<CornerSeam> SeamFromRailEnds(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                                           bool closed) {
  const double resolution = arriving.front()->surface->GetFactory().GetResolution();
  const Mitre mitre{corner.point, (corner.arriving + corner.leaving).Normalized()};
  const std::optional<Tube> before = Tube::Of(arriving, true, resolution, !closed);
  const std::optional<Tube> after = Tube::Of(leaving, false, resolution, !closed);
  if (!before || !after || (closed && before->Count() < 2)) return std::nullopt;
  const int count = before->Count();
  // The rail ends in the order of the crossing, from where the first arriving rail ends.
  std::vector<std::vector<RailEnd>> by_vertex;
  for (int k = 0; k < (closed ? count : count + 1); ++k) {
    if (!closed && (k == 0 || k == count)) {
      by_vertex.emplace_back();  // Below, once the other vertices are known.
      continue;
    }
    const std::optional<std::vector<RailEnd>> at_vertex = RailEndsAt(*before, *after, mitre, k, resolution);
    if (!at_vertex) return std::nullopt;
    by_vertex.push_back(*at_vertex);
  }
  if (!closed && !OpenRailEnds(*before, *after, mitre, by_vertex, resolution)) return std::nullopt;
  std::vector<RailEnd> ends;
  for (const std::vector<RailEnd>& at_vertex : by_vertex) ends.insert(ends.end(), at_vertex.begin(), at_vertex.end());
  if (closed) {
    const auto first = std::ranges::find_if(ends, [](const RailEnd& end) { return end.kind != RailEnd::kLeaving; });
    std::ranges::rotate(ends, first);
  }

  std::vector<CrossingPiece> pieces;
  std::vector<std::array<bool, 2>> bordered;  // By piece: whether the arriving face and the leaving one border it.
  const auto on_face = [](double fraction) { return fraction >= -kOnFace && fraction <= 1 + kOnFace; };
  for (std::size_t index = 0; index < (closed ? ends.size() : ends.size() - 1); ++index) {
    const RailEnd& from = ends[index];
    const RailEnd& to = ends[(index + 1) % ends.size()];
    // Between the two ends of one vertex, the piece lies on the faces that hold them; otherwise along one stretch.
    int a = from.vertex, b = from.vertex;
    if (from.vertex == to.vertex && from.kind != RailEnd::kBoth) {
      a = from.kind == RailEnd::kArriving ? to.a : from.a;
      b = from.kind == RailEnd::kArriving ? from.b : to.b;
    }
    pieces.emplace_back(*before, *after, mitre, a, b, from, to, resolution);
    if (!pieces.back().IsValid()) return std::nullopt;
    // At an outer rail of an open profile, one side's surface only runs on to reach the other rail.
    const auto [fa0, fb0] = FractionsOn(from, a, b);
    const auto [fa1, fb1] = FractionsOn(to, a, b);
    const bool outer = !closed && from.vertex == to.vertex && (from.vertex == 0 || from.vertex == count);
    bordered.push_back({!outer || (on_face(fa0) && on_face(fa1)), !outer || (on_face(fb0) && on_face(fb1))});
    if (!bordered.back()[0] && !bordered.back()[1]) return std::nullopt;
  }

  CornerSeam seam;
  for (const RailEnd& end : ends) {
    seam.splits.push_back(
        {end.kind == RailEnd::kLeaving ? -1 : end.vertex, end.kind == RailEnd::kArriving ? -1 : end.vertex, end.point});
  }
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    const CrossingPiece& piece = pieces[index];
    const auto on = [&](bool first) {
      return [&, first](double s) -> std::optional<VekSurParam> {
        const auto at = piece.At(s);
        if (!at) return std::nullopt;
        return first ? at->first : at->second;
      };
    };
    std::optional<VekPCurveSpan> on_arriving = VekPCurveSpan{}, on_leaving = VekPCurveSpan{};
    if (bordered[index][0]) on_arriving = FitBorder(*arriving[piece.GetArriving()]->surface, on(true), 0, 1);
    if (bordered[index][1]) on_leaving = FitBorder(*leaving[piece.GetLeaving()]->surface, on(false), 0, 1);
    if (!on_arriving || !on_leaving) return std::nullopt;
    seam.pieces.push_back({{static_cast<int>(index), static_cast<int>((index + 1) % ends.size())},
                           bordered[index][0] ? piece.GetArriving() : -1,
                           bordered[index][1] ? piece.GetLeaving() : -1,
                           0,  // Ranked along the leaving section below.
                           *on_arriving,
                           *on_leaving});
  }

  // Each patch's section runs along its pieces in order, and its rails end where they meet the other tube.
  std::vector<TrimmedSide> trimmed_before(count), trimmed_after(count);
  for (int stretch = 0; stretch < count; ++stretch) {
    for (const bool is_arriving : {true, false}) {
      // In the order of the crossing, which on the leaving side starts where the face's start rail does.
      std::vector<const CrossingPiece*> own;
      std::size_t first = 0;
      for (std::size_t index = 0; index < pieces.size(); ++index) {
        const CrossingPiece& piece = pieces[index];
        if ((is_arriving ? seam.pieces[index].arriving : seam.pieces[index].leaving) != stretch) continue;
        if (!is_arriving && ends[index].vertex == stretch && ends[index].kind != RailEnd::kArriving) first = own.size();
        own.push_back(&piece);
      }
      if (own.empty()) return std::nullopt;
      std::ranges::rotate(own, own.begin() + first);
      if (!is_arriving) {
        for (std::size_t rank = 0; rank < own.size(); ++rank)
          seam.pieces[own[rank] - pieces.data()].order = static_cast<double>(rank);
      }
      Patch& patch = *(is_arriving ? arriving : leaving)[stretch];
      const std::optional<VekPCurveSpan> section = FitBorder(
          *patch.surface,
          [&](double t) -> std::optional<VekSurParam> {
            const int index = std::clamp(static_cast<int>(std::floor(t)), 0, static_cast<int>(own.size()) - 1);
            const auto at = own[index]->At(t - index);
            if (!at) return std::nullopt;
            return is_arriving ? at->first : at->second;
          },
          0, static_cast<double>(own.size()));
      if (!section) return std::nullopt;
      TrimmedSide& trimmed = (is_arriving ? trimmed_before : trimmed_after)[stretch];
      trimmed.section = *section;
      const Side& side = (is_arriving ? *before : *after).GetSide(stretch);
      for (const int rail : {0, 1}) {
        const int vertex = closed ? (stretch + rail) % count : stretch + rail;
        const auto end = std::ranges::find_if(ends, [&](const RailEnd& end) {
          return end.vertex == vertex && end.kind != (is_arriving ? RailEnd::kLeaving : RailEnd::kArriving);
        });
        if (end == ends.end()) return std::nullopt;
        const VekPCurveSpan& border = patch.borders[Patch::kStartRail + rail];
        const double near = is_arriving ? border.end + end->step_before : border.start + end->step_after;
        const std::optional<double> t = RailParameterAt(side, rail, end->On(is_arriving), near, resolution);
        if (!t) return std::nullopt;
        trimmed.rails[rail] = TrimRail(side, rail, *t);
        if (!trimmed.rails[rail]) return std::nullopt;
      }
      // A face run on past its edge must still be bounded by one loop that does not cross itself.
      Patch trial = patch;
      trial.borders[is_arriving ? Patch::kEndSection : Patch::kStartSection] = trimmed.section;
      for (const int rail : {0, 1}) trial.borders[Patch::kStartRail + rail] = *trimmed.rails[rail];
      if (trial.BordersCross()) return std::nullopt;
      // Nor may the pieces that will be its edges cross its rails or one another.
      {
        modeling::Outline outline;
        const VekPCurveSpan& far = patch.borders[is_arriving ? Patch::kStartSection : Patch::kEndSection];
        std::vector<VekPCurveSpan> spans;
        for (const CrossingPiece* piece : own) {
          const CornerSeam::Piece& made = seam.pieces[piece - pieces.data()];
          spans.push_back(is_arriving ? made.on_arriving : made.on_leaving);
        }
        if (is_arriving) {
          // The loop runs along the far section, the end rail, the pieces backwards and the start rail backwards.
          if (far.curve) outline.Append(far);
          outline.Append(*trimmed.rails[1]);
          for (auto span = spans.rbegin(); span != spans.rend(); ++span) outline.Append(span->Oriented(-1));
          outline.Append(trimmed.rails[0]->Oriented(-1));
        } else {
          for (const VekPCurveSpan& span : spans) outline.Append(span);
          outline.Append(*trimmed.rails[1]);
          if (far.curve) outline.Append(far.Oriented(-1));
          outline.Append(trimmed.rails[0]->Oriented(-1));
        }
        if (modeling::Outline::AnyCross({outline}, patch.surface->GetFactory().GetTolerance().CoarseLength())) {
          return std::nullopt;
        }
      }
    }
  }
  for (int stretch = 0; stretch < count; ++stretch) {
    Apply(*arriving[stretch], true, trimmed_before[stretch]);
    Apply(*leaving[stretch], false, trimmed_after[stretch]);
  }
  return seam;
}

}  // namespace

namespace {

using Homogeneous = std::array<double, 4>;

/// The polar form of the last span of a clamped B-spline of degree p with control points `row` and knots `sequence`
/// (each repeated), at the arguments `x`.
Homogeneous Blossom(const std::vector<Homogeneous>& row, const std::vector<double>& sequence, int p,
                    const std::vector<double>& x) {
  const int n = static_cast<int>(row.size()) - 1;
  std::vector<Homogeneous> d(row.begin() + (n - p), row.end());
  for (int r = 1; r <= p; ++r) {
    for (int k = p; k >= r; --k) {
      const int i = n - p + k;
      const double left = sequence[i], right = sequence[i + p + 1 - r];
      const double alpha = (x[r - 1] - left) / (right - left);
      for (int c = 0; c < 4; ++c) d[k][c] = (1 - alpha) * d[k - 1][c] + alpha * d[k][c];
    }
  }
  return d[p];
}

/// The control points of the same curve with its last knot moved on to `end`: its last span keeps its polynomial.
void ExtendLastSpan(std::vector<Homogeneous>& row, const std::vector<double>& sequence, int p, double end) {
  const int n = static_cast<int>(row.size()) - 1;
  std::vector<Homogeneous> extended = row;
  for (int i = n - p + 1; i <= n; ++i) {
    std::vector<double> x;
    for (int k = i + 1; k <= i + p; ++k) x.push_back(k <= n ? sequence[k] : end);
    extended[i] = Blossom(row, sequence, p, x);
  }
  row = std::move(extended);
}

/// A copy of a NURBS surface that runs on by `fraction` of its span past both ends in one direction, the same surface
/// where the two overlap and with the same parameters: nothing for a periodic direction or a basis whose ends are not
/// clamped.
VekNurbsSurface* ExtendedNurbs(const VekNurbsSurface& surface, VekSurDirection direction, double fraction) {
  VekNurbsSurfaceData data = surface.GetData();
  VekKnotVector& basis = direction == VekSurDirection::kU ? data.u_knots : data.v_knots;
  const int p = basis.degree;
  if (basis.periodic || basis.multiplicities.front() != p + 1 || basis.multiplicities.back() != p + 1) return nullptr;
  const int count_u = data.u_knots.GetControlPointCount(), count_v = data.v_knots.GetControlPointCount();
  const int along = direction == VekSurDirection::kU ? count_u : count_v;
  const int across = direction == VekSurDirection::kU ? count_v : count_u;
  const auto index = [&](int i, int j) { return direction == VekSurDirection::kU ? i * count_v + j : j * count_v + i; };
  const std::vector<double> sequence = basis.GetSequence();
  const double low = basis.knots.front(), high = basis.knots.back();
  const double by = fraction * (high - low);
  // The low end runs on as the high end of the reversed curve, whose high end has run on already.
  std::vector<double> reversed(sequence.rbegin(), sequence.rend());
  for (int k = 0; k <= p; ++k) reversed[k] = high + by;
  for (double& knot : reversed) knot = -knot;
  const bool rational = !data.weights.empty();
  for (int j = 0; j < across; ++j) {
    std::vector<Homogeneous> row;
    for (int i = 0; i < along; ++i) {
      const int k = index(i, j);
      const double w = rational ? data.weights[k] : 1;
      const VekMathPoint& point = data.points[k];
      row.push_back({point[0] * w, point[1] * w, point[2] * w, w});
    }
    ExtendLastSpan(row, sequence, p, high + by);
    std::ranges::reverse(row);
    ExtendLastSpan(row, reversed, p, by - low);
    std::ranges::reverse(row);
    for (int i = 0; i < along; ++i) {
      const int k = index(i, j);
      const Homogeneous& h = row[i];
      if (h[3] <= 0) return nullptr;
      data.points[k] = VekMathPoint(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
      if (rational) data.weights[k] = h[3];
    }
  }
  basis.knots.front() = low - by;
  basis.knots.back() = high + by;
  return surface.GetFactory().CreateNurbsSurface(data);
}

}  // namespace

std::optional<CornerSeam> SeamAtCorner(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                                       bool may_run_on, bool closed) {
  if (arriving.size() != leaving.size() || arriving.empty() || !arriving.front()->surface) return std::nullopt;
  if (std::acos(std::clamp(corner.arriving.Dot(corner.leaving), -1.0, 1.0)) > kLargestTurn) return std::nullopt;
  if (closed) {
    if (std::optional<CornerSeam> seam = FollowedSeam(corner, arriving, leaving, false)) return seam;
  }
  if (std::optional<CornerSeam> seam = SeamFromRailEnds(corner, arriving, leaving, closed)) return seam;
  // Last, a crossing that turns back along either section, as where the path of a point of one only grazes the other
  // tube.
  const auto turning = [&]() -> std::optional<CornerSeam> {
    if (!closed) return std::nullopt;
    return FollowedSeam(corner, arriving, leaving, true);
  };
  if (!may_run_on) return turning();
  // A face fitted along a free-form guide ends at the profile's edges: on copies of the patches whose surfaces run on
  // past those, a notch may reach beyond them.
  std::vector<Patch> copies;
  copies.reserve(arriving.size() + leaving.size());
  std::vector<const VekGeometry*> made;
  bool runs_on = false;
  const auto copy = [&](const Patch& patch) {
    Patch& running = copies.emplace_back(patch);
    const auto* nurbs = patch.surface ? patch.surface->As<VekNurbsSurface>() : nullptr;
    const VekPCurveSpan& section =
        patch.borders[patch.HasBorder(Patch::kStartSection) ? Patch::kStartSection : Patch::kEndSection];
    if (!nurbs || !section.curve) return &running;
    const VekSurParam along = section.curve->EvalUV(section.end) - section.curve->EvalUV(section.start);
    const VekSurDirection direction =
        std::abs(along.u) >= std::abs(along.v) ? VekSurDirection::kU : VekSurDirection::kV;
    VekNurbsSurface* longer = ExtendedNurbs(*nurbs, direction, kFurthestReach);
    if (!longer) return &running;
    longer->SetLimits(nurbs->GetLimits());
    made.push_back(longer);
    running.surface = longer;
    for (VekPCurveSpan& border : running.borders) {
      if (!border.curve) continue;
      border.curve = border.curve->CopyOnto(*longer);
      made.push_back(border.curve);
    }
    runs_on = true;
    return &running;
  };
  std::vector<Patch*> before, after;
  for (const Patch* patch : arriving) before.push_back(copy(*patch));
  for (const Patch* patch : leaving) after.push_back(copy(*patch));
  std::optional<CornerSeam> seam = runs_on ? SeamFromRailEnds(corner, before, after, closed) : std::nullopt;
  if (!seam) {
    VekGeoFactory& factory = arriving.front()->surface->GetFactory();
    for (const VekGeometry* object : made) factory.Remove(object);
    return turning();
  }
  for (std::size_t k = 0; k < arriving.size(); ++k) *arriving[k] = *before[k];
  for (std::size_t k = 0; k < leaving.size(); ++k) *leaving[k] = *after[k];
  return seam;
}

}  // namespace vek::freeform

namespace vek::freeform {
namespace {

/// Where the cut lies for one point of the section: the patch of each chain, and the meeting there.
struct CarriedPoint {
  double fraction;
  std::array<int, 2> patches;
  MeetingPoint met;
};

/// The patches of both chains as sides of the corner, stretch of the profile by stretch, and where the cut lies on
/// them.
class ChainCutter {
 public:
  /// `may_reach_past`, by side: the cut may run past the far section of the chain's last patch. `floats`: the leaving
  /// section may meet a point of the arriving one a little further along, as where curved sides leave its paths skew.
  ChainCutter(const Corner& corner, const std::array<std::vector<std::vector<Patch*>>, 2>& chains, double resolution,
              std::array<bool, 2> may_reach_past, bool floats)
      : mitre_{corner.point, (corner.arriving + corner.leaving).Normalized()},
        resolution_(resolution),
        floats_(floats),
        may_reach_past_(may_reach_past),
        floors_(chains[0].empty() ? 0 : chains[0].front().size()) {
    for (int side = 0; side < 2; ++side) {
      for (const std::vector<Patch*>& patches : chains[side]) {
        std::vector<Side> row;
        for (const Patch* patch : patches) {
          std::optional<Side> made;
          const bool sound = patch->surface && patch->HasBorder(Patch::kStartSection) &&
                             patch->HasBorder(Patch::kEndSection) && patch->HasBorder(Patch::kStartRail) &&
                             patch->HasBorder(Patch::kEndRail);
          if (sound) made = Side::Of(*patch, side == CarriedCut::kArriving, resolution);
          if (!made || !made->GetRail(0) || !made->GetRail(1)) break;
          row.push_back(*made);
        }
        if (row.size() != patches.size()) break;  // The chain ends before a patch that cannot be followed.
        sides_[side].push_back(std::move(row));
      }
    }
  }

  bool MayReachPast(int side) const { return may_reach_past_[side]; }
  /// The fraction along a side's section of a point of the cut, which runs with the arriving section.
  static double On(int side, double fraction, const MeetingPoint& met) {
    return side == 0 ? fraction : met.fraction_after;
  }
  double GetResolution() const { return resolution_; }

  bool IsSound(std::size_t count) const {
    return !sides_[0].empty() && !sides_[1].empty() && sides_[0].front().size() == count &&
           sides_[1].front().size() == count;
  }
  int Length(int side) const { return static_cast<int>(sides_[side].size()); }
  const Side& GetSide(int side, int patch, int across) const { return sides_[side][patch][across]; }

  /// How far along a patch the meeting lies: 0 at its section nearer the corner, 1 at its far one, as it stands (where
  /// another corner has trimmed that one, its cut).
  double Depth(int side, int patch, int across, double fraction, double step) const {
    const std::optional<double> whole = ReachOf(GetSide(side, patch, across), fraction);
    return !whole || *whole == 0 ? std::numeric_limits<double>::infinity() : step / *whole;
  }

  /// Whether a meeting lies within both patches. The last patch of a chain is never reached through, unless another
  /// corner trims its far end. A cut that only touches the section between two patches, within a tenth of the
  /// resolution, stays on the nearer. Where another corner's cut ran past the far end of the chain's last patch, its
  /// far section lies beyond its nearer one, and the cut must lie beyond that still.
  bool Within(int across, double fraction, const std::array<int, 2>& patches, const MeetingPoint& met) const {
    for (int side = 0; side < 2; ++side) {
      const Side& on = GetSide(side, patches[side], across);
      const std::optional<double> reach = ReachOf(on, On(side, fraction, met));
      if (!reach || *reach == 0) return false;
      // Along the rails, away from the corner: past the nearer section and past the far one.
      const double away = AwayFromCorner(on);
      const double into = met.steps[side] * away, beyond = (met.steps[side] - *reach) * away;
      const double slack = resolution_ / 10;
      const bool last = patches[side] + 1 == Length(side);
      if (last ? !may_reach_past_[side] && beyond >= -1e-4 * std::abs(*reach) : beyond > slack) return false;
      double before = slack;  // How far the cut may lie before the patch's nearer section.
      for (const Floor& floor : floors_[across]) {
        if (floor.side != side || fraction < floor.from || fraction > floor.to) continue;
        if (patches[side] < floor.patch) return false;
        if (patches[side] == floor.patch) before = std::max(before, floor.before);
      }
      if (patches[side] > 0 && into < -before) return false;
    }
    return true;
  }

  /// The sign of a step along a side's rails that moves away from the corner.
  static double AwayFromCorner(const Side& side) {
    const double travel = side.GetPatch().borders[Patch::kStartRail].orientation;
    return side.IsAtEnd() ? -travel : travel;
  }

  /// Where the cut of a stretch must lie on a patch of a side, or one further from the corner: between two fractions,
  /// with a room before that patch's nearer section.
  struct Floor {
    int side;
    int patch;
    double from;
    double to;
    double before;
  };
  void SetFloors(int across, std::vector<Floor> floors) {
    if (std::ssize(floors_) <= across) floors_.resize(across + 1);
    floors_[across] = std::move(floors);
  }

  std::optional<MeetingPoint> Solve(int across, double fraction, const std::array<int, 2>& patches,
                                    const MeetingPoint* near) const {
    const Meeting meeting(GetSide(0, patches[0], across), GetSide(1, patches[1], across), mitre_, resolution_, floats_);
    return meeting.Solve(fraction, near);
  }

  /// The patches and the meeting for one point, searched from the patches of a point nearby.
  std::optional<CarriedPoint> Locate(int across, double fraction, const CarriedPoint* near) const {
    std::array<int, 2> patches = near ? near->patches : std::array<int, 2>{0, 0};
    for (int tries = 0; near && tries < Length(0) + Length(1); ++tries) {
      const std::optional<MeetingPoint> met = Solve(across, fraction, patches, &near->met);
      if (!met) break;
      if (Within(across, fraction, patches, *met)) return CarriedPoint{fraction, patches, *met};
      bool moved = false;
      for (int side = 0; side < 2 && !moved; ++side) {
        const double depth = Depth(side, patches[side], across, On(side, fraction, *met), met->steps[side]);
        if (depth > 1 && patches[side] + 1 < Length(side))
          ++patches[side], moved = true;
        else if (depth < 0 && patches[side] > 0)
          --patches[side], moved = true;
      }
      if (!moved) break;
    }
    for (int a = 0; a < Length(0); ++a) {
      for (int b = 0; b < Length(1); ++b) {
        const std::optional<MeetingPoint> met = Solve(across, fraction, {a, b}, nullptr);
        if (met && Within(across, fraction, {a, b}, *met)) return CarriedPoint{fraction, {a, b}, *met};
      }
    }
    return std::nullopt;
  }

  /// A fraction between two followed points on the same patches at which the cut lies outside them, if any. Only a
  /// step that comes within its own length of a section on some side is searched.
  std::optional<double> PastBetween(int across, const CarriedPoint& from, const CarriedPoint& to) const {
    const double chord = PointOn(0, across, from).DistanceTo(PointOn(0, across, to));
    bool close = false;
    for (int side = 0; side < 2; ++side) {
      const std::optional<double> reach =
          ReachOf(GetSide(side, from.patches[side], across), On(side, from.fraction, from.met));
      if (!reach || *reach == 0) return std::nullopt;
      for (const CarriedPoint* end : {&from, &to}) {
        const double depth = end->met.steps[side] / *reach;
        close = close || (1 - depth) * std::abs(*reach) <= chord || depth * std::abs(*reach) <= chord;
      }
    }
    if (!close) return std::nullopt;
    // Sampled, then narrowed round the deepest sample on each side.
    constexpr int kSamples = 8;
    const auto outside = [&](double fraction) {
      const std::optional<MeetingPoint> met = Solve(across, fraction, from.patches, &from.met);
      return !met || !Within(across, fraction, from.patches, *met);
    };
    const auto depth_at = [&](int side, double fraction) -> std::optional<double> {
      const std::optional<MeetingPoint> met = Solve(across, fraction, from.patches, &from.met);
      if (!met) return std::nullopt;
      return Depth(side, from.patches[side], across, On(side, fraction, *met), met->steps[side]);
    };
    const double width = to.fraction - from.fraction;
    for (int k = 1; k < kSamples; ++k) {
      const double fraction = from.fraction + width * k / kSamples;
      if (outside(fraction)) return fraction;
    }
    for (int side = 0; side < 2; ++side) {
      for (const int sense : {1, -1}) {
        // Golden-section search for the extreme of depth, deepest (sense 1) or shallowest (sense -1).
        double low = from.fraction, high = to.fraction;
        constexpr double kGolden = 0.6180339887498949;
        for (int step = 0; step < 24; ++step) {
          const double left = high - kGolden * (high - low), right = low + kGolden * (high - low);
          const std::optional<double> at_left = depth_at(side, left), at_right = depth_at(side, right);
          if (!at_left || !at_right) break;
          if (sense * *at_left > sense * *at_right)
            high = right;
          else
            low = left;
        }
        const double middle = (low + high) / 2;
        if (middle > from.fraction && middle < to.fraction && outside(middle)) return middle;
      }
    }
    return std::nullopt;
  }

  VekSurParam PlaceOn(int side, int across, const CarriedPoint& at) const {
    return GetSide(side, at.patches[side], across).At(On(side, at.fraction, at.met), at.met.steps[side]);
  }
  VekMathPoint PointOn(int side, int across, const CarriedPoint& at) const {
    return GetSide(side, at.patches[side], across).GetSurface().EvalPoint(PlaceOn(side, across, at));
  }

 private:
  Mitre mitre_;
  double resolution_;
  bool floats_;
  std::array<bool, 2> may_reach_past_;
  std::vector<std::vector<Floor>> floors_;               ///< By stretch of the profile.
  std::array<std::vector<std::vector<Side>>, 2> sides_;  ///< By side, patch along the chain and stretch.
};

/// The runs of a stretch's cut on a patch between stretches of it on the next patch (or the stretch's ends) that lie
/// before the section between them by less than the resolution on average: they would bound next to nothing.
std::vector<ChainCutter::Floor> Slivers(const ChainCutter& cutter, int across,
                                        const std::vector<CarriedPoint>& points) {
  std::vector<ChainCutter::Floor> floors;
  const double resolution = cutter.GetResolution();
  for (int side = 0; side < 2; ++side) {
    for (std::size_t first = 0; first < points.size();) {
      const int patch = points[first].patches[side];
      std::size_t last = first;
      while (last + 1 < points.size() && points[last + 1].patches[side] == patch) ++last;
      const auto next_on = [&](std::size_t k) { return points[k].patches[side] == patch + 1; };
      const bool bounded = (first == 0 || next_on(first - 1)) && (last + 1 == points.size() || next_on(last + 1)) &&
                           (first > 0 || last + 1 < points.size());
      if (bounded && patch + 1 < cutter.Length(side)) {
        // The area between the run and the section, by the trapezoid rule, over its length along the section; the
        // neighbours on the next patch count as on the section.
        const std::size_t from = first == 0 ? first : first - 1, to = last + 1 == points.size() ? last : last + 1;
        double area = 0, length = 0, widest = 0;
        std::optional<VekMathPoint> previous;
        double previous_width = 0;
        for (std::size_t k = from; k <= to; ++k) {
          double width = 0;
          if (k >= first && k <= last) {
            const Side& on = cutter.GetSide(side, patch, across);
            const std::optional<double> reach = ReachOf(on, ChainCutter::On(side, points[k].fraction, points[k].met));
            if (!reach) return {};
            width = std::max(0.0, (1 - points[k].met.steps[side] / *reach) * std::abs(*reach));
          }
          const VekMathPoint at = cutter.PointOn(side, across, points[k]);
          if (previous) {
            const double step = previous->DistanceTo(at);
            area += (width + previous_width) / 2 * step, length += step;
          }
          previous = at, previous_width = width, widest = std::max(widest, width);
        }
        if (length > 0 && area <= resolution * length)
          floors.push_back({side, patch + 1, points[from].fraction, points[to].fraction, 2 * widest + resolution});
      }
      first = last + 1;
    }
  }
  return floors;
}

/// Whether the cut of a stretch grazes a section between two patches: where it dips past the section onto the far
/// patch over a run that the nearer patch bounds, it crosses the section at a slope of less than `kGrazingSlope`. The
/// cap it would cut from the far patch meets the section so nearly along it that the two faces' borders cannot be kept
/// apart. The slope is taken at the crossing itself, found between the followed points that straddle the section.
bool Grazes(const ChainCutter& cutter, int across, const std::vector<CarriedPoint>& points) {
  constexpr double kGrazingSlope = 0.07;  // About 4 degrees.
  // How far a point lies from the section between `patch` - 1 and `patch` of a side, past it (positive) or short of it.
  const auto past = [&](int side, int patch, const CarriedPoint& point) -> std::optional<double> {
    const int on = point.patches[side];
    const std::optional<double> reach =
        ReachOf(cutter.GetSide(side, on, across), ChainCutter::On(side, point.fraction, point.met));
    if (!reach || *reach == 0) return std::nullopt;
    const double depth = point.met.steps[side] / *reach;
    return on == patch ? depth * std::abs(*reach) : -(1 - depth) * std::abs(*reach);
  };
  for (int side = 0; side < 2; ++side) {
    for (std::size_t first = 0; first < points.size();) {
      const int patch = points[first].patches[side];
      std::size_t last = first;
      while (last + 1 < points.size() && points[last + 1].patches[side] == patch) ++last;
      const auto nearer = [&](std::size_t k) { return points[k].patches[side] == patch - 1; };
      const bool bounded = patch > 0 && (first == 0 || nearer(first - 1)) &&
                           (last + 1 == points.size() || nearer(last + 1)) && (first > 0 || last + 1 < points.size());
      // Each end of the run that the nearer patch bounds, as the point inside and the one outside; a stretch's end
      // bounds the rest.
      std::vector<std::pair<std::size_t, std::size_t>> ends;
      if (bounded && first > 0) ends.emplace_back(first, first - 1);
      if (bounded && last + 1 < points.size()) ends.emplace_back(last, last + 1);
      for (const auto& [inside, outside] : ends) {
        // The crossing, halved for on the far patch's meeting between the two points, and the slope there.
        const CarriedPoint& from = points[inside];
        const auto past_at = [&](double fraction) -> std::optional<std::pair<double, VekMathPoint>> {
          const std::optional<MeetingPoint> met = cutter.Solve(across, fraction, from.patches, &from.met);
          if (!met) return std::nullopt;
          const CarriedPoint at{fraction, from.patches, *met};
          const std::optional<double> depth = past(side, patch, at);
          if (!depth) return std::nullopt;
          return std::pair{*depth, cutter.PointOn(side, across, at)};
        };
        double low = from.fraction, high = points[outside].fraction;
        for (int halving = 0; halving < 40; ++halving) {
          const double middle = (low + high) / 2;
          const std::optional<std::pair<double, VekMathPoint>> at = past_at(middle);
          if (!at) break;
          (at->first > 0 ? low : high) = middle;
        }
        const double step = (points[outside].fraction - from.fraction) * 1e-3;
        const std::optional<std::pair<double, VekMathPoint>> a = past_at(low - step), b = past_at(low + step);
        if (!a || !b) continue;
        const double chord = a->second.DistanceTo(b->second);
        if (chord > 0 && std::abs(a->first - b->first) < kGrazingSlope * chord) return true;
      }
      first = last + 1;
    }
  }
  return false;
}

}  // namespace

bool CarriedCut::KeepsSection(int across, int side, int patch) const {
  return std::ranges::none_of(
      pieces, [&](const Piece& piece) { return piece.across == across && piece.patches[side] >= patch; });
}

bool CarriedCut::Reaches(int across, int side, int patch) const {
  return std::ranges::any_of(
      pieces, [&](const Piece& piece) { return piece.across == across && piece.patches[side] == patch; });
}

namespace {

std::optional<CarriedCut> CarryCutWith(const Corner& corner,
                                       const std::array<std::vector<std::vector<Patch*>>, 2>& chains, bool closed,
                                       std::array<bool, 2> may_reach_past, std::array<bool, 2>* reached_past,
                                       bool floats) {
  if (chains[0].empty() || chains[1].empty() || chains[0].front().empty()) return std::nullopt;
  if (std::acos(std::clamp(corner.arriving.Dot(corner.leaving), -1.0, 1.0)) > kLargestTurn) return std::nullopt;
  const std::size_t count = chains[0].front().size();
  if (!chains[0].front().front()->surface) return std::nullopt;
  VekGeoFactory& factory = chains[0].front().front()->surface->GetFactory();
  const double resolution = factory.GetResolution();
  ChainCutter cutter(corner, chains, resolution, may_reach_past, floats);
  if (!cutter.IsSound(count) || cutter.Length(0) + cutter.Length(1) < 3) return std::nullopt;

  // The cut is followed along each stretch of the profile, and cut up where it passes from one patch to the next.
  constexpr int kFollowed = 64;
  CarriedCut cut;
  std::vector<std::vector<CarriedPoint>> runs(count);  // By stretch: the points at which the cut changes patches.
  std::vector<std::vector<CarriedPoint>> followed(count);
  const auto follow = [&](int a, std::vector<CarriedPoint>& points, std::vector<CarriedPoint>& changes,
                          std::vector<CarriedCut::Split>& splits) -> bool {
    points.clear(), changes.clear(), splits.clear();
    const auto jumps = [](const CarriedPoint& from, const CarriedPoint& to) {
      return std::abs(to.patches[0] - from.patches[0]) > 1 || std::abs(to.patches[1] - from.patches[1]) > 1;
    };
    // Moves the low end of a search up to the middle where the cut meets the low end's patches there, else the high end
    // down where it meets the high end's; false where it meets neither.
    const auto halve = [&](CarriedPoint& low, CarriedPoint& high, double middle) {
      std::optional<MeetingPoint> met = cutter.Solve(a, middle, low.patches, &low.met);
      if (met && cutter.Within(a, middle, low.patches, *met)) {
        low = {middle, low.patches, *met};
        return true;
      }
      if ((met = cutter.Solve(a, middle, high.patches, &high.met)) && cutter.Within(a, middle, high.patches, *met)) {
        high = {middle, high.patches, *met};
        return true;
      }
      return false;
    };
    // Halved until the crossing of the sections between the patches of two points is found: the last point on the
    // first's patches and the first on the second's.
    const auto find_crossing = [&](const CarriedPoint& from,
                                   const CarriedPoint& to) -> std::optional<std::pair<CarriedPoint, CarriedPoint>> {
      CarriedPoint low = from, high = to;
      for (int halving = 0; halving < 40; ++halving) {
        const double middle = (low.fraction + high.fraction) / 2;
        if (!halve(low, high, middle)) return std::nullopt;
      }
      return std::pair{low, high};
    };
    // A point between two points, on one's patch of a side and the other's of the other side.
    const auto find_between = [&](const CarriedPoint& from, const CarriedPoint& to) -> std::optional<CarriedPoint> {
      CarriedPoint low = from, high = to;
      for (int halving = 0; halving < 40; ++halving) {
        const double middle = (low.fraction + high.fraction) / 2;
        for (const std::array<int, 2>& mixed :
             {std::array<int, 2>{to.patches[0], from.patches[1]}, std::array<int, 2>{from.patches[0], to.patches[1]}}) {
          const std::optional<MeetingPoint> met = cutter.Solve(a, middle, mixed, &low.met);
          if (met && cutter.Within(a, middle, mixed, *met)) return CarriedPoint{middle, mixed, *met};
        }
        if (!halve(low, high, middle)) return std::nullopt;
      }
      return std::nullopt;
    };
    for (int i = 0; i <= kFollowed; ++i) {
      const double fraction = static_cast<double>(i) / kFollowed;
      std::optional<CarriedPoint> point = cutter.Locate(a, fraction, points.empty() ? nullptr : &points.back());
      if (!point) return false;
      // Where the cut passes more than one section in a step, as across a short stretch of the centre, the step is
      // halved until its first part passes at most one on each side; that part is taken, and the step followed on.
      bool short_of_step = false;
      for (int halving = 0; !points.empty() && jumps(points.back(), *point) && halving < 30; ++halving) {
        point = cutter.Locate(a, (points.back().fraction + point->fraction) / 2, &points.back());
        if (!point) return false;
        short_of_step = true;
      }
      // The cut may pass a section and come back within one step, where its deepest point lies between two followed
      // points: the step is searched for a point past a section, which is then followed first.
      if (!short_of_step && !points.empty() && point->patches == points.back().patches) {
        if (const std::optional<double> past = cutter.PastBetween(a, points.back(), *point)) {
          point = cutter.Locate(a, *past, &points.back());
          if (!point) return false;
          short_of_step = true;
        }
      }
      if (short_of_step) {
        if (points.size() > 16 * kFollowed) return false;
        --i;
      }
      if (!points.empty() && point->patches != points.back().patches) {
        const CarriedPoint& before = points.back();
        // Both sides may pass to their next patches at one point, where the sections between them meet on the cut.
        if (jumps(before, *point)) return false;
        std::optional<std::pair<CarriedPoint, CarriedPoint>> crossing = find_crossing(before, *point);
        // Or each at its own point within the step: a point between, on one side's next patch and the other's last,
        // is then followed first.
        if (!crossing && point->patches[0] != before.patches[0] && point->patches[1] != before.patches[1]) {
          if (std::optional<CarriedPoint> between = find_between(before, *point)) {
            point = between;
            if (!short_of_step && points.size() > 16 * kFollowed) return false;
            if (!short_of_step) --i;
            crossing = find_crossing(before, *point);
          }
        }
        if (!crossing) return false;
        auto [low, high] = *crossing;
        std::optional<VekMathPoint> on_section;
        int side = -1, far = 0;
        for (int changing = 1; changing >= 0; --changing) {
          if (point->patches[changing] == before.patches[changing]) continue;
          side = changing;
          far = std::max(point->patches[side], before.patches[side]);
          const Patch& far_patch = cutter.GetSide(side, far, a).GetPatch();
          const VekPCurveSpan& section = far_patch.borders[side == 0 ? Patch::kEndSection : Patch::kStartSection];
          on_section = section.curve->EvalPoint(section.At(ChainCutter::On(side, low.fraction, low.met)));
          if (cutter.PointOn(0, a, low).DistanceTo(*on_section) > resolution / 2) return false;
        }
        splits.push_back({a, side, far, low.fraction, {low.fraction, low.met.fraction_after}, *on_section});
        low.fraction = high.fraction = splits.back().fraction;
        changes.push_back(low);
        changes.push_back(high);
      }
      points.push_back(*point);
    }
    return true;
  };
  for (std::size_t across = 0; across < count; ++across) {
    const int a = static_cast<int>(across);
    std::vector<CarriedCut::Split> splits;
    if (!follow(a, followed[across], runs[across], splits)) return std::nullopt;
    // A cut that dips past a section between two patches by less than a face can be wide leaves a sliver, which the
    // face check takes for a fold: the cut is followed again on the next patch there, run on over that sliver.
    if (std::vector<ChainCutter::Floor> floors = Slivers(cutter, a, followed[across]); !floors.empty()) {
      cutter.SetFloors(a, std::move(floors));
      if (!follow(a, followed[across], runs[across], splits)) return std::nullopt;
    }
    if (Grazes(cutter, a, followed[across])) return std::nullopt;
    cut.splits.insert(cut.splits.end(), splits.begin(), splits.end());
  }
  // Where the cut runs past the far section of a chain's last patch, the corner that trims that end must leave the
  // patch's rails running forwards.
  std::array<bool, 2> reached{};
  for (std::size_t across = 0; across < count; ++across) {
    for (const CarriedPoint& point : followed[across]) {
      for (int side = 0; side < 2; ++side) {
        if (!cutter.MayReachPast(side) || point.patches[side] + 1 != cutter.Length(side)) continue;
        const double depth = cutter.Depth(side, point.patches[side], static_cast<int>(across),
                                          ChainCutter::On(side, point.fraction, point.met), point.met.steps[side]);
        reached[side] = reached[side] || depth >= 1 - 1e-4;
      }
    }
  }
  // Each piece is fitted on both of its patches, each point of it met from the nearest followed point on them.
  int split = 0;
  for (std::size_t across = 0; across < count; ++across) {
    const int a = static_cast<int>(across);
    const std::vector<CarriedPoint>& points = followed[across];
    std::vector<std::pair<double, int>> bounds = {{0.0, -1}};
    for (std::size_t k = 0; k < runs[across].size() / 2; ++k)
      bounds.emplace_back(runs[across][2 * k].fraction, split++);
    bounds.emplace_back(1.0, -1);
    for (std::size_t piece = 0; piece + 1 < bounds.size(); ++piece) {
      const double from = bounds[piece].first, to = bounds[piece + 1].first;
      const CarriedPoint& start = piece == 0 ? points.front() : runs[across][2 * piece - 1];
      std::vector<CarriedPoint> seeds = {start};
      for (const CarriedPoint& point : points) {
        if (point.fraction > from && point.fraction < to && point.patches == start.patches) seeds.push_back(point);
      }
      if (piece + 1 < bounds.size() - 1)
        seeds.push_back(runs[across][2 * piece]);
      else
        seeds.push_back(points.back());
      CarriedCut::Piece made{a, start.patches, {bounds[piece].second, bounds[piece + 1].second}, {}};
      for (int side = 0; side < 2; ++side) {
        VekSurface& surface = *cutter.GetSide(side, start.patches[side], a).GetPatch().surface;
        const auto place = [&](double fraction) -> std::optional<VekSurParam> {
          const CarriedPoint* nearest = &seeds.front();
          for (const CarriedPoint& seed : seeds) {
            if (std::abs(seed.fraction - fraction) < std::abs(nearest->fraction - fraction)) nearest = &seed;
          }
          const std::optional<MeetingPoint> met = cutter.Solve(a, fraction, start.patches, &nearest->met);
          if (!met) return std::nullopt;
          return cutter.PlaceOn(side, a, {fraction, start.patches, *met});
        };
        const std::optional<VekPCurveSpan> fitted = FitBorder(surface, place, from, to);
        if (!fitted) return std::nullopt;
        made.borders[side] = *fitted;
      }
      cut.pieces.push_back(made);
    }
  }

  // The parts of the sections between patches of a chain that the cut leaves, run by run of the pieces before it.
  for (std::size_t across = 0; across < count; ++across) {
    const int a = static_cast<int>(across);
    for (int side = 0; side < 2; ++side) {
      for (int patch = 1; patch < cutter.Length(side); ++patch) {
        if (cut.KeepsSection(a, side, patch)) continue;
        std::optional<std::array<int, 2>> run;
        std::array<double, 2> span{};
        const auto close = [&] {
          if (!run) return;
          cut.sections.push_back({a, side, patch, *run, span});
          run.reset();
        };
        for (const CarriedCut::Piece& piece : cut.pieces) {
          if (piece.across != a) continue;
          const double from = piece.ends[0] < 0 ? 0.0 : cut.splits[piece.ends[0]].along[side];
          const double to = piece.ends[1] < 0 ? 1.0 : cut.splits[piece.ends[1]].along[side];
          if (piece.patches[side] >= patch) {
            close();
            continue;
          }
          if (!run)
            run = std::array<int, 2>{piece.ends[0], piece.ends[1]}, span = {from, to};
          else
            (*run)[1] = piece.ends[1], span[1] = to;
        }
        close();
      }
    }
  }

  // The rails end on the cut, on the patch where it lies there.
  struct RailTrim {
    Patch* patch;
    int k;
    VekPCurveSpan rail;
  };
  std::vector<RailTrim> trims;
  cut.rail_patches.resize(count);
  for (std::size_t across = 0; across < count; ++across) {
    for (int k = 0; k < 2; ++k) {
      const CarriedPoint& at = k == 0 ? followed[across].front() : followed[across].back();
      for (int side = 0; side < 2; ++side) {
        cut.rail_patches[across][side][k] = at.patches[side];
        const Side& trimmed = cutter.GetSide(side, at.patches[side], static_cast<int>(across));
        const double end = trimmed.GetEnd(k) + at.met.steps[side];
        // Where the cut only touches the far section at the rail, the rail shrinks to the point there.
        const VekPCurveSpan& border = trimmed.GetPatch().borders[Patch::kStartRail + k];
        if (std::abs(end - (side == CarriedCut::kArriving ? border.start : border.end)) <= resolution / 10) {
          trims.push_back({chains[side][at.patches[side]][across], k, {}});
          continue;
        }
        std::optional<VekPCurveSpan> rail = TrimRail(trimmed, k, end);
        if (!rail && reached[side] && at.patches[side] + 1 == cutter.Length(side)) rail = RunRailOn(trimmed, k, end);
        if (!rail) return std::nullopt;
        trims.push_back({chains[side][at.patches[side]][across], k, *rail});
      }
    }
  }
  // Neighbouring stretches must end their common rail on the same patch.
  for (std::size_t across = 0; across + (closed ? 0 : 1) < count; ++across) {
    const std::size_t next = (across + 1) % count;
    if (cut.rail_patches[across][0][1] != cut.rail_patches[next][0][0] ||
        cut.rail_patches[across][1][1] != cut.rail_patches[next][1][0])
      return std::nullopt;
  }

  for (const RailTrim& trim : trims) trim.patch->borders[Patch::kStartRail + trim.k] = trim.rail;
  for (const CarriedCut::Piece& piece : cut.pieces) {
    for (int side = 0; side < 2; ++side) {
      Patch& patch = *chains[side][piece.patches[side]][piece.across];
      VekSurLimits reach = patch.surface->GetLimits();
      const VekPCurveSpan& border = piece.borders[side];
      for (int i = 0; i <= kSamples; ++i) reach = reach.Union(border.curve->EvalUV(border.At(double(i) / kSamples)));
      patch.surface->SetLimits(patch.surface->GetMaxLimits().Intersection(reach));
    }
  }
  if (reached_past) *reached_past = reached;
  return cut;
}

}  // namespace

std::optional<CarriedCut> CarryCut(const Corner& corner, const std::array<std::vector<std::vector<Patch*>>, 2>& chains,
                                   bool closed, std::array<bool, 2> may_reach_past, std::array<bool, 2>* reached_past) {
  // Mirrored sections meet point by point; curved sides may leave the paths of a point skew.
  for (const bool floats : {false, true}) {
    if (std::optional<CarriedCut> cut = CarryCutWith(corner, chains, closed, may_reach_past, reached_past, floats))
      return cut;
  }
  return std::nullopt;
}

}  // namespace vek::freeform
