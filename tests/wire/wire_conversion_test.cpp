/*
 * Turns a body into a composite curve and back into wires, and checks how the edges are shared out
 * among those wires. ThereAndBack does the round trip and EdgeCounts reduces the outcome to the
 * number of edges in each wire. A tolerance splits wires at gaps, and a pattern splits them by
 * edge counts.
 */
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/wire_conversion.h>
#include <vek/geometry/curves.h>

#include "kit/fixtures.h"
#include "kit/replay.h"

namespace {

using testing::ElementsAre;

class WireConversionTest : public KernelTest {
 protected:
  // The default tolerance of -1 turns splitting at gaps off; a gap inside a wire then survives the
  // trip.
  VekBody& ThereAndBack(const VekBody& body, double tolerance = -1, const VekBody* pattern = nullptr) {
    const auto curve = CreateKVXCompositeCurve(&top_data, &body, true);
    VekFrFConvertCCVToWire converter(&factory, &top_data, curve, VekBodyFreezeMode::kOn, tolerance, pattern);
    converter.Run();
    // With several wires in the body, GetWire gives the last one.
    EXPECT_EQ(converter.GetWire(), converter.GetBody()->GetWires().back());
    return *converter.GetBody();
  }
  static std::vector<int> EdgeCounts(const VekBody& body) {
    std::vector<int> counts;
    for (const VekWire* wire : body.GetWires()) counts.push_back(wire->GetNbEdges());
    return counts;
  }
};

TEST_F(WireConversionTest, GivesTheSameWiresBack) {
  // The arc stops 0.005 radians short of a full turn, which at radius 10 leaves a gap of about
  // 0.05.
  const VekBody& gapped_loop = Cut(Arc(kOrigin, 10, 2 * kPi - 0.005), 3);
  const VekBody& closed_and_open = Group({Circle(kOrigin, kZ, 5), Reversed(Cut(SplineS(), 2))});
  for (const VekBody* body : {&gapped_loop, &closed_and_open}) {
    VekBody& back = ThereAndBack(*body);
    EXPECT_TRUE(AreSameBody(*body, back));
    EXPECT_TRUE(back.IsFrozen());
    EXPECT_THAT(journal.FindLasts<VekEdge>(CurveOf(*body)), testing::Contains(back.GetEdges()[0]));
  }
}

TEST_F(WireConversionTest, SplitsAtGapsOnlyWithATolerance) {
  const VekBody& wire = Chain({Polyline({kOrigin, {5, 0, 0}, {5, 5, 0}}), Line({5, 5.05, 0}, {0, 5, 0})});
  EXPECT_THAT(EdgeCounts(ThereAndBack(wire)), ElementsAre(3));
  // The gap between (5, 5) and (5, 5.05) is 0.05: below 0.1 the wire stays whole, above 0.01 it
  // splits after the second edge.
  EXPECT_THAT(EdgeCounts(ThereAndBack(wire, 0.1)), ElementsAre(3));
  EXPECT_THAT(EdgeCounts(ThereAndBack(wire, 0.01)), ElementsAre(2, 1));
}

TEST_F(WireConversionTest, APatternSplitsAsFarAsItGoes) {
  const VekBody& two = Cut(SplineS(), 2);
  // The pattern asks for 2 and then 4 edges, but only 3 remain for the second wire.
  EXPECT_THAT(EdgeCounts(ThereAndBack(Cut(SplineS(), 5), -1, &Group({two, Cut(SplineS(), 4)}))), ElementsAre(2, 3));
  // When the pattern runs out, the remaining 4 edges make one last wire.
  EXPECT_THAT(EdgeCounts(ThereAndBack(Cut(SplineS(), 6), -1, &two)), ElementsAre(2, 4));
}

TEST_F(WireConversionTest, AWireThatCannotBeMadeFailsTheWhole) {
  VekCurve& line = CurveOf(Line(kOrigin, {10, 0, 0}));
  // The first domain would make a good wire. The second is an arc just 1e-13 long, and its failure
  // must take the first wire away too.
  const auto curve =
      CreateCompositeCurve({VekFrFArc::Of(line), {.curve = &line, .limits = {5, 5 + 1e-13}, .domain = 2}});
  EXPECT_TRUE(FailsCleanly([&] { VekFrFConvertCCVToWire(&factory, &top_data, curve).Run(); }));
  EXPECT_TRUE(journal.IsEmpty());
  // A null curve is refused by the constructor, before Run.
  EXPECT_TRUE(FailsCleanly([&] { VekFrFConvertCCVToWire(&factory, &top_data, nullptr); }, "TopOpInNull"));
}

}  // namespace
