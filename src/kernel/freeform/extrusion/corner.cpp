#include "freeform/extrusion/corner.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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
  VekFitted<VekPNurbs> fitted;
  // Where the sections do not mirror each other, the meeting may slip from one curve along which the sides cross onto
  // the other: a function that jumps fits no curve, and the corner is left to the crossing of the tubes.
  if (VekCatch([&] { fitted = VekApproximatePCurve(factory, surface, cut, {0, 1}, options); })) return std::nullopt;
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

/// The patches that a closed profile sweeps along one side of a corner, as one surface on the fraction g of the
/// profile, from 0 to the count of its stretches and on round, and the step by which the section slides.
class Tube {
 public:
  static std::optional<Tube> Of(std::span<Patch*> patches, bool at_end, double resolution) {
    Tube tube;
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
    const Side& side = sides_[stretch];
    const VekSurParam place = side.At(fraction, step);
    if (!side.GetSurface().GetMaxLimits().Contains(place, 1e-9)) return std::nullopt;
    return side.GetSurface().EvalPoint(place);
  }
  std::optional<VekMathPoint> PointAt(double g, double step) const {
    const auto [stretch, fraction] = Locate(g);
    return PointAt(stretch, fraction, step);
  }

 private:
  Tube() = default;

  std::vector<Side> sides_;
};

