/*
 * Implements a localizer for a single surface, where support 1 is that surface and 0 means none.
 * Points are answered by a projector built on the same surface, and the int results are 0 for
 * success and 1 for failure.
 */
#include <vek/freeform/improvement/localizer.h>

#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/surfaces/surface.h>

namespace {

constexpr int kOnlySupport = 1;

}  // namespace

VekLocalizer2DFrom3D::~VekLocalizer2DFrom3D() = default;

// Stores the address of the surface, which must outlive the localizer.
VekGeometricLocalizer2DFrom3D::VekGeometricLocalizer2DFrom3D(const VekSurface& surface, const VekSurLimits& limits)
    : surface_(&surface), projector_(surface, limits) {}

int VekGeometricLocalizer2DFrom3D::WhatSupportOfCurve(const VekCurve* curve, int& support, const VekCrvLimits*) {
  const VekPCurve* pcurve = VekCast<VekPCurve>(curve);
  // A curve on another surface succeeds with support 0; one that is no VekPCurve fails.
  support = pcurve && &pcurve->GetSurface() == surface_ ? kOnlySupport : 0;
  return pcurve ? 0 : 1;
}

int VekGeometricLocalizer2DFrom3D::ProjPoint3DOnSupport(const VekMathPoint& point, int support, VekSurParam& param) {
  if (support != kOnlySupport) return 1;
  const VekSurfaceFoot foot = projector_.Nearest(point);
  // Written even when the foot is not orthogonal and the call then fails.
  param = foot.param;
  return foot.is_orthogonal ? 0 : 1;
}

int VekGeometricLocalizer2DFrom3D::ProjPoint3DOnSupportBoundary(const VekMathPoint&, int, int, VekSurParam&,
                                                                VekSurParam&) {
  return 1;  // A single support borders on no other.
}

void VekGeometricLocalizer2DFrom3D::GetFaces(VekList<VekFace*>& faces) const { faces.RemoveAll(); }

void VekGeometricLocalizer2DFrom3D::GetPCurves(VekList<VekPCurve*>& curves) const { curves.RemoveAll(); }
