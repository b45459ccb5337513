/*
 * Sweeps one profile along one guide, with optional laws that turn and scale it on the way. Either
 * factory function hands an input with a solver to another sweep; otherwise it builds a sweep that
 * checks its input and makes its section function on request. That function fixes one anchor axis
 * when constructed. Every later section is then the motion from this axis to the axis at the place
 * asked for.
 */
#include <vek/base/error.h>
#include <vek/freeform/composite/proximity.h>

#include "freeform/swept/engine/sweep_base.h"
#include "freeform/swept/profile_placement.h"
#include "freeform/swept/sections/solved_sections.h"

namespace vek::freeform {
namespace {

/// The profile keeps its coordinates in a frame on the guide. The laws apply everywhere, at the anchor too.
class OneGuideSections final : public CarriedSection {
 public:
  /// The input's profile decides the anchor; `profile` may have been put in its place.
  OneGuideSections(const SweepPath& path, const VekSweepSettings& settings, const VekCrvUnspecSweepInput& input,
                   const VekFrFCompositeCurve& profile, bool wants_exact)
      : CarriedSection(profile),
        path_(path),
        reference_(input.reference),
        angle_(path, input.angle.Get()),
        scaling_(path, input.scaling.Get(), 1),
        wants_exact_(wants_exact) {
    anchor_ = path.AtGuide(path.GetGuide().GetStart());
    const auto moved = FindMovedAxis(*input.profile, input.position, GetUnturnedAxis(anchor_));
    if (!moved) anchor_ = FindAnchorPlace(path, *input.profile);
    // Neither law enters this axis. If the angle were included here, it would cancel out of the
    // motion at the anchor and the law would have no effect there.
    axis_ = moved ? *moved : GetUnturnedAxis(anchor_);
    to_local_ = VekMathTransformation::AxisToAxis(axis_, VekMathOIJK);
    ConvertProfile(path, settings.profile_tolerance);
  }

  VekMathTransformation GetMotion(const SweepPlace& place) const override {
    const VekMathAxis axis = GetAxis(path_, place);
    const VekMath3x3Matrix turn =
        VekMath3x3Matrix::FromColumns(axis.GetFirstDirection(), axis.GetSecondDirection(), axis.GetThirdDirection());
    // Read from the right: into the frame, scale about its origin, turn, then move to the place.
    // With a scaling of 1.5, a profile point 2 along the first direction of `axis_` lands 3 along
    // the first direction at the place.
    return VekMathTransformation(turn * scaling_.At(place), axis.GetOrigin().AsVector()) * to_local_;
  }

  VekMathAxis GetAxis(const SweepPath&, const SweepPlace& place) const override {
    const VekMathAxis axis = GetUnturnedAxis(place);
    const double angle = angle_.At(place);
    if (angle == 0) return axis;
    const VekMathVector first =
        std::cos(angle) * axis.GetFirstDirection() + std::sin(angle) * axis.GetSecondDirection();
    // Turning about the third direction keeps the section plane; an angle of pi/2 brings the first
    // direction onto the old second one.
    return VekMathAxis::FromThird(axis.GetOrigin(), axis.GetThirdDirection(), first);
  }

  void AddBreaks(int arc, std::vector<VekKnot>& breaks) const override {
    angle_.AddBreaks(arc, breaks);
    scaling_.AddBreaks(arc, breaks);
  }

  HeldCurves GetHeldCurves() const override {
    const double resolution = path_.GetTolerance().Resolution();
    const VekFrFCompositeCurve& profile = *GetProfile();
    // Turning and scaling both leave the axis origin fixed, so a profile through that origin
    // follows it at every place.
    const bool holds_guide = ComputeDistanceMinPtCcv(axis_.GetOrigin(), profile).distance <= resolution;
    // Fails when a law acts at the anchor, for example with a scaling of 2 there, or when the
    // profile's axis was moved away from the path's.
    const bool holds_profile = GetMotion(anchor_).IsIdentity(VekMathLooseEpsilon);
    return {{{holds_guide ? &path_.GetGuide() : nullptr}}, {{holds_profile ? &profile : nullptr}}};
  }

