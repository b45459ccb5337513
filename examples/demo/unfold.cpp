/*
 * Shows two ways to lay a sheet flat: a general unfold of one curved B-spline face, and a
 * flattener for a bent plate that starts from a reference edge. Both sheets are built first, and
 * their flat sizes are known beforehand, so the captions state what the result must measure.
 */
#include <korvex/unfold.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_prism.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/topology.h>

#include <memory>

#include "families.h"

void ShowUnfold(Demo& demo) {
  // The cubic Bezier (0,0), (10,10), (20,-10), (30,0) extruded 15 along z, as one B-spline face.
  VekNurbsSurfaceData data{VekKnotVector::Bezier(3, {0, 32.74804}), VekKnotVector::Bezier(1, {0, 15}), {}};
  for (const VekMathPoint& p :
       {VekMathPoint(0, 0, 0), VekMathPoint(10, 10, 0), VekMathPoint(20, -10, 0), VekMathPoint(30, 0, 0)}) {
    // Each pole is followed at once by its copy at z = 15, so the index along z varies fastest: 4
    // x 2 poles in pairs.
    data.points.push_back(p);
    data.points.push_back({p.x, p.y, 15});
  }
  VekBody& sheet =
      VekCreateTopSkin(demo.factory, demo.top_data, *demo.factory.CreateNurbsSurface(data))->RunForResult();
  const std::unique_ptr<VekTopShellUnfold> unfold(VekCreateTopShellUnfold(
      &demo.factory, &demo.top_data, &sheet, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
  demo.Show("unfolded", "a wavy B-spline sheet laid flat: a rectangle of 32.74804 x 15", *unfold);

  // A plate of 30 x 20, a quarter turn of radius 5 and a flange of 15 x 20.
  VekCurve& first = *demo.factory.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(30, 0, 0));
  // Angle 0 points along -z and pi / 2 along x, so the bend starts at (30, 0, 0) and ends at (35,
  // 0, 5), exactly where the two lines end and begin, and tangent to both.
  VekCurve& bend = *demo.factory.CreateCircle(VekMathPlane({30, 0, 5}, {0, 0, -1}, {1, 0, 0}), 5, 0, VekPI / 2);
  VekCurve& last = *demo.factory.CreateLine(VekMathPoint(35, 0, 5), VekMathPoint(35, 0, 20));
  VekBody& profile = *VekCreateWire(demo.factory, demo.top_data, {VekSpanOf(first), VekSpanOf(bend), VekSpanOf(last)});
  VekTopPrism prism(demo.factory, demo.top_data, profile, {0, 1, 0}, 0, 20);
  VekBody& bent = prism.RunForResult();
  VekEdge* reference = nullptr;
  // Finds the edge that the start of the profile sweeps, from (0, 0, 0) to (0, 20, 0), by its
  // midpoint. It stays null if no midpoint is within 1e-6.
  for (VekEdge* edge : bent.GetEdges()) {
    if (edge->GetMidPoint().DistanceTo({0, 10, 0}) < 1e-6) reference = edge;
  }
  const std::unique_ptr<VekTopShellFlattener> flattener(
      VekCreateTopShellFlattener(&demo.factory, &demo.top_data, &bent, nullptr, reference, nullptr));
  // The length is 30 + 5 pi / 2 + 15 = 52.85398, the bend being measured at its radius of 5.
  demo.Show("flattened", "a plate bent round a radius of 5 into a flange, flattened: 52.85398 x 20", *flattener);
}
