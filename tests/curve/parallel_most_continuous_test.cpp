/*
 * Checks that the parallel of a wire cut into four edges comes out as a single edge, 2 away from
 * the wire over its whole length.
 */
#include <korvex/curve/parallel_most_continuous.h>

#include <vek/geometry/laws/point_laws.h>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"

namespace {

using ParallelMostContinuousTest = KernelTest;

TEST_F(ParallelMostContinuousTest, SplineInFourEdgesGivesOneEdgeAtTheDistance) {
  VekBody& wire = Cut(Spline({{0, 0, 0}, {30, 10, 0}, {60, -5, 0}, {100, 0, 0}}), 4);
  const VekBody& floor = Face(Rectangle({-50, -50, 0}, 200, 100));
  // The constant law has the value 2 over 0 to 1, and this is the distance measured below. The
  // floor is the support of the parallel.
  const VekExtrapolParallelTool tool = CreateExtrapolParallelTool(
      factory, top_data, VekCreateTopEuclidianDistanceTool(1, *factory.CreateConstantLaw(0, 1, 2)), floor);
  const VekBody& parallel = Run(VekCreateTopParallelMostContinuous(&tool, &wire));
  EXPECT_EQ(parallel.GetEdges().size(), 1u);
  // These samples lie on the parallel, so one that stopped short would pass here as well. The
  // comparison of the ends below rules that out.
  for (const VekMathPoint& point : SampleEdges(parallel, 100)) EXPECT_NEAR(Distance(point, wire), 2, 1e-3);
  // It runs the whole length: its ends stand on the normals at the ends of the wire.
  const VekWire &base = *wire.GetSingleWire(), &offset = *parallel.GetSingleWire();
  for (const auto& [on_base, on_offset] :
       {std::pair{base.GetStartPoint(), offset.GetStartPoint()}, std::pair{base.GetEndPoint(), offset.GetEndPoint()}}) {
    EXPECT_NEAR(on_base.DistanceTo(on_offset), 2, 1e-3);
  }
  EXPECT_TRUE(AccountsFor(journal, parallel, {&wire, &floor}));
  // A null tool gives a null result, not an exception.
  EXPECT_EQ(VekCreateTopParallelMostContinuous(nullptr, &wire), nullptr);
}

}  // namespace
