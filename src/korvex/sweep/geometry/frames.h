#pragma once

#include <vek/freeform/frames/moving_frame.h>

namespace korvex::sweep {

struct RunData;

/// The moving frames of the sweep, and the way between the caller's spine and the one that is finally swept, which may
/// have been cut or extended.
class Frames {
 public:
  explicit Frames(RunData& run) : run_(run) {}

  /// The frame on the prepared spine; null for a blend without spine.
  VekFrFMovingFrameRef ComputeMovingFrame();
  /// The corners of up to this angle are blended.
  double GetSmoothAngle() const;
  /// Whether the frame keeps to the plane of each bend of a spine that is not planar: a one-guide sweep, or a circle
  /// about a middle guide, with an ortho frame that nothing else orients.
  bool IsAMultipleViewingDirCase() const;

  double FromInitialParamToFinalParam(double w);
  double FromFinalParamToInitialParam(double w);

 private:
  VekFrFMovingFrameRef ComputeLocalMovingFrame(const VekFrFCompositeCurve& spine) const;
  /// Null when parameters are the same on both spines.
  const VekFrFMovingFrame* GetDifferentFinalFrame();
  double ProjectOnOtherMF(double w, const VekFrFMovingFrame& from, const VekFrFMovingFrame& to) const;
  const VekFrFMovingFrame& CreateInitialSpineMF();

  RunData& run_;
  VekFrFMovingFrameRef frame_;
  VekFrFMovingFrameRef initial_spine_frame_;
};

}  // namespace korvex::sweep
