/*
 * Computes the axis systems that travel along a spine, their section normals, and the places whose
 * section passes through a point. The constructor settles the plane normal, then a fixed viewing
 * direction or a roll to carry, then the corner tilts, each step relying on the earlier ones. Axes
 * and searches both start from the untilted normal that the type prescribes and turn it by the
 * tilt at the place. The search tree, the viewing direction check and a roll not taken from a
 * model are worked out on first need and kept in mutable members.
 */
#include "freeform/frames/frame_engine.h"

#include <vek/base/error.h>
#include <vek/math/solvers.h>

using namespace vek::freeform;

namespace {

// The length of the rotation vector is the angle and its direction the axis, so a zero vector has
// no axis to turn about.
VekMathVector Rotate(const VekMathVector& vector, const VekMathVector& rotation) {
  return rotation.SquareNorm() == 0 ? vector : vector.Rotated(rotation, rotation.Norm());
}

/// The given normal or the tangent at the start, pointing the way that the path goes.
VekMathDirection ChoosePlaneNormal(const ArcPath& path, const std::optional<VekMathDirection>& given) {
  const VekFrFCCvParam start = path.ToParam(0);
  if (!given) return path.EvalTangent(start);
  // The chord from start to end shows which way the path goes. On a closed path it vanishes, so
  // the tangent at the start decides instead.
  double advance = given->Dot(path.EvalPoint(path.ToParam(1)) - path.EvalPoint(start));
  if (std::abs(advance) <= path.GetTolerance().Resolution()) advance = given->Dot(path.EvalTangent(start));
  return advance < 0 ? -*given : *given;
}

}  // namespace

VekFrFMovingFrame::Engine::Engine(std::shared_ptr<const ArcPath> path, const VekMovingFrameStruct& description,
                                  const Engine* model)
    : path_(std::move(path)),
      type_(description.type),
      view_(description.viewing_direction),
      // The sections on the two sides of a corner must be those that its mitre mirrors, as the least turn gives them.
      multiple_views_(description.multiple_viewing_directions && type_ == VekMovingFrameType::kOrtho &&
                      !HasCorner(*path_)) {
  if (type_ == VekMovingFrameType::kParallelToPlane) {
    plane_normal_ = ChoosePlaneNormal(*path_, model ? model->plane_normal_ : description.plane_normal);
  }
  if (description.variable_viewing_direction && type_ == VekMovingFrameType::kOrtho && view_) {
    // Emptying view_ is what makes the roll a carried one; start_view_ then fixes where that roll
    // begins.
    start_view_ = std::exchange(view_, std::nullopt);
  }
  if (!view_ && model) {
    view_ = model->view_;
    // On the same path object the model's roll is shared; on another path a new roll is fitted to
    // it.
    if (!view_) roll_ = path_ == model->path_ ? model->roll_ : std::make_shared<CarriedRoll>(path_, model->GetRoll());
  } else if (!view_ && !start_view_ && type_ == VekMovingFrameType::kOrtho) {
    view_ = FindSteadyViewingDirection(*path_);
  } else if (!view_ && !start_view_) {
    view_ = FindNaturalViewingDirection(*path_);
    if (type_ == VekMovingFrameType::kParallelToPlane) {
      view_ = VekMathAxis::FromThird(VekMathO, plane_normal_, *view_).GetFirstDirection();
    }
  }
  // Pseudo-ortho normals are the part of the tangent across the viewing direction, which must not
  // vanish, so the check comes before SmoothCorners forms the first of them.
  if (type_ == VekMovingFrameType::kPseudoOrtho) RequireViewAcrossSpine();
  if (description.smooth_angle > 0) SmoothCorners(description.smooth_angle);
}

VekMathVector VekFrFMovingFrame::Engine::UnsmoothedNormal(const VekMathVector& tangent) const {
  if (type_ == VekMovingFrameType::kParallelToPlane) return plane_normal_;
  // With the viewing direction along Z, a pseudo-ortho tangent of (0.6, 0, 0.8) gives the normal
  // (1, 0, 0), so the section contains the viewing direction.
  return type_ == VekMovingFrameType::kOrtho ? tangent : tangent.Rejection(*view_).Normalized();
}

VekMathVector VekFrFMovingFrame::Engine::NormalFrom(const VekFrFCCvParam& place, const VekMathVector& tangent) const {
  return Rotate(UnsmoothedNormal(tangent), TiltAt(place));
}

VekMathAxis VekFrFMovingFrame::Engine::EvalAxis(const VekFrFCCvParam& place) const {
  if (view_) RequireViewAcrossSpine();
  const VekMathVector tangent = path_->EvalTangent(place);
  if (tangent.SquareNorm() == 0 && type_ != VekMovingFrameType::kParallelToPlane) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInDegenerateSpine", "an arc of the spine is a single point");
  }
  const VekMathVector tilt = TiltAt(place);
  const VekMathDirection third = Rotate(UnsmoothedNormal(tangent), tilt);
  // A carried roll is square to the tangent and has to tilt with the section to stay in it, while
  // a fixed view is used as it is. With third along Z and the view along Y, first is Y x Z = X and
  // the second direction Z x X = Y.
  const VekMathDirection first = (view_ ? VekMathVector(*view_) : Rotate(GetRoll().Eval(place), tilt)).Cross(third);
  return {path_->EvalPoint(place), first, VekMathDirection::FromUnit(third.Cross(first)), third};
}

