/*
 * Checks the description of a moving frame, keeps it beside the spine, and answers queries through
 * a shared engine that is built at the first one. Changing the description or the spine never
 * alters an engine in place: a new one is built with the old as its model, so copies that share
 * the old engine keep their answers. Places found by the engine are turned into spine parameters
 * with ToW on the way out.
 */
#include <vek/freeform/frames/moving_frame.h>

#include <vek/base/error.h>

#include "freeform/frames/frame_engine.h"

namespace {

void RequireValid(const VekMovingFrameStruct& description) {
  const char* fault = nullptr;
  if (description.type < VekMovingFrameType::kParallelToPlane || description.type > VekMovingFrameType::kPseudoOrtho) {
    fault = "an unknown type";
  } else if (!description.plane_normal.value_or(VekMathK).IsFinite() ||
             !description.viewing_direction.value_or(VekMathK).IsFinite()) {
    fault = "a direction that is not finite";
  } else if (!(description.smooth_angle >= 0 && description.smooth_angle < VekPI)) {
    fault = "a smoothing angle outside [0, pi)";
  }
  if (fault) VekThrow<VekFrFOpeInputError>("FrFOpeInBadMovingFrame", VekText("a moving frame has ", fault));
}

/// The small rotation, as a vector, that takes one axis system to a nearby one.
VekMathVector RotationBetween(const VekMathAxis& from, const VekMathAxis& to) {
  // For a small turn w, each direction e contributes w less its part along e, and the three add up
  // to 2w, hence the half. A turn of 0.01 about Z gives sin(0.01) from X, the same from Y and
  // nothing from Z.
  return (from.GetFirstDirection().Cross(to.GetFirstDirection()) +
          from.GetSecondDirection().Cross(to.GetSecondDirection()) +
          from.GetThirdDirection().Cross(to.GetThirdDirection())) /
         2;
}

}  // namespace

VekFrFMovingFrame::VekFrFMovingFrame(const VekFrFCompositeCurve& spine, const VekMovingFrameStruct& description)
    : mapping_(spine), description_(description) {
  RequireValid(description_);
}

VekFrFMovingFrame::~VekFrFMovingFrame() = default;

// The reference holds only until Describe or SetCcvMasterGuide replaces the engine.
const VekFrFMovingFrame::Engine& VekFrFMovingFrame::GetEngine() const {
  if (!engine_) engine_ = std::make_shared<Engine>(mapping_.GetPath(), description_);
  return *engine_;
}

std::optional<VekMathPlane> VekFrFMovingFrame::FindSpinePlane() const { return Path().FindPlane(); }

void VekFrFMovingFrame::SetViewingDirection(const VekMathDirection& direction) {
  VekMovingFrameStruct changed = description_;
  changed.viewing_direction = direction;
  Describe(changed);
}

void VekFrFMovingFrame::SetSmoothAngle(double angle) {
  VekMovingFrameStruct changed = description_;
  changed.smooth_angle = angle;
  Describe(changed);
}

void VekFrFMovingFrame::Describe(const VekMovingFrameStruct& description) {
  RequireValid(description);
  // The description is stored last, so a throw from the check or from the new engine leaves the
  // frame as it was. Without an engine there is no roll to preserve, and the new description alone
  // is enough.
  if (engine_) engine_ = std::make_shared<Engine>(mapping_.GetPath(), description, engine_.get());
  description_ = description;
}

void VekFrFMovingFrame::SetCcvMasterGuide(const VekFrFCompositeCurve& spine) {
  // GetEngine has to run while mapping_ still holds the old spine, because it may build the model
  // from it at this moment.
  engine_ = std::make_shared<Engine>(spine.GetPath(), description_, &GetEngine());
  mapping_ = VekFrFCompositeCurveMapping(spine);
  // The index counted arcs of the old spine.
  current_arc_ = -1;
}

void VekFrFMovingFrame::SetCurrentArc(int index) {
  if (index != -1) vek::freeform::RequireIndex(index, Path().GetArcCount(), "arc");
  current_arc_ = index;
}

