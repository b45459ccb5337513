#pragma once

#include <vek/freeform/frames/moving_frame.h>

#include <optional>

/// A composite curve as a section of a sweep: it finds its own place along a moving frame.
class VEK_API VekFrFProfile {
 public:
  explicit VekFrFProfile(const VekFrFCompositeCurve& curve);

  const VekFrFCompositeCurve& GetCompositeCurve() const { return *curve_; }
  /// The centre of gravity of the curve.
  const VekMathPoint& GetCenter() const { return center_; }
  /// The plane of the curve, with its origin at the centre; nothing when the curve is straight or not planar.
  const std::optional<VekMathPlane>& GetPlane() const { return plane_; }

  /// The w of the profile on a frame. It is where the profile touches the guide, which by default is the spine; else
  /// where its plane cuts the guide nearest to its centre; else the projection of its centre.
  std::optional<double> FindParam(const VekFrFMovingFrame& frame, const VekFrFCompositeCurve* guide = nullptr) const;

 private:
  std::optional<VekFrFCCvParam> FindPlaceOn(const VekFrFCompositeCurve& guide) const;

  VekRef<const VekFrFCompositeCurve> curve_;
  VekMathPoint center_;
  std::optional<VekMathPlane> plane_;
};

inline VekFrFProfile CreateProfile(const VekFrFCompositeCurve& curve) { return VekFrFProfile(curve); }
