#include <algorithm>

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

  /// The Bezier poles that this end decides, from the guide inwards.
  std::vector<VekMathPoint> GetPoles(const SweepPlace& place, const GuidePoint& at, double chord, int degree) const {
    if (!slope_) return {at.point};
    const double tension = tension_.At(place);
    if (tension <= 0) ThrowNoSection(*path_, place, "a tension must be positive");
    const VekMathVector leaving = sense_ * slope_->GetDirection(place, at);
    const double speed = tension * chord;
    const VekMathVector step = speed / degree * leaving;
    if (GetContinuity() < 2) return {at.point, at.point + step};
    const VekMathVector acceleration =
        speed * speed * slope_->GetCurvature(place, at, leaving) + curvature_tension_.At(place) * chord * leaving;
    return {at.point, at.point + step, at.point + 2 * step + acceleration / (degree * (degree - 1))};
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
    std::vector<VekMathPoint> poles = ends[0].GetPoles(place, first, chord, degree);
    std::ranges::reverse_copy(ends[1].GetPoles(place, second, chord, degree), std::back_inserter(poles));
    return Section{{VekKnotVector::Bezier(degree), std::move(poles)}};
  });
}

}  // namespace vek::freeform
