#include <vek/base/error.h>

#include <algorithm>
#include <cmath>

#include "freeform/blend/hermite_end.h"
#include "freeform/swept/sections/section_inputs.h"

namespace vek::freeform {
namespace {

using enum SectionInputs::Extra;

/// How a Hermite section leaves one of its two guides. Its derivatives are in proportion to its chord.
class BlendEnd {
 public:
  BlendEnd(const SectionInputs& in, int side)
      : path_(&in.path),
        side_(side),
        slope_(in.slopes[side] ? &*in.slopes[side] : nullptr),
        tension_(in.path, FindLaw(in, side), 1),
        curvature_tension_(in.path, FindLaw(in, 2 + side), 0) {
    if (slope_ && !slope_->HasSense()) sense_ = in.FindSense(*slope_, in.limits[side], in.limits[1 - side]);
  }

  int GetContinuity() const { return slope_ ? slope_->GetContinuity() : 0; }

  /// How the section of `degree` leaves the guide at `at`. `longest` is the longest chord of the blend.
  HermiteEnd GetEnd(const SweepPlace& place, const GuidePoint& at, double chord, int degree, double longest) const {
    if (!slope_) return {.point = at.point};
    const double tension = tension_.At(place);
    if (tension <= 0) ThrowNoSection(*path_, place, "a tension must be positive");
    RequireWithinReach("tension", tension, longest);
    RequirePolesApart(tension, degree, longest);
    const VekMathVector leaving = sense_ * slope_->GetDirection(place, at);
    const VekMathVector velocity = tension * chord * leaving;
    const int continuity = GetContinuity();
    if (continuity < 2) return {.point = at.point, .velocity = velocity, .continuity = continuity};
    const double curvature_tension = curvature_tension_.At(place);
    RequireWithinReach("curvature tension", curvature_tension, longest);
    return {.point = at.point,
            .velocity = velocity,
            .acceleration =
                GetAccelerationFor(velocity, slope_->GetCurvature(place, at, leaving), curvature_tension * chord),
            .continuity = continuity};
  }

 private:
  /// The poles after the first carry the slope and the curvature of the support; the last of them lies about
  /// continuity x tension x chord / degree from the guide. A tension that keeps them within the resolution of the
  /// guide even on the longest section turns every section within that distance: the contact asked for would hold on
  /// the guide only, one order lower in effect. Short sections alone are no reason to refuse, as where the wires meet.
  void RequirePolesApart(double tension, int degree, double longest) const {
    const int continuity = GetContinuity();
    const double resolution = path_->GetTolerance().Resolution();
    const double reach = continuity * tension * longest / degree;
    if (continuity < 1 || reach >= resolution) return;
    VekThrow<VekGeoOpInError>(kTensionWithinResolutionKey,
                              VekText("side ", side_ + 1, ": the tension ", tension, " keeps the poles that carry ",
                                      continuity == 1 ? "the tangency" : "the curvature", " within ", reach,
                                      " of the guide on the longest section (", longest, "), inside the resolution ",
                                      resolution, ": that contact would hold on the guide only"));
  }

  /// The sections are fitted within the resolution r. A tension of t chords sends the poles about t chords from the
  /// guide: beyond as many chords as the longest chord L holds resolutions (t > L / r), a section is a loop so long
  /// that the gap it crosses is below the resolution at its own scale, and no fit can hold it. The same bound holds
  /// the curvature tension, which is in chords too. Values that are no finite number are refused with it.
  void RequireWithinReach(const char* what, double tension, double longest) const {
    const double resolution = path_->GetTolerance().Resolution();
    const double reach = longest / resolution;
    if (std::abs(tension) <= reach) return;
    VekThrow<VekGeoOpInError>(kTensionBeyondReachKey,
                              VekText("side ", side_ + 1, ": the ", what, " ", tension, " is not within ", reach,
                                      " chords, as many as the longest section (", longest, ") holds resolutions (",
                                      resolution, "): no fit of the sections could hold it"));
  }

  static const VekLaw* FindLaw(const SectionInputs& in, int index) {
    return index < std::ssize(in.given.lengths) ? in.given.lengths[index].Get() : nullptr;
  }

  const SweepPath* path_;
  int side_;
  const SectionSlope* slope_;
  LawTrack tension_;
  LawTrack curvature_tension_;
  double sense_ = 1;
};

}  // namespace

SectionFamily MakeBlends(const SectionInputs& in) {
  in.AllowOnly("a blend", {kSlopes, kCurvature, kLengths});
  if (in.limits.size() != 2) ThrowUndefinedSection(VekText("a blend has two guides, not ", in.limits.size()));
  if (in.lengths.size() > 4) ThrowUndefinedSection("a blend has only four tensions");
  if (in.given.develop && !in.given.no_spine) ThrowUndefinedSection("a developable blend has no spine");
  const std::array ends = {BlendEnd(in, 0), BlendEnd(in, 1)};
  const int degree = 1 + ends[0].GetContinuity() + ends[1].GetContinuity();
  double longest = 0;
  for (const SweepPlace& place : in.stations)
    longest = std::max(longest, in.limits[0].At(place).point.DistanceTo(in.limits[1].At(place).point));
  return SectionFamily::Single([=, &in](const SweepPlace& place) {
    const GuidePoint first = in.limits[0].At(place);
    const GuidePoint second = in.limits[1].At(place);
    const double chord = first.point.DistanceTo(second.point);
    std::vector<VekMathPoint> poles = GetHermiteArc(ends[0].GetEnd(place, first, chord, degree, longest),
                                                    ends[1].GetEnd(place, second, chord, degree, longest));
    return Section{{VekKnotVector::Bezier(degree), std::move(poles)}};
  });
}

}  // namespace vek::freeform
