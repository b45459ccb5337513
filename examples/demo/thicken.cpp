/*
 * Extrudes a quarter circle of radius 10 into an open wall 20 high and shows the operator that
 * thickens it by 2.
 */
#include <korvex/thicken.h>
#include <vek/geometry/curves.h>
#include <vek/math/constants.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/top_prism.h>

#include <memory>

#include "families.h"

void ShowThicken(Demo& demo) {
  // Angles 0 to pi / 2 run from (10, 0, 0) to (0, 10, 0).
  VekBody& arc = demo.Wire(*demo.factory.CreateCircle(VekMathPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 10, 0, VekPI / 2));
  VekTopPrism wall(demo.factory, demo.top_data, arc, {0, 0, 1}, 0, 20);
  const std::unique_ptr<VekThickenOp> thick(
      VekCreateThickenOp(&demo.factory, &demo.top_data, &wall.RunForResult(), 0, 2));
  demo.Show("thick", "a quarter of a cylinder of radius 10 and height 20, thickened outward by 2", *thick);
}
