/*
 * Sweeps a profile along two guides. For a place on the path, a frame is built from the points of
 * both guides, and the profile is moved from its own frame into that one. The geometry is in
 * BiRailSections: its constructor settles place, anchors, width and local frame, in that order,
 * and the motions are then derived from them. BiRailSweep keeps the input and the profile in use,
 * and passes both on when the sections are made.
 */
#include <vek/base/error.h>
#include <vek/freeform/composite/proximity.h>

#include "freeform/swept/engine/sweep_base.h"
#include "freeform/swept/profile_placement.h"

namespace vek::freeform {
namespace {

/// The profile keeps its coordinates, up to a scale, in a frame whose origin is on the first guide and whose first
/// direction leads to the second.
class BiRailSections final : public CarriedSection {
 public:
  /// The input's profile decides the anchors; `profile` may have been put in its place.
  BiRailSections(const SweepPath& path, const VekSweepSettings& settings, const VekBiRailSweepInput& input,
                 const VekFrFCompositeCurve& profile)
      : CarriedSection(profile),
        path_(path),
        rails_{GuideTrack(path, *input.guides[0]), GuideTrack(path, *input.guides[1])},
        scales_(input.scales_profile) {
    // The place has to be known before the anchors are chosen, because ChooseAnchors reads the
    // guide points there. The start of the guide is kept only if the profile is to be moved;
    // otherwise the place is looked for from the profile itself.
    place_ = path.AtGuide(path.GetGuide().GetStart());
    const auto moved = FindMovedAxis(*input.profile, input.position, path.GetAxis(place_));
    if (!moved) place_ = FindAnchorPlace(path, *input.profile);
    anchors_ = input.anchors ? *input.anchors : ChooseAnchors(*input.profile, moved);
    const VekMathVector across = anchors_[1] - anchors_[0];
    width_ = across.Norm();
    // GetMotion divides by this width, and MakeAxis needs a direction between the anchors.
    if (width_ <= path.GetTolerance().Resolution()) {
      VekThrow<VekGeoOpInError>("GeoOpInSweepInvalidAnchors", "the two anchors of the profile coincide");
    }
    axis_ = MakeAxis(anchors_[0], across, moved ? moved->GetThirdDirection() : path.GetPlane(place_).GetNormal());
    to_local_ = VekMathTransformation::AxisToAxis(axis_, VekMathOIJK);
    ConvertProfile(path, settings.profile_tolerance);
  }

  // Read from right to left: the profile goes into the local frame, is scaled about the first
  // anchor, and is placed on the guides. With anchors 20 apart and guides 30 apart the factor is
  // 1.5, which puts the second anchor on the second guide. Without scaling, that anchor only lies
  // in the guide's direction.
  VekMathTransformation GetMotion(const SweepPlace& place) const override {
    const auto [axis, width] = GetPose(place);
    return VekMathTransformation::Placement(axis) *
           VekMathTransformation(VekMath3x3Matrix() * (scales_ ? width / width_ : 1), {}) * to_local_;
  }

  // The first guide is the one the sweep base is built on, so only the second has breaks to add
  // here.
  void AddBreaks(int arc, std::vector<VekKnot>& breaks) const override { rails_[1].AddBreaks(arc, breaks); }

  HeldCurves GetHeldCurves() const override {
    const double resolution = path_.GetTolerance().Resolution();
    HeldCurves held;
    for (int side : {0, 1}) {
      // The first anchor follows its guide at any scale, the second only when the width is
      // adapted. Even then the surface holds the guide only if the profile passes through the
      // anchor, which anchors from the input need not satisfy.
      const bool is_held =
          (side == 0 || scales_) && ComputeDistanceMinPtCcv(anchors_[side], *GetProfile()).distance <= resolution;
      held.guides.push_back({is_held ? &rails_[side].GetGuide() : nullptr});
    }
    const VekMathTransformation motion = GetMotion(place_);
    // The motion is affine, so no point inside the box moves further than the corner that moves
    // most. Testing the corners therefore covers the whole profile.
    const auto stays = [&](const VekMathPoint& point) { return point.DistanceTo(motion * point) <= resolution; };
    held.profiles.push_back({std::ranges::all_of(GetProfile()->GetBox().GetCorners(), stays) ? GetProfile() : nullptr});
    return held;
  }

  VekMathAxis GetAxis(const SweepPath&, const SweepPlace& place) const override { return GetPose(place).axis; }
  VekMathAxis GetProfileAxis() const override { return axis_; }
  double GetProfileW() const override { return path_.ToW(place_); }

  // Gives -1 when the second anchor comes first along the profile, as it does after ChooseAnchors
  // has swapped the ends.
  int GetProfileIndicator() const {
    const VekFrFCompositeCurve& profile = *GetProfile();
    const auto foot = [&](int side) { return ComputeDistanceMinPtCcv(anchors_[side], profile).param; };
    return profile.IsAfter(foot(0), foot(1)) ? -1 : 1;
  }

