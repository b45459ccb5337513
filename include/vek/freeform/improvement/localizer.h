#pragma once

#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

class VekFace;

/// Tells algorithms that work on p-curves where the faces beneath them are. Supports are numbered from 1; 0 is none.
/// The integer results are 0 for success.
class VEK_API VekLocalizer2DFrom3D {
 public:
  virtual ~VekLocalizer2DFrom3D();

  /// The support that carries a p-curve, within `limits` when they are given. Fails for any other curve.
  virtual int WhatSupportOfCurve(const VekCurve* curve, int& support, const VekCrvLimits* limits = nullptr) = 0;
  /// Projects a point on the surface of a support, and succeeds when it falls on the support.
  virtual int ProjPoint3DOnSupport(const VekMathPoint& point, int support, VekSurParam& param) = 0;
  /// The point of the border between two supports that is nearest to `point`, on the surface of each.
  virtual int ProjPoint3DOnSupportBoundary(const VekMathPoint& point, int first_support, int second_support,
                                           VekSurParam& on_first, VekSurParam& on_second) = 0;
  /// These replace the contents of the list.
  virtual void GetFaces(VekList<VekFace*>& faces) const = 0;
  virtual void GetPCurves(VekList<VekPCurve*>& curves) const = 0;
};

/// The localizer of one support without topology: a rectangle of a surface.
class VEK_API VekGeometricLocalizer2DFrom3D final : public VekLocalizer2DFrom3D {
 public:
  VekGeometricLocalizer2DFrom3D(const VekSurface& surface, const VekSurLimits& limits);

  int WhatSupportOfCurve(const VekCurve* curve, int& support, const VekCrvLimits* limits = nullptr) override;
  int ProjPoint3DOnSupport(const VekMathPoint& point, int support, VekSurParam& param) override;
  int ProjPoint3DOnSupportBoundary(const VekMathPoint& point, int first_support, int second_support,
                                   VekSurParam& on_first, VekSurParam& on_second) override;
  void GetFaces(VekList<VekFace*>& faces) const override;
  void GetPCurves(VekList<VekPCurve*>& curves) const override;

 private:
  VekRef<const VekSurface> surface_;
  VekDistanceMinPtSur projector_;
};
