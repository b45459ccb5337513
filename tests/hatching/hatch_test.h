#pragma once

#include <korvex/hatching/hatch_face.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <memory>
#include <utility>
#include <vector>

#include "kit/fixtures.h"

/// A test that hatches planar faces of its own factory with a pattern of lines.
class HatchTest : public KernelTest {
 protected:
  using Operator = std::unique_ptr<VekTarnHatchFaceOperator>;

  /// What a run gives: its status, and of its elements the dots, the dashes, their length and their ends.
  struct Hatching {
    VekStatus status = kVekOk;
    bool has_result = false;
    int dots = 0;
    int dashes = 0;
    double length = 0;
    VekMathPoint2D first_start;
    std::vector<std::pair<VekMathPoint2D, VekMathPoint2D>> segments;
  };

  /// A face on the xy plane; `UV` gives the (u, v) of its points.
  VekFace& PlanarFace(const VekBody& outline, const Bodies& holes = {}) {
    VekFace& face = *Face(outline, holes).GetFaces().front();
    plane_ = face.GetSurface()->As<VekPlane>()->GetMathPlane();
    return face;
  }

  VekMathPoint2D UV(const VekMathPoint& point) const { return plane_.GetCoordinates(point); }
  VekMathPoint2D UV(double x, double y) const { return UV({x, y, 0}); }

  Hatching Hatch(VekTarnHatchFaceOperator& op, double angle = 0, double scale = 1) {
    VekTarnHatchFaceResult* result = nullptr;
    Hatching hatching;
    hatching.status = op.Run(*pattern_, result, angle, scale);
    hatching.has_result = result;
    const std::unique_ptr<VekTarnHatchFaceResult> owner(result);
    if (!result) return hatching;
    const std::unique_ptr<VekTarnHatchFaceResultIter> element(result->CreateIterator());
    for (element->Begin(); !element->End(); ++*element) {
      VekMathPoint2D start;
      VekMathPoint2D end;
      element->GetDash(start, end);
      if (hatching.dashes == 0) hatching.first_start = start;
      ++(element->GetDimension() == 0 ? hatching.dots : hatching.dashes);
      hatching.length += start.DistanceTo(end);
      hatching.segments.emplace_back(start, end);
    }
    return hatching;
  }
  Hatching Hatch(const Operator& op, double angle = 0, double scale = 1) { return Hatch(*op, angle, scale); }

  std::unique_ptr<VekTarnGenericHatchPattern> pattern_{VekCreateGenericHatchPatternBridge()};
  VekMathPlane plane_;
};