 private:
  struct Pose {
    VekMathAxis axis;
    double width;
  };

  static VekMathAxis MakeAxis(const VekMathPoint& origin, const VekMathDirection& across, const VekMathVector& ahead) {
    if (across.IsParallel(ahead, VekMathLooseEpsilon)) {
      VekThrow<VekGeoOpInError>("GeoOpInSweepInvalidAnchors", "the anchors of the profile lie along the spine");
    }
    // Removing the part along `across` from the forward direction makes the two perpendicular, so
    // the first direction leads exactly to the second point.
    return VekMathAxis::FromThird(origin, ahead.Rejection(across), across);
  }

  Pose GetPose(const SweepPlace& place) const {
    const VekMathPoint origin = rails_[0].At(place).point;
    VekMathVector across = rails_[1].At(place).point - origin;
    // Taken before the loop changes `across`: where the guides meet, a scaled profile must shrink
    // to the true width, and only the direction is borrowed.
    const double width = across.Norm();
    // Where the guides meet, the direction between them is that of a section a little way off.
    const VekCrvLimits& limits = path_.GetGuide().GetArc(place.on_guide.index).limits;
    // The place moves towards the middle of the arc, 1e-5 of the way at first and four times as
    // far each time, which makes nine tries at most. Guides that are far enough apart skip the
    // loop.
    for (double share = 1e-5; across.Norm() < 10 * path_.GetTolerance().SmallLength() && share < 1; share *= 4) {
      const SweepPlace near =
          path_.AtGuide({place.on_guide.index, std::lerp(place.on_guide.param, limits.Middle(), share)});
      across = rails_[1].At(near).point - rails_[0].At(near).point;
    }
    if (across.SquareNorm() == 0) VekThrow<VekGeoOpInError>("GeoOpInSweepInvalidSection", "the two guides coincide");
    return {MakeAxis(origin, across, path_.GetPlane(place).GetNormal()), width};
  }

  /// The ends of an open profile, each for the guide on its side; the points of a closed one that are nearest to them.
  std::array<VekMathPoint, 2> ChooseAnchors(const VekFrFCompositeCurve& profile,
                                            const std::optional<VekMathAxis>& moved) const {
    const VekMathPoint start = profile.GetStartPoint(), end = profile.GetEndPoint();
    const bool is_closed = start.DistanceTo(end) <= path_.GetTolerance().Resolution();
    if (moved && !is_closed) return {start, end};
    const VekMathPoint first = rails_[0].At(place_).point, second = rails_[1].At(place_).point;
    // The ends are swapped when they run against the guides. With start at x = 10, end at x = 0
    // and guides at x = 0 and x = 10, the product is -100, so the end becomes the first anchor.
    if (!is_closed) return (end - start).Dot(second - first) < 0 ? std::array{end, start} : std::array{start, end};
    if (moved) VekThrow<VekGeoOpInError>("GeoOpInSweepInvalidAnchors", "a closed profile that is moved needs anchors");
    return {ComputeDistanceMinPtCcv(first, profile).point, ComputeDistanceMinPtCcv(second, profile).point};
  }

  // Held by reference, so the path must outlive the sections.
  const SweepPath& path_;
  std::array<GuideTrack, 2> rails_;
  bool scales_;
  SweepPlace place_;
  std::array<VekMathPoint, 2> anchors_;
  double width_ = 0;
  VekMathAxis axis_;
  VekMathTransformation to_local_;
};

class BiRailSweep final : public SweepBase<VekBiRailSweep> {
 public:
  // The base is initialised first and so reads the guide before `input` is moved from. The profile
  // is then read from `input_`, which must stay declared ahead of `profile_`.
  BiRailSweep(VekGeoFactory& factory, VekBiRailSweepInput input)
      : SweepBase(factory, input.guides[0].Get()), input_(std::move(input)), profile_(input_.profile) {
    RequireCurve(input_.guides[0], "first guide");
    RequireCurve(input_.guides[1], "second guide");
    RequireCurve(input_.profile, "profile");
  }

  int GetProfileIndicator() override { return GetSections<BiRailSections>().GetProfileIndicator(); }

 private:
  std::unique_ptr<SectionFunction> MakeSections(const SweepPath& path, const VekSweepSettings& settings) override {
    return std::make_unique<BiRailSections>(path, settings, input_, *profile_);
  }
  void ReplaceProfile(const VekFrFCompositeCurve& profile) override { profile_ = &profile; }

  VekBiRailSweepInput input_;
  VekRef<const VekFrFCompositeCurve> profile_;
};

}  // namespace
}  // namespace vek::freeform

std::unique_ptr<VekBiRailSweep> CreateBiRailSweep(VekGeoFactory& factory, VekBiRailSweepInput input) {
  return std::make_unique<vek::freeform::BiRailSweep>(factory, std::move(input));
}
