#pragma once

#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/surfaces/surface.h>

#include <array>
#include <functional>
#include <optional>

#include "freeform/extrusion/corner.h"
#include "freeform/extrusion/patch.h"

// The sides of a corner, as the trims and the crossings of the corner see them: how each section slides along its
// rails, where the sections of two sides meet, and the borders that a cut leaves.

namespace vek::freeform::corner {

/// Beyond it the two sides fold back on each other and no plane can share them out.
constexpr double kLargestTurn = 175.0 / 180.0 * 3.14159265358979323846;

/// Whether the centre turns so far at a corner that no plane can share out its sides.
bool TurnsTooFar(const Corner& corner);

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

/// Where the line of the parameter plane from `start` along `direction` reaches the mitre, as the step along it.
std::optional<double> SlideToMitre(const VekSurface& surface, const VekSurParam& start, const VekSurParam& direction,
                                   const Mitre& mitre, double resolution);

/// One side of a corner: how its section slides along its rails.
class Side {
 public:
  /// `at_end`: the patch arrives at the corner, whose section is its end section. `curved`: rails may also be conics
  /// of the parameter plane, as where a straight edge of the profile sweeps a plane along an arc or an ellipse.
  static std::optional<Side> Of(const Patch& patch, bool at_end, double resolution, bool curved = false);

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
  std::optional<MeetingPoint> Solve(double fraction, const MeetingPoint* near = nullptr) const;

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
  void Descend(double fraction, std::array<double, 3>& at, double& gap, bool floats) const;

  const Side& before_;
  const Side& after_;
  const Mitre& mitre_;
  double resolution_;
  bool floats_;
};

/// The step by which a point of a side's section slides to the patch's far section, as it stands: where another corner
/// has trimmed the patch there, its cut.
std::optional<double> ReachOf(const Side& side, double fraction);

/// The new borders of one side.
struct TrimmedSide {
  VekPCurveSpan section;
  std::array<std::optional<VekPCurveSpan>, 2> rails;
};

/// The samples along each border by which a trimmed patch's surface is given the limits that its borders reach.
constexpr int kSamples = 16;

/// A p-curve through the places that `at` gives between two parameters, within a tenth of the resolution; nothing
/// where `at` has none somewhere. A cut along which the tubes cross is a smooth curve that a few hundred samples fit;
/// one that slips from one branch of the crossing to another jumps, and the fit gives up after a bounded count of them
/// rather than refining round the jump.
std::optional<VekPCurveSpan> FitBorder(VekSurface& surface, const std::function<std::optional<VekSurParam>(double)>& at,
                                       double start, double end);

/// Gives a patch the borders trimmed at its end at the corner (`at_end`) or at its start, and its surface the limits
/// that they reach.
void Apply(Patch& patch, bool at_end, const TrimmedSide& trimmed);

/// The parameter of a rail of a side where it passes through a point, from its parameter near there.
std::optional<double> RailParameterAt(const Side& side, int rail, const VekMathPoint& point, double near,
                                      double resolution);

/// The rail of a side, trimmed at its parameter `at` on the corner's end; nothing where that turns it round.
std::optional<VekPCurveSpan> TrimRail(const Side& side, int rail, double at);

/// A straight rail of a side that a cut ends at its parameter `at` past its far end, onto the surface run on there.
/// It runs backwards until the corner that trims that end cuts it; nothing for a curved rail or one shrunk to a point.
std::optional<VekPCurveSpan> RunRailOn(const Side& side, int rail, double at);

}  // namespace vek::freeform::corner
