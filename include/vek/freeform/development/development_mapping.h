#pragma once

#include <vek/base/meta_class.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/math/axis.h>
#include <vek/math/line.h>
#include <vek/math/point2d.h>

#include <optional>

/// Unrolls what turns about an axis onto the plane of the first two directions of a frame, whose origin keeps its
/// place. x runs along the meridians, and y about the axis, for half a turn either way.
class VEK_API VekSurTo2DGlobalMapping : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekSurTo2DGlobalMapping, VekNoxVirtual);

  const VekMathAxis& GetAxis() const { return frame_; }
  const VekMathLine& GetRevolutionAxis() const { return revolution_; }

  /// The coordinates of a point's image in the plane of the frame.
  virtual VekMathPoint2D Develop(const VekMathPoint& point) const = 0;
  /// The point of the unrolled surface that has this image; nothing beyond the ends of its meridian.
  virtual std::optional<VekMathPoint> Wrap(const VekMathPoint2D& image) const = 0;

 protected:
  /// The origin of the frame must be off the axis, and its second direction normal to their plane.
  VekSurTo2DGlobalMapping(const VekMathAxis& frame, const VekMathLine& revolution);

  /// From the origin's meridian, towards the second direction; in [-pi, pi].
  double GetAngleOf(const VekMathPoint& point) const;
  VekMathPoint Turn(const VekMathPoint& point, double angle) const;

 private:
  VekMathAxis frame_;
  VekMathLine revolution_;
  VekMathDirection radial_;
};

/// Projects on a cylinder and unrolls that. Heights along the axis are kept.
class VEK_API VekSurTo2DGlobalDevProjMapping final : public VekSurTo2DGlobalMapping {
 public:
  VEK_META_CLASS(VekSurTo2DGlobalDevProjMapping, VekSurTo2DGlobalMapping);

  /// The frame's first direction is along the axis. A radius of 0 stands for that of its origin.
  VekSurTo2DGlobalDevProjMapping(const VekMathAxis& frame, const VekMathLine& revolution, double radius);

  double GetRadius() const { return radius_; }
  VekMathPoint2D Develop(const VekMathPoint& point) const override;
  std::optional<VekMathPoint> Wrap(const VekMathPoint2D& image) const override;

 private:
  double radius_;
};

/// Unrolls a surface of revolution: x is the length along the meridian and y that along the parallel, so the origin's
/// meridian and all parallels keep their lengths, and regions their areas. A point off the surface counts as its foot.
class VEK_API VekSurTo2DGlobalDevDevMapping final : public VekSurTo2DGlobalMapping {
 public:
  VEK_META_CLASS(VekSurTo2DGlobalDevDevMapping, VekSurTo2DGlobalMapping);

  /// The meridian passes through the frame's origin, along its first direction in either sense. `sign` is +1 when the
  /// frame's third direction is the surface's outward normal, and -1 when it is the opposite.
  VekSurTo2DGlobalDevDevMapping(const VekFrFCompositeCurve& meridian, const VekMathAxis& frame, double sign,
                                const VekMathLine& revolution);

  /// The outward normal of the unrolled surface.
  VekMathVector GetDevelopedNormal() const { return sign_ * GetAxis().GetThirdDirection(); }
  VekMathPoint2D Develop(const VekMathPoint& point) const override;
  std::optional<VekMathPoint> Wrap(const VekMathPoint2D& image) const override;

 private:
  VekFrFCompositeCurveMapping meridian_;
  double sign_;
  double origin_w_;
  double length_per_w_;  // negative when the meridian runs against x
};
