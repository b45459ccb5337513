#pragma once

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