VekMathAxis VekFrFMovingFrame::GetAxis(const VekFrFCCvParam& place) const { return GetEngine().EvalAxis(place); }

VekMathPlane VekFrFMovingFrame::GetSectionPlane(const VekFrFCCvParam& place) const {
  return {Path().EvalPoint(place), GetEngine().EvalNormal(place)};
}

VekFrFFrameVelocity VekFrFMovingFrame::GetVelocity(const VekFrFCCvParam& place) const {
  // Differences inside one smooth piece, whose length sets the scale on which the frame turns.
  constexpr double kStep = 1e-5;
  const VekCrvLimits piece = Path().GetPieces()[Path().FindPiece(place)].GetLimits();
  const double step = kStep * piece.Span();
  // The piece is shrunk a little so that neither place falls on its border. With a span of 10 the
  // step is 1e-4 and the margin 1e-6, so at parameter 0 of a piece from 0 the two places are 1e-6
  // and 1e-4 and the difference is one-sided.
  const VekFrFCCvParam low{place.index, piece.Inflated(-step / 100).Clamp(place.param - step)};
  const VekFrFCCvParam high{place.index, piece.Inflated(-step / 100).Clamp(place.param + step)};
  const VekFrFArc& arc = Path().GetArc(place.index);
  // Negative where the arc runs against its curve, since the place with the higher parameter then
  // comes earlier on the spine.
  const double travel = arc.orientation * (high.param - low.param) * arc.Eval((low.param + high.param) / 2).d1.Norm();
  const double length = Path().GetLength();
  const VekMathVector rotation = RotationBetween(GetAxis(low), GetAxis(high));
  // Both rates are scaled to the whole length: a planar circle of radius 2 turns 0.5 per unit of
  // length, which times 4 pi gives 2 pi.
  return {length * arc.EvalTangent(place.param), travel == 0 ? VekMathVector() : rotation * (length / travel)};
}

std::vector<double> VekFrFMovingFrame::ProjectAll(const VekMathPoint& point) const {
  std::vector<double> parameters;
  for (const VekFrFCCvPoint& foot : GetEngine().ProjectAll(point)) parameters.push_back(ToW(foot.param));
  return parameters;
}

std::optional<double> VekFrFMovingFrame::Project(const VekMathPoint& point) const {
  const auto foot = GetEngine().Project(point);
  if (!foot) return std::nullopt;
  return ToW(foot->param);
}

std::vector<double> VekFrFMovingFrame::FindViewingDirectionBreaks() const {
  std::vector<double> breaks;
  for (const VekFrFCCvParam& place : GetEngine().FindRollBreaks()) breaks.push_back(ToW(place));
  return breaks;
}

VekFrFMovingFrameRef CreateMovingFrame(const VekFrFCompositeCurve& spine, const VekMovingFrameStruct& description) {
  return VekMakeRef<VekFrFMovingFrame>(spine, description);
}

VekFrFMovingFrameRef CreateMovingFrame(const VekFrFMovingFrame& original) {
  return VekMakeRef<VekFrFMovingFrame>(original);
}

VekFrFMovingFrameRef CreateOrthoMovingFrame(const VekFrFCompositeCurve& spine) { return CreateMovingFrame(spine, {}); }

std::vector<double> ComputeMVDBreaks(const VekFrFCompositeCurve& spine) {
  // The result is empty for a spine with a steady viewing direction or with a corner, since the
  // engine then carries no roll arc by arc.
  return CreateMovingFrame(spine, {.multiple_viewing_directions = true})->FindViewingDirectionBreaks();
}

VekFrFMovingFrameRef CreatePseudoOrthoMovingFrame(const VekFrFCompositeCurve& spine) {
  return CreateMovingFrame(spine, {VekMovingFrameType::kPseudoOrtho});
}

VekFrFMovingFrameRef CreateParallelToPlaneMovingFrame(const VekFrFCompositeCurve& spine,
                                                      const std::optional<VekMathDirection>& plane_normal) {
  return CreateMovingFrame(spine, {VekMovingFrameType::kParallelToPlane, plane_normal});
}
