/*
 * Builds the moving frame that the sweep's sections follow, and converts positions between that
 * frame and the one the geometric sweep ended up with. The first frame is computed once and kept,
 * and the conversions compare it with the final one. When both rest on the same curve, positions
 * pass through unchanged; otherwise the point is evaluated on one frame and projected on the
 * other.
 */
#include "sweep/geometry/frames.h"

#include "sweep/core/run_data.h"

namespace korvex::sweep {

VekFrFMovingFrameRef Frames::ComputeMovingFrame() {
  // A blend without a spine gets a null frame, so callers must expect one. The preparation that
  // follows comes before the spine is asked for.
  if (frame_ || run_.options.blend.no_spine) return frame_;
  run_.geometry.GeometricalSweepObjectPreparation();
  const VekFrFCompositeCurveRef spine = run_.spine.GetCCVSpineForMF();
  if (!spine)
    VekThrow<VekTopOpInError>("TopOpInSweepInvalidSpine_ERR_7005",
                              "the sweep has neither a spine nor a guide to follow");
  return frame_ = ComputeLocalMovingFrame(*spine);
}

VekFrFMovingFrameRef Frames::ComputeLocalMovingFrame(const VekFrFCompositeCurve& spine) const {
  const FrameOptions& options = run_.options.frame;
  return CreateMovingFrame(spine, {.type = static_cast<VekMovingFrameType>(options.type),
                                   .plane_normal = options.direction,
                                   .viewing_direction = options.viewing_direction,
                                   .smooth_angle = GetSmoothAngle(),
                                   .multiple_viewing_directions = IsAMultipleViewingDirCase(),
                                   .variable_viewing_direction = options.forced_variable_viewing_direction});
}

// Applies only to an orthogonal frame for which the caller fixed neither a viewing direction nor a
// reference element. Even then a level or an option must allow it.
bool Frames::IsAMultipleViewingDirCase() const {
  const FrameOptions& options = run_.options.frame;
  const Inputs& inputs = run_.inputs;
  return options.type == kVekSweepFrameOrtho && !options.viewing_direction && !inputs.reference_element &&
         (run_.levels.multiple_viewing_directions || options.forced_multiple_viewing_directions) &&
         (inputs.IsAnUnspecCase() || inputs.IsAMiddleGuideCircleCase());
}

// A junction that counts as tangent must leave no gap between the faces, however wide the section is.
double Frames::GetSmoothAngle() const {
  constexpr double kDefaultThreshold = VekDegreesToRadians(4);
  const double tangent =
      run_.options.no_comb_deformation_on_c0_vertex ? 0 : run_.factory.GetResolution(VekResolutionKind::kAngle);
  const FrameOptions& options = run_.options.frame;
  // The tangent tolerance is a floor: with smoothing on and no angle given the result is the
  // larger of it and 4 degrees, and a given angle of 0 still yields the tolerance.
  return options.smooth_option != 0 ? std::max(tangent, options.smooth_angle.value_or(kDefaultThreshold)) : tangent;
}

const VekFrFMovingFrame* Frames::GetDifferentFinalFrame() {
  if (!run_.levels.twisted_areas_in_c0_case && run_.options.twist.fill == 0) return nullptr;
  const VekFrFMovingFrame* final_frame = run_.geometry.Get().GetMovingFrame();
  // The curves are compared by address, not by shape. A result that is not null also means that
  // frame_ is set, which both conversions rely on.
  return final_frame && frame_ && &final_frame->GetCompositeCurve() != &frame_->GetCompositeCurve() ? final_frame
                                                                                                    : nullptr;
}

double Frames::FromInitialParamToFinalParam(double w) {
  const VekFrFMovingFrame* final_frame = GetDifferentFinalFrame();
  return final_frame ? ProjectOnOtherMF(w, *frame_, *final_frame) : w;
}

double Frames::FromFinalParamToInitialParam(double w) {
  const VekFrFMovingFrame* final_frame = GetDifferentFinalFrame();
  // The way back projects on the orthogonal frame of the initial spine, whereas the way out starts
  // from frame_ itself.
  return final_frame ? ProjectOnOtherMF(w, *final_frame, CreateInitialSpineMF()) : w;
}

// Ratios are those of the initial spine, whatever the frame of the sweep: its normal planes tell them.
const VekFrFMovingFrame& Frames::CreateInitialSpineMF() {
  // Made on first use and kept. It takes its curve from frame_, so the moving frame must have been
  // computed.
  if (!initial_spine_frame_) initial_spine_frame_ = CreateOrthoMovingFrame(frame_->GetCompositeCurve());
  return *initial_spine_frame_;
}

double Frames::ProjectOnOtherMF(double w, const VekFrFMovingFrame& from, const VekFrFMovingFrame& to) const {
  if (const std::optional<double> projected = to.Project(from.EvalPoint(w))) return *projected;
  veknoxerror();
  // If the point has no projection, the position is kept or reset to 0, depending on the level.
  // With w at 0.3 the caller gets 0.3 or 0, and no exception from this line.
  return run_.levels.stabilizes_cutters ? w : 0;
}

}  // namespace korvex::sweep
