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
        slope_(in.slopes[side] ? &*in.slopes[side] : nullptr),
        tension_(in.path, FindLaw(in, side), 1),
        curvature_tension_(in.path, FindLaw(in, 2 + side), 0) {
    if (slope_ && !slope_->HasSense()) sense_ = in.FindSense(*slope_, in.limits[side], in.limits[1 - side]);
  }

  int GetContinuity() const { return slope_ ? slope_->GetContinuity() : 0; }

  /// How the section leaves the guide at `at`.
  HermiteEnd GetEnd(const SweepPlace& place, const GuidePoint& at, double chord) const {
    if (!slope_) return {.point = at.point};
    const double tension = tension_.At(place);
    if (tension <= 0) ThrowNoSection(*path_, place, "a tension must be positive");
    const VekMathVector leaving = sense_ * slope_->GetDirection(place, at);
    const VekMathVector velocity = tension * chord * leaving;
    const int continuity = GetContinuity();
    if (continuity < 2) return {.point = at.point, .velocity = velocity, .continuity = continuity};
    return {.point = at.point,
            .velocity = velocity,
            .acceleration = GetAccelerationFor(velocity, slope_->GetCurvature(place, at, leaving),
                                               curvature_tension_.At(place) * chord),
            .continuity = continuity};
  }

 private:
  static const VekLaw* FindLaw(const SectionInputs& in, int index) {
    return index < std::ssize(in.given.lengths) ? in.given.lengths[index].Get() : nullptr;
  }

  const SweepPath* path_;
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
  return SectionFamily::Single([=, &in](const SweepPlace& place) {
    const GuidePoint first = in.limits[0].At(place);
    const GuidePoint second = in.limits[1].At(place);
    const double chord = first.point.DistanceTo(second.point);
    std::vector<VekMathPoint> poles =
        GetHermiteArc(ends[0].GetEnd(place, first, chord), ends[1].GetEnd(place, second, chord));
    return Section{{VekKnotVector::Bezier(degree), std::move(poles)}};
  });
}

}  // namespace vek::freeform
