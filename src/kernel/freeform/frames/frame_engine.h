#pragma once

#include <vek/freeform/frames/moving_frame.h>

#include "freeform/composite/path_search.h"
#include "freeform/frames/roll.h"

/// The geometry of a moving frame for one spine and one description. Copies of a frame share it.
class VekFrFMovingFrame::Engine {
 public:
  /// With a model, the frame keeps the model's plane normal and roll.
  Engine(std::shared_ptr<const vek::freeform::ArcPath> path, const VekMovingFrameStruct& description,
         const Engine* model = nullptr);

  VekMathVector EvalNormal(const VekFrFCCvParam& place) const { return NormalFrom(place, path_->EvalTangent(place)); }
  VekMathAxis EvalAxis(const VekFrFCCvParam& place) const;

  std::vector<VekFrFCCvPoint> ProjectAll(const VekMathPoint& point) const;
  std::optional<VekFrFCCvPoint> Project(const VekMathPoint& point) const;
  std::vector<VekFrFCCvParam> FindRollBreaks() const;

 private:
  /// The rotation vectors that bring the two ends of an arc halfway to its neighbours.
  struct Tilt {
    VekMathVector start;
    VekMathVector end;
  };

  VekMathVector UnsmoothedNormal(const VekMathVector& tangent) const;
  VekMathVector NormalFrom(const VekFrFCCvParam& place, const VekMathVector& tangent) const;
  VekMathVector TiltAt(const VekFrFCCvParam& place) const;
  void SmoothCorners(double max_angle);
  void RequireViewAcrossSpine() const;
  const vek::freeform::CarriedRoll& GetRoll() const;
  template <class Answer>
  Answer Search(const VekMathPoint& point, Answer (vek::freeform::ZeroSearch::*find)() const) const;

  std::shared_ptr<const vek::freeform::ArcPath> path_;
  VekMovingFrameType type_;
  VekMathDirection plane_normal_;
  std::optional<VekMathDirection> view_;        // Without it the roll is carried.
  bool multiple_views_ = false;                 // The carried roll keeps to the planes of the arcs that bend in one.
  std::optional<VekMathDirection> start_view_;  // Where the carried roll starts, for a variable viewing direction.
  std::vector<Tilt> tilts_;                     // Empty when no corner is smoothed.

  mutable std::shared_ptr<const vek::freeform::CarriedRoll> roll_;
  mutable std::optional<vek::freeform::PieceTree> tree_;
  mutable bool view_is_checked_ = false;
};