/// The blend takes the whole arc, so that the frame has no break inside it, and is flat at both ends.
VekMathVector VekFrFMovingFrame::Engine::TiltAt(const VekFrFCCvParam& place) const {
  if (tilts_.empty()) return {};
  const auto& [start, end] = tilts_[place.index];
  if (start == end) return start;
  const double fraction = path_->FractionInArc(place);
  const double blend = fraction * fraction * (3 - 2 * fraction);
  return (1 - blend) * start + blend * end;
}

void VekFrFMovingFrame::Engine::SmoothCorners(double max_angle) {
  for (const Piece& piece : path_->GetPieces()) {
    if (!piece.is_junction) continue;
    const VekMathVector before = UnsmoothedNormal(path_->EvalTangent(piece.start));
    const VekMathVector after = UnsmoothedNormal(path_->EvalTangent(piece.end));
    const double angle = before.GetAngleTo(after);
    // The largest angle is below pi, so opposite normals, whose cross product gives no axis, are
    // passed over here.
    if (angle <= VekMathEpsilon || angle > max_angle) continue;
    tilts_.resize(path_->GetArcCount());
    tilts_[piece.start.index].end = angle / 2 * before.Cross(after).Normalized();
    // Each side turns half the angle, so both reach the same normal. For a corner from X to Y the
    // arc before ends at +pi/4 about Z, the arc after starts at -pi/4, and both normals are
    // (0.707, 0.707, 0).
    tilts_[piece.end.index].start = -tilts_[piece.start.index].end;
  }
}

void VekFrFMovingFrame::Engine::RequireViewAcrossSpine() const {
  // A piece turns less than this, so one that starts farther from the viewing direction cannot reach it.
  constexpr double kSafeSine = 0.5;
  if (view_is_checked_) return;
  for (const Piece& piece : path_->GetPieces()) {
    if (piece.is_junction) continue;
    const VekFrFArc part = path_->AsArc(piece);
    const auto sine = [&](double param) {
      const VekMathVector ahead =
          type_ == VekMovingFrameType::kParallelToPlane ? VekMathVector(plane_normal_) : part.EvalTangent(param);
      // A place without a tangent counts as fully across, since it says nothing about the viewing
      // direction; EvalAxis reports it separately.
      return ahead.SquareNorm() == 0 ? 1 : view_->Cross(ahead).Norm();
    };
    if (sine(piece.start.param) > kSafeSine) continue;
    if (VekFindLocalMinimum(sine, {part.limits.low, part.limits.high}).value <= path_->GetTolerance().SmallAngle()) {
      VekThrow<VekFrFOpeInputError>("FrFOpeInViewingDirectionAlongSpine",
                                    VekText("the viewing direction is normal to a section on arc ", piece.start.index));
    }
  }
  view_is_checked_ = true;
}

const CarriedRoll& VekFrFMovingFrame::Engine::GetRoll() const {
  if (roll_) return *roll_;
  if (start_view_) {
    const VekMathVector tangent = path_->EvalTangent(path_->ToParam(0));
    if (tangent.IsParallel(*start_view_, path_->GetTolerance().SmallAngle())) {
      VekThrow<VekFrFOpeInputError>("FrFOpeInViewingDirectionAlongSpine",
                                    "the viewing direction is normal to the first section");
    }
    roll_ = std::make_shared<CarriedRoll>(path_, start_view_);
  } else if (multiple_views_) {
    roll_ = std::make_shared<CarriedRoll>(path_, FindBendingPlaneNormals(*path_));
  } else {
    roll_ = std::make_shared<CarriedRoll>(path_);
  }
  return *roll_;
}

std::vector<VekFrFCCvParam> VekFrFMovingFrame::Engine::FindRollBreaks() const {
  if (view_ || !multiple_views_) return {};
  return GetRoll().FindRateBreaks();
}

template <class Answer>
Answer VekFrFMovingFrame::Engine::Search(const VekMathPoint& point, Answer (ZeroSearch::*find)() const) const {
  const bool follows_tangent = type_ == VekMovingFrameType::kOrtho && tilts_.empty();
  // The path's own tree serves only where the normal is the bare tangent; other normals need a
  // tree of their own, built once.
  if (!follows_tangent && !tree_) {
    tree_ = path_->BuildTree([&](const auto& place, const auto& tangent) { return NormalFrom(place, tangent); });
  }
  const double resolution = path_->GetTolerance().Resolution();
  const auto height = [&](const VekFrFCCvParam& place) {
    // The signed distance of the point from the section plane at the place, zero where the section
    // passes through the point.
    return (point - path_->EvalPoint(place)).Dot(EvalNormal(place));
  };
  const auto may_face = [&](const PathBound& bound) { return bound.MayFace(point, resolution); };
  return (ZeroSearch{*path_, follows_tangent ? path_->GetTree() : *tree_, height, may_face, point}.*find)();
}

std::vector<VekFrFCCvPoint> VekFrFMovingFrame::Engine::ProjectAll(const VekMathPoint& point) const {
  return Search(point, &ZeroSearch::FindAll);
}

std::optional<VekFrFCCvPoint> VekFrFMovingFrame::Engine::Project(const VekMathPoint& point) const {
  return Search(point, &ZeroSearch::FindNearest);
}
