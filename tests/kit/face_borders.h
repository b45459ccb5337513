#pragma once

#include <gtest/gtest.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "kit/measures.h"

/// The edge of a face whose points all pass the test, as a wire that shares it.
inline VekBody& BorderOf(VekGeoFactory& factory, const VekBody& face,
                         const std::function<bool(const VekMathPoint&)>& on_border) {
  for (VekEdge* edge : face.GetEdges()) {
    VekBody& wire = *VekBody::Create(*edge);
    const std::vector<VekMathPoint> points = SampleEdges(wire, 5);
    if (std::ranges::all_of(points, on_border)) return wire;
    factory.Remove(&wire);
  }
  throw std::logic_error("no such border");
}

/// The surface of the face of a body nearest to a point, evaluated there up to `order`.
inline VekSurEvalResult EvalAt(const VekBody& body, const VekMathPoint& point, int order = 2) {
  std::optional<VekSurEvalResult> nearest;
  for (const VekFace* face : body.GetFaces()) {
    const VekSurface& surface = *face->GetSurface();
    const VekSurEvalResult at = surface.Eval(VekCreateDistanceMin(point, surface).param, order);
    if (!nearest || at.point.DistanceTo(point) < nearest->point.DistanceTo(point)) nearest = at;
  }
  return *nearest;
}

/// That a blend passes along a curve within `resolution` and is tangent there to a face within half a degree, at
/// `count` points spread along the curve.
inline void ExpectTangentAlong(const VekBody& blend, const VekCurve& curve, const VekBody& face, double resolution,
                               int count = 20) {
  for (int i = 0; i < count; ++i) {
    const VekMathPoint on = curve.EvalPoint(curve.GetLimits().At((i + 0.5) / count));
    const VekSurEvalResult blend_at = EvalAt(blend, on);
    const VekSurEvalResult face_at = EvalAt(face, on);
    ASSERT_LT(blend_at.point.DistanceTo(on), resolution);
    const double tilt = blend_at.du.Cross(blend_at.dv).AngleTo(face_at.du.Cross(face_at.dv));
    EXPECT_LT(std::min(tilt, 180 - tilt), 0.5);
  }
}
