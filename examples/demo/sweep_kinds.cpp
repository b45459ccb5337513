#include <korvex/sweep/road_sweep.h>
#include <korvex/sweep/sweep_adapter.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces.h>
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
  for (const int guide : {1, 2}) blend->SetGuideContinuityCondition(guide, level, kVekSweepTangentContinuity);
  demo.Show("blend", "from an S to an arc above it, level at both", *blend);
}

void ShowRoad(Demo& demo) {
  using Road = VekSweepSolverEngineRoadInt;
  VekCurve& across = *demo.factory.CreateLine(VekMathPoint(0, 5, 0), VekMathPoint(0, -5, 0));
  const std::vector<VekCurveSpan> lanes = {VekSpanOf(across, {0, 5}), VekSpanOf(across, {5, 10})};
  VekBody* profile = VekCreateWire(demo.factory, demo.top_data, lanes);
  Road* engine = nullptr;
  const Sweep road(
      VekCreateFrFTopologicalRoadSweep(&demo.factory, &demo.top_data, &demo.Wire(demo.SCurve()), profile, engine));
  for (const auto width : {Road::RoadLawLength1, Road::RoadLawLength2})
    engine->SetLaw(width, demo.factory.CreateConstantLaw(0, 1, 5));
  for (const auto angle : {Road::RoadLawAngle1, Road::RoadLawAngle2})
    engine->SetLaw(angle, demo.factory.CreateLinearLaw(0, 8, 1, -8));
  demo.Show("road", "two lanes along an S, banked into each bend", *road);
}

}  // namespace

void ShowSweepKinds(Demo& demo) {
  ShowBlend(demo);
  ShowRoad(demo);
}
