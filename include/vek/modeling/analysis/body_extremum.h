#pragma once

#include <vek/base/export.h>
#include <vek/math/point.h>

class VekBody;
class VekCell;

enum class VekMinMax { kMin = 0, kMax = 1 };

struct VekBodyExtremum {
  double value = 0;  ///< How far `point` is from the origin along the direction.
  VekMathPoint point;
  VekCell* support = nullptr;  ///< Null in a polyhedral domain.
};

/// The lowest or the highest point of a body along a direction, on its exact geometry. An empty body throws.
VEK_API VekBodyExtremum VekCreateDirNewBodyExtremum(const VekBody& body, VekMinMax which,
                                                    const VekMathDirection& direction, const VekMathPoint& origin = {});