/// A point of the crossing: how far the arriving section slides, and where on the leaving tube it lies.
struct SeamPoint {
  double step_before = 0;
  double g_after = 0;  ///< Continuous along the crossing, so that it grows by the count of stretches once round.
  double step_after = 0;
  VekMathPoint point;
};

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

  /// Where the arriving tube meets a rail of the leaving one, near t along the arriving section (from 0 to the count
  /// of its stretches): t and the point there. Between samples the crossing is a cubic, which may miss the rail by
  /// more than a rail's end may: the rail's end is solved for itself.
  std::optional<std::pair<double, SeamPoint>> OnRail(int rail, double t, const SeamPoint& guess) const {
    const int count = before_.Count();
    const auto difference = [&](const std::array<double, 3>& at) -> std::optional<VekMathVector> {
      const int stretch = std::clamp(static_cast<int>(std::floor(at[0])), 0, count - 1);
      const std::optional<VekMathPoint> first = before_.PointAt(stretch, at[0] - stretch, at[1]);
      const std::optional<VekMathPoint> second = after_.PointAt(rail, 0.0, at[2]);
      if (!first || !second) return std::nullopt;
      return *first - *second;
    };
    std::array<double, 3> at{t, guess.step_before, guess.step_after};
    std::optional<VekMathVector> gap_vector = difference(at);
    if (!gap_vector) return std::nullopt;
    double gap = gap_vector->Norm();
    for (int iteration = 0; iteration < 40 && gap > 1e-9 * resolution_; ++iteration) {
      std::optional<std::array<double, 3>> step = NewtonStep(difference, at, *gap_vector);
      if (!step) return std::nullopt;
      std::array<double, 3> delta = *step;
      bool improved = false;
      for (int halving = 0; halving < 30 && !improved; ++halving) {
        const std::array<double, 3> trial{at[0] + delta[0], at[1] + delta[1], at[2] + delta[2]};
        const std::optional<VekMathVector> trial_vector = difference(trial);
        if (trial_vector && trial_vector->Norm() < gap) {
          at = trial, gap_vector = trial_vector, gap = trial_vector->Norm(), improved = true;
        }
        for (double& component : delta) component /= 2;
      }
      if (!improved) break;
    }
    // The same meeting as the cubic's, within a step between samples.
    if (gap > resolution_ / 10 || std::abs(at[0] - t) > 1.0 / 64 || at[0] < 0 || at[0] > count) return std::nullopt;
    const int stretch = std::clamp(static_cast<int>(std::floor(at[0])), 0, count - 1);
    return std::pair{at[0], SeamPoint{at[1], guess.g_after, at[2], *before_.PointAt(stretch, at[0] - stretch, at[1])}};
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

  /// Gaussian elimination with partial pivoting; false for a singular system.
  /// The Newton step that closes a difference of three unknowns, its Jacobian taken by central differences, or by
  /// one-sided ones where a side leaves the surfaces: none where neither side is defined or the Jacobian is singular.
  template <typename Difference>
  static std::optional<std::array<double, 3>> NewtonStep(const Difference& difference, const std::array<double, 3>& at,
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

  static bool SolveSquare(double (&matrix)[3][3], double (&right)[3], std::array<double, 3>& solution) {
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

  const Tube& before_;
  const Tube& after_;
  const Mitre& mitre_;
  double resolution_;
};

/// The crossing of two tubes, solved at samples along the arriving section, followed from sample to sample, and
/// between them a cubic through the four samples about a point. Where the tubes touch, the other curve along which
/// they cross passes through this one: a solution between samples might slip onto it, a cubic does not.
class Crossing {
 public:
  static constexpr int kSamples = 64;
  /// Where a face of one tube cuts a face of the other along one of its rulings, as a cylinder about the leaving
  /// direction cuts a flat face, the crossing keeps its g: it may only stand still within this.
  static constexpr double kStill = 1e-6;

  Crossing(const Tube& before, const SeamSolver& solver, double resolution)
      : before_(before), solver_(solver), resolution_(resolution) {}

  /// False where the path of a sample finds no point, or where the crossing does not run once round the leaving tube
  /// in its order.
  bool Follow() {
    const int count = before_.Count();
    samples_.assign(count, std::vector<SeamPoint>(kSamples + 1));
    std::vector<SeamPoint> followed;
    for (int stretch = 0; stretch < count; ++stretch) {
      for (int index = 0; index <= kSamples; ++index) {
        const double fraction = static_cast<double>(index) / kSamples;
        std::optional<SeamPoint> point;
        // Where the crossing passes a point at which the tubes touch, the other curve along which they cross passes
        // too: going on in a straight line keeps to this one.
        if (index >= 2) {
          const SeamPoint& a = samples_[stretch][index - 2];
          const SeamPoint& b = samples_[stretch][index - 1];
          point = solver_.Solve(
              stretch, fraction,
              {2 * b.step_before - a.step_before, 2 * b.g_after - a.g_after, 2 * b.step_after - a.step_after, {}});
        }
        if (!point && !followed.empty()) point = solver_.Solve(stretch, fraction, followed.back());
        if (!point) point = solver_.Solve(stretch, fraction, solver_.Guess(stretch, fraction));
        if (!point) return false;
        if (!followed.empty()) {
          const SeamPoint& previous = followed.back();
          point->g_after = previous.g_after + std::remainder(point->g_after - previous.g_after, count);
          const bool repeats = index == 0;  // The end of the stretch before.
          if (repeats ? point->point.DistanceTo(previous.point) > resolution_ / 10 ||
                            std::abs(point->g_after - previous.g_after) > 1e-6
                      : point->g_after < previous.g_after - kStill)
            return false;
        }
        samples_[stretch][index] = *point;
        followed.push_back(*point);
      }
    }
    // Once round both tubes, back to where it started.
    return std::abs(followed.back().g_after - followed.front().g_after - count) <= 1e-3 &&
           followed.back().point.DistanceTo(followed.front().point) <= resolution_ / 10;
  }

  std::optional<SeamPoint> At(int stretch, double fraction) const {
    const std::vector<SeamPoint>& samples = samples_[stretch];
    const double position = fraction * kSamples;
    const int low = std::clamp(static_cast<int>(std::floor(position)), 0, kSamples - 1);
    const int first = std::clamp(low - 1, 0, kSamples - 3);
    SeamPoint point;
    for (int i = first; i < first + 4; ++i) {
      double weight = 1;
      for (int j = first; j < first + 4; ++j) {
        if (j != i) weight *= (position - j) / (i - j);
      }
      point.step_before += weight * samples[i].step_before;
      point.g_after += weight * samples[i].g_after;
      point.step_after += weight * samples[i].step_after;
    }
    const std::optional<VekMathPoint> on_before =
        before_.PointAt(stretch, std::clamp(fraction, 0.0, 1.0), point.step_before);
    if (!on_before) return std::nullopt;
    point.point = *on_before;
    return point;
  }
  /// At t along the arriving section, from 0 to the count of stretches.
  std::optional<SeamPoint> At(double t) const {
    const int stretch = std::clamp(static_cast<int>(std::floor(t)), 0, before_.Count() - 1);
    return At(stretch, t - stretch);
  }

  /// Where g on the leaving tube is a value, which the crossing passes once: t in [0, count).
  std::optional<double> Reach(double g) const {
    const double first = samples_.front().front().g_after;
    const int count = before_.Count();
    g += count * std::ceil((first - g) / count);
    if (g - first <= 1e-12) return 0.0;
    for (int stretch = 0; stretch < count; ++stretch) {
      const std::vector<SeamPoint>& samples = samples_[stretch];
      if (samples.back().g_after < g) continue;
      const auto after = std::ranges::find_if(samples, [&](const SeamPoint& point) { return point.g_after >= g; });
      if (after == samples.begin()) return stretch;
      double low = static_cast<double>(after - samples.begin() - 1) / kSamples;
      double high = low + 1.0 / kSamples;
      for (int iteration = 0; iteration < 60 && high - low > 1e-14; ++iteration) {
        const double middle = (low + high) / 2;
        const std::optional<SeamPoint> point = At(stretch, middle);
        if (!point) return std::nullopt;
        (point->g_after < g ? low : high) = middle;
      }
      const double t = stretch + (low + high) / 2;
      return t >= count ? t - count : t;
    }
    return std::nullopt;
  }

  const SeamPoint& Sample(int stretch, int end) const { return samples_[stretch][end * kSamples]; }

 private:
  const Tube& before_;
  const SeamSolver& solver_;
  double resolution_;
  std::vector<std::vector<SeamPoint>> samples_;  ///< By stretch of the arriving section.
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
  if ((end - start) * (border.end - border.start) <= 0) return std::nullopt;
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

namespace vek::freeform {
namespace {

std::optional<VekPCurveSpan> FitBorder(VekSurface& surface, const std::function<std::optional<VekSurParam>(double)>& at,
                                       double start, double end) {
  VekGeoFactory& factory = surface.GetFactory();
  bool failed = false;
  const auto function = [&](double t) {
    const std::optional<VekSurParam> place = at(t);
    if (!place) failed = true;
    return place.value_or(VekSurParam{});
  };
  VekSplineApproximation options;
  options.tolerance = factory.GetResolution() / 10;
  VekFitted<VekPNurbs> fitted;
  // A function that jumps, as where it slips onto the other curve along which the tubes cross, fits no curve.
  if (VekCatch([&] { fitted = VekApproximatePCurve(factory, surface, function, {start, end}, options); }))
    return std::nullopt;
  if (failed || !fitted.geometry || fitted.deviation > factory.GetResolution() / 2) return std::nullopt;
  return VekPCurveSpan{fitted.geometry, start, end, kVekPositive};
}

bool AreComplementary(const CornerSeam::Split& a, const CornerSeam::Split& b) {
  return (a.arriving < 0 && b.leaving < 0) || (a.leaving < 0 && b.arriving < 0);
}

void Merge(CornerSeam::Split& into, const CornerSeam::Split& other) {
  into.arriving = std::max(into.arriving, other.arriving);
  into.leaving = std::max(into.leaving, other.leaving);
}

}  // namespace

std::optional<CornerSeam> SeamAtCorner(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving) {
  if (arriving.size() != leaving.size() || arriving.empty() || !arriving.front()->surface) return std::nullopt;
  if (std::acos(std::clamp(corner.arriving.Dot(corner.leaving), -1.0, 1.0)) > kLargestTurn) return std::nullopt;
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
  if (!crossing.Follow()) return std::nullopt;

  // Where each rail ends on the crossing, along the arriving section.
  std::vector<std::pair<double, CornerSeam::Split>> places;
  for (int stretch = 0; stretch < count; ++stretch)
    places.push_back({static_cast<double>(stretch), {stretch, -1, crossing.Sample(stretch, 0).point}});
  std::vector<double> reached(count);
  std::vector<SeamPoint> on_rails(count);
  for (int stretch = 0; stretch < count; ++stretch) {
    const std::optional<double> near = crossing.Reach(stretch);
    const std::optional<SeamPoint> guess = near ? crossing.At(*near) : std::nullopt;
    const std::optional<std::pair<double, SeamPoint>> met =
        guess ? solver.OnRail(stretch, *near, *guess) : std::nullopt;
    if (!met) return std::nullopt;
    const auto& [t, point] = *met;
    reached[stretch] = t >= count ? t - count : t;
    on_rails[stretch] = point;
    places.push_back({reached[stretch], {-1, stretch, point.point}});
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
  for (const auto& [t, split] : splits) seam.splits.push_back(split);
  for (std::size_t index = 0; index < splits.size(); ++index) {
    const double start = splits[index].first;
    const double end = index + 1 < splits.size() ? splits[index + 1].first : count;
    if (end - start <= 1e-12) return std::nullopt;
    const double middle = (start + end) / 2;
    const int stretch = std::clamp(static_cast<int>(std::floor(middle)), 0, count - 1);
    const std::optional<SeamPoint> at_middle = crossing.At(stretch, middle - stretch);
    if (!at_middle) return std::nullopt;
    const auto [owner, fraction] = after->Locate(at_middle->g_after);
    const double base = at_middle->g_after - fraction;
    const Side& on_before = before->GetSide(stretch);
    const Side& on_after = after->GetSide(owner);
    const std::optional<VekPCurveSpan> first = FitBorder(
        *arriving[stretch]->surface,
        [&](double t) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = crossing.At(stretch, t - stretch);
          if (!point) return std::nullopt;
          return on_before.At(t - stretch, point->step_before);
        },
        start, end);
    const std::optional<VekPCurveSpan> second = FitBorder(
        *leaving[owner]->surface,
        [&](double t) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = crossing.At(stretch, t - stretch);
          if (!point) return std::nullopt;
          return on_after.At(std::clamp(point->g_after - base, 0.0, 1.0), point->step_after);
        },
        start, end);
    const std::optional<SeamPoint> at_start = crossing.At(stretch, start - stretch);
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
        [&](double t) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = crossing.At(stretch, t);
          if (!point) return std::nullopt;
          return side.At(t, point->step_before);
        },
        0, 1);
    if (!section) return std::nullopt;
    trimmed_before[stretch].section = *section;
    for (const int rail : {0, 1}) {
      const VekPCurveSpan& border = arriving[stretch]->borders[Patch::kStartRail + rail];
      const SeamPoint& sample = crossing.Sample(stretch, rail);
      const std::optional<double> t = RailParameterAt(side, rail, crossing.Sample(rail == 0 ? stretch : next, 0).point,
                                                      border.end + sample.step_before, resolution);
      if (!t) return std::nullopt;
      trimmed_before[stretch].rails[rail] = TrimRail(side, rail, *t);
      if (!trimmed_before[stretch].rails[rail]) return std::nullopt;
    }

    const Side& other = after->GetSide(stretch);
    const double start = reached[stretch];
    double end = reached[next];
    if (end <= start) end += count;
    const std::optional<SeamPoint> first = crossing.At(start);
    if (!first) return std::nullopt;
    const double base = stretch + count * std::round((first->g_after - stretch) / count);
    const auto on_crossing = [&](double t) -> std::optional<SeamPoint> {
      const bool wraps = t >= count;
      std::optional<SeamPoint> point = crossing.At(wraps ? t - count : t);
      if (point && wraps) point->g_after += count;
      return point;
    };
    const std::optional<VekPCurveSpan> other_section = FitBorder(
        *leaving[stretch]->surface,
        [&](double t) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = on_crossing(t);
          if (!point) return std::nullopt;
          return other.At(std::clamp(point->g_after - base, 0.0, 1.0), point->step_after);
        },
        start, end);
    if (!other_section) return std::nullopt;
    trimmed_after[stretch].section = *other_section;
    for (const int rail : {0, 1}) {
      const VekPCurveSpan& border = leaving[stretch]->borders[Patch::kStartRail + rail];
      const std::optional<SeamPoint> point = on_rails[rail == 0 ? stretch : next];
      const std::optional<double> t =
          point ? RailParameterAt(other, rail, point->point, border.start + point->step_after, resolution)
                : std::nullopt;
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

}  // namespace vek::freeform