  VekMathAxis GetProfileAxis() const override { return axis_; }
  double GetProfileW() const override { return path_.ToW(anchor_); }
  bool WantsExactSurfaces() const override { return wants_exact_; }

 private:
  /// With a reference, the second direction is as near to its normal as the section plane allows.
  VekMathAxis GetUnturnedAxis(const SweepPlace& place) const {
    const VekFrFCompositeCurve& guide = path_.GetGuide();
    if (!reference_ && !has_support_) return path_.GetAxis(place);
    const std::optional<VekMathVector> normal =
        reference_ ? std::optional<VekMathVector>(reference_->GetNormalAlong(guide, place.on_guide))
                   : guide.EvalSupportNormal(place.on_guide);
    const VekMathDirection ahead = path_.GetPlane(place).GetNormal();
    // A normal along `ahead` would make the cross product below vanish and leave no first
    // direction.
    if (!normal || normal->IsParallel(ahead, path_.GetTolerance().SmallAngle())) {
      VekThrow<VekGeoOpInError>("GeoOpInSweepInvalidReference", "the reference gives no direction in a section plane");
    }
    // With `ahead` (0,0,1) and normal (0,1,1), the first direction is (1,0,0) and the second
    // (0,1,0), the normal's part in the plane. A reference takes precedence over the guide's
    // support.
    return VekMathAxis::FromThird(guide.EvalPoint(place.on_guide), ahead, normal->Cross(ahead));
  }

  // Held by reference, so the path must outlive this object. It must also stay declared before
  // `has_support_`, whose initialiser reads it.
  const SweepPath& path_;
  std::shared_ptr<const VekFrFRefElement> reference_;
  bool has_support_ = path_.GetGuide().HasSupport();
  LawTrack angle_;
  LawTrack scaling_;
  bool wants_exact_;
  SweepPlace anchor_;
  VekMathAxis axis_;
  VekMathTransformation to_local_;
};

class OneGuideSweep final : public SweepBase<VekCrvUnspecSweep> {
 public:
  // The base gets the guide before `input` is moved from, and `profile_` is read from `input_`,
  // which must therefore stay declared first.
  OneGuideSweep(VekGeoFactory& factory, VekCrvUnspecSweepInput input, bool wants_exact)
      : SweepBase(factory, input.guide.Get()),
        input_(std::move(input)),
        profile_(input_.profile),
        wants_exact_(wants_exact) {
    RequireCurve(input_.guide, "guide");
    RequireCurve(input_.profile, "profile");
    // Zero and rounding just below it are accepted.
    if (input_.scaling && input_.scaling->GetRange().low < -VekMathLooseEpsilon) {
      VekThrow<VekGeoOpInError>("GeoOpInSweepInvalidLaw", "the scaling law is negative somewhere");
    }
  }

 private:
  std::unique_ptr<SectionFunction> MakeSections(const SweepPath& path, const VekSweepSettings& settings) override {
    return std::make_unique<OneGuideSections>(path, settings, input_, *profile_, wants_exact_);
  }
  // `input_.profile` stays as it was, so sections made afterwards carry the new profile but still
  // find their anchor from the first one.
  void ReplaceProfile(const VekFrFCompositeCurve& profile) override { profile_ = &profile; }

  VekCrvUnspecSweepInput input_;
  VekRef<const VekFrFCompositeCurve> profile_;
  bool wants_exact_;
};

}  // namespace
}  // namespace vek::freeform

std::unique_ptr<VekCrvUnspecSweep> CreateCrvUnspecSweep(VekGeoFactory& factory, VekCrvUnspecSweepInput input) {
  if (input.solver) return vek::freeform::CreateSolvedSweep(factory, std::move(input));
  return std::make_unique<vek::freeform::OneGuideSweep>(factory, std::move(input), false);
}

std::unique_ptr<VekCrvUnspecSweep> CreateCanonicCrvUnspecSweep(VekGeoFactory& factory, VekCrvUnspecSweepInput input) {
  if (input.solver) return vek::freeform::CreateSolvedSweep(factory, std::move(input));
  return std::make_unique<vek::freeform::OneGuideSweep>(factory, std::move(input), true);
}
