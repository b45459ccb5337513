/*
 * Finds the corners of radius 2 between two crossing lines on a planar face. Both lines lie in the
 * plane of the face, and the operator works on bodies made from all three.
 */
#include <korvex/corner.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/top_skin.h>

#include <memory>

#include "families.h"

void ShowCorners(Demo& demo) {
  // The face reaches 20 each way and the axes only 10, so the corners stay well inside it.
  VekSurface& surface =
      *demo.factory.CreatePlane(VekMathPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), VekSurLimits{{-20, 20}, {-20, 20}});
  VekBody& plane = VekCreateTopSkin(demo.factory, demo.top_data, surface)->RunForResult();
  VekBody& x_axis = demo.Wire(*demo.factory.CreateLine(VekMathPoint{-10, 0, 0}, VekMathPoint{10, 0, 0}));
  VekBody& y_axis = demo.Wire(*demo.factory.CreateLine(VekMathPoint{0, -10, 0}, VekMathPoint{0, 10, 0}));
  const std::unique_ptr<VekTopCorner> corner(
      CreateTopCornerBiTgt(&demo.factory, &demo.top_data, &x_axis, &y_axis, &plane, 2));
  // With both orientations 0 the result holds the corners of all four quadrants.
  corner->SetCurvatureOrientations(0, 0);
  demo.Show("corners", "the four corners of radius 2 between two axes, centred at (+-2, +-2)", *corner);
}
