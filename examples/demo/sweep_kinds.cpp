/*
 * Builds five sample sweeps and hands each to `Demo::Show` with a name and a caption: a blend
 * between two guides, a two-lane road, a plain loft, a guided loft and a solid bar.
 * `ShowSweepKinds` runs the four helpers in a fixed order. Each one makes its curves and wires
 * with the factory and top data of the shared `Demo`, creates the sweep from them and sets its
 * options before showing it. No helper runs its sweep itself. The operators belong to a
 * `unique_ptr` local to the helper, so `Show` is the last use of each.
 */
#include <korvex/sweep/road_sweep.h>
#include <korvex/sweep/sweep_adapter.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/body.h>

#include <memory>

#include "families.h"

namespace {

using Sweep = std::unique_ptr<VekFrFTopologicalSweep>;

void ShowBlend(Demo& demo) {
  VekCurve& high = *demo.factory.CreateArc({0, 40, 25}, {40, 65, 25}, {80, 65, 25});
  const VekListPtrVekGeometry guides = {&demo.Wire(demo.SCurve()), &demo.Wire(high)};
  const Sweep blend(VekCreateFrFTopologicalBlendSweep(&demo.factory, &demo.top_data, &guides));
  GetTopologicalSweepR12Adapter(blend.get())->SetNoSpineBlend(1);
  VekPlane* level = demo.factory.CreatePlane(VekMathOIJ);
  // Sides are numbered from 1, in the order of `guides`: 1 is the S, 2 the arc. Both are held
  // tangent to the same horizontal plane.
  for (const int guide : {1, 2}) blend->SetGuideContinuityCondition(guide, level, kVekSweepTangentContinuity);
  demo.Show("blend", "from an S to an arc above it, level at both", *blend);
}

void ShowRoad(Demo& demo) {
  using Road = VekSweepSolverEngineRoadInt;
  VekCurve& across = *demo.factory.CreateLine(VekMathPoint(0, 5, 0), VekMathPoint(0, -5, 0));
  // The line is 10 long, so its parameter runs from 0 at y = 5 to 10 at y = -5. Cutting it at 5
  // puts a vertex at y = 0, and the profile gets one edge per lane.
  const std::vector<VekCurveSpan> lanes = {VekSpanOf(across, {0, 5}), VekSpanOf(across, {5, 10})};
  VekBody* profile = VekCreateWire(demo.factory, demo.top_data, lanes);
  // Filled by the creation call below; the laws are set through it, while `road` owns the
  // operator.
  Road* engine = nullptr;
  const Sweep road(
      VekCreateFrFTopologicalRoadSweep(&demo.factory, &demo.top_data, &demo.Wire(demo.SCurve()), profile, engine));
  for (const auto width : {Road::RoadLawLength1, Road::RoadLawLength2})
    engine->SetLaw(width, demo.factory.CreateConstantLaw(0, 1, 5));
  // Linear from 8 at 0 to -8 at 1, thus 0 at 0.5: the bank changes side halfway along.
  for (const auto angle : {Road::RoadLawAngle1, Road::RoadLawAngle2})
    engine->SetLaw(angle, demo.factory.CreateLinearLaw(0, 8, 1, -8));
  demo.Show("road", "two lanes along an S, banked into each bend", *road);
}

void ShowLofts(Demo& demo) {
  const VekListPtrVekGeometry none;
  const VekListPtrVekGeometry rings = {&demo.Circle({0, 0, 0}, {0, 0, 1}, 10), &demo.Circle({0, 0, 12}, {0, 0, 1}, 5)};
  const Sweep loft(VekCreateFrFTopologicalSweep(&demo.factory, &demo.top_data, &none, &rings));
  demo.Show("loft", "through circles of radius 10 and 5, 12 apart", *loft);

  // An arc through its two ends on y = 0 and a top midway between them. It is a half circle only
  // if `top` is half of `left + right`: `dome(10, 12, 12.5, 13)` runs from x = -12 to 13 about x =
  // 0.5 with radius 12.5.
  const auto dome = [&](double z, double left, double top, double right) -> VekBody& {
    return demo.Wire(*demo.factory.CreateArc({-left, 0, z}, {(right - left) / 2, top, z}, {right, 0, z}));
  };
  // Its points must meet the ends of the domes at z = 0, 10 and 20. With sign -1 and bulge 12 they
  // have x = -10, -12 and -10, the left ends of the three domes; changing a dome means changing
  // its rail.
  const auto rail = [&](double sign, double bulge) -> VekBody& {
    const std::vector<VekMathPoint> points = {{sign * 10, 0, 0}, {sign * bulge, 0, 10}, {sign * 10, 0, 20}};
    return demo.Wire(*VekInterpolateCurve(demo.factory, points));
  };
  const VekListPtrVekGeometry domes = {&dome(0, 10, 10, 10), &dome(10, 12, 12.5, 13), &dome(20, 10, 10, 10)};
  const VekListPtrVekGeometry rails = {&rail(-1, 12), &rail(1, 13)};
  const Sweep guided(VekCreateFrFTopologicalSweep(&demo.factory, &demo.top_data, &rails, &domes));
  guided->SetSpine(nullptr, 1);
  demo.Show("guided-loft", "three half circles held by two curved guides through their ends", *guided);
}

void ShowBar(Demo& demo) {
  const VekMathPoint corners[] = {{0, -2, -1}, {0, 2, -1}, {0, 2, 1}, {0, -2, 1}};
  std::vector<VekCurveSpan> sides;
  // The remainder makes the last side run from corner 3 back to corner 0, which closes the
  // outline.
  for (int i = 0; i < 4; ++i) sides.push_back(VekSpanOf(*demo.factory.CreateLine(corners[i], corners[(i + 1) % 4])));
  const VekBody* outline = VekCreateWire(demo.factory, demo.top_data, sides);
  // The outline is filled to a face first, so that the sweep has a section with an interior and
  // not just a wire.
  VekBody& face = VekCreateTopPlanarSkin(demo.factory, demo.top_data, {outline})->RunForResult();
  const Sweep bar(VekCreateFrFTopologicalSweep(&demo.factory, &demo.top_data, &face, &demo.Wire(demo.SCurve())));
  demo.Show("bar", "a solid 4 x 2 rectangle along an S", *bar);
}

}  // namespace

void ShowSweepKinds(Demo& demo) {
  ShowBlend(demo);
  ShowRoad(demo);
  ShowLofts(demo);
  ShowBar(demo);
}
