/*
 * Checks how curves and loose cells become wires and shells, and how the boundary of a body is
 * taken. Curves enter as spans with a sense, and the tests follow them into the edges: their
 * order, the curve they keep, the gaps left at vertices and the journal's record. Bad input has to
 * fail without leaving anything in the journal.
 */
#include <vek/geometry/curves.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/wires/wire_measures.h>

#include "kit/fixtures.h"
#include "kit/journal.h"

namespace {

class WireBuilderTest : public KernelTest {
 protected:
  VekLine& Segment(const VekMathPoint& start, const VekMathPoint& end) { return *factory.CreateLine(start, end); }
};

TEST_F(WireBuilderTest, KeepsItsCurvesAndTheGapBetweenThem) {
  VekLine& first = Segment({0, 0, 0}, {10, 0, 0});
  // Run with sense -1, this line goes from (10, 0.05, 0) up to (10, 10, 0). It therefore misses
  // the end of the first line, (10, 0, 0), by 0.05, which the builder has to record as a gap
  // rather than move either curve.
  VekLine& second = Segment({10, 10, 0}, {10, 0.05, 0});
  const VekBody& body = Run(VekCreateTopWire(factory, top_data, {VekSpanOf(first), VekSpanOf(second, -1)}));

  const VekWire& wire = *body.GetSingleWire();
  EXPECT_THAT(body, IsValidWire(0.06));
  EXPECT_EQ(wire.GetEdge(2)->GetRefSpan().curve, &second);
  EXPECT_THAT(wire.GetEndPoint(), IsAt({10, 10, 0}));
  EXPECT_NEAR(VekCreateComputeGap(body), 0.05, 1e-12);
  EXPECT_NEAR(wire.GetVertex(1)->GetGap(body), 0.05, 1e-12);

  EXPECT_TRUE(AccountsFor(journal, body, {&first, &second}));
  EXPECT_THAT(journal.FindLasts<VekEdge>(second), testing::ElementsAre(wire.GetEdge(2)));
  EXPECT_EQ(journal.TrackObjectInfo(*wire.GetEndVertex()), VekNoxJournalInfo(2));
}

TEST_F(WireBuilderTest, ClosedCircleGivesTwoEdgesOnOneCurve) {
  const VekBody& circle = Circle({1, 2, 3}, kY, 5);
  const VekWire& wire = *circle.GetSingleWire();
  EXPECT_THAT(circle, IsValidWire());
  ASSERT_EQ(wire.GetNbEdges(), 2);
  EXPECT_TRUE(wire.IsClosed());
  EXPECT_EQ(wire.GetEdge(1)->GetCurve(), wire.GetEdge(2)->GetCurve());
  EXPECT_NEAR(Length(circle), 10 * kPi, 1e-9);
}

TEST_F(WireBuilderTest, OrientsCurvesAndClosesOnRequest) {
  std::vector<VekCurveSpan> spans;
  // From (0, 0, 0) the chain runs the first line backwards, the second forwards and the third
  // backwards, ending at (0, 0.2, 0). The inner joints meet exactly, so the open wire has no gap;
  // closing it joins that end to the start and brings in the gap of 0.2.
  for (VekLine* line :
       {&Segment({10, 0, 0}, {0, 0, 0}), &Segment({10, 0, 0}, {10, 10, 0}), &Segment({0, 0.2, 0}, {10, 10, 0})}) {
    spans.push_back(VekSpanOf(*line, kVekUnknownOrientation));
  }
  const auto builder = VekCreateTopWire(factory, top_data, spans);
  EXPECT_FALSE(Run(builder).GetSingleWire()->IsClosed());
  EXPECT_THAT(builder->GetWire()->GetStartPoint(), IsAt({0, 0, 0}));
  EXPECT_NEAR(builder->GetWire()->GetMaxGap(), 0, 1e-12);

  // The same builder runs a second time, so the request to close must take effect on a builder
  // that has already given an open wire.
  builder->CloseWire();
  EXPECT_TRUE(Run(builder).GetSingleWire()->IsClosed());
  EXPECT_NEAR(builder->GetWire()->GetMaxGap(), 0.2, 1e-12);
}

TEST_F(WireBuilderTest, BadInputFailsCleanly) {
  VekLine& line = Segment({0, 0, 0}, {10, 0, 0});
  VekCurve& spline = CurveOf(SplineS());
  // In order: no spans at all, a span without a curve, an empty parameter range, a range with NaN,
  // and a range reaching past the end of the spline.
  const std::vector<VekCurveSpan> bad[] = {{},
                                           {VekSpanOf(line), VekCurveSpan()},
                                           {VekSpanOf(line), VekSpanOf(line, {3, 3})},
                                           {VekSpanOf(line, {0, NAN})},
                                           {VekSpanOf(spline, {0, 500})}};
  for (const auto& spans : bad) EXPECT_TRUE(FailsCleanly([&] { VekCreateWire(factory, top_data, spans); }));
  EXPECT_TRUE(FailsCleanly([&] { VekCreateVertex(factory, top_data, {0, NAN, 0}); }));
  EXPECT_TRUE(FailsCleanly([&] { Polyline({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}); }));
  EXPECT_TRUE(FailsCleanly([&] { Line({0, 0, 0}, {NAN, 0, 0}); }));
  EXPECT_TRUE(journal.IsEmpty());
}

TEST_F(WireBuilderTest, DegenerateEdgesAreJudgedByLength) {
  // The arc is 0.02 * 350 degrees in radians, about 0.122 long, between the two tolerances. Its
  // ends lie only about 0.0035 apart, so a test of the distance between them would wrongly call it
  // degenerate at 0.1.
  const VekEdge& arc = *Arc(kOrigin, 0.02, 350_deg).GetEdges().front();
  EXPECT_FALSE(IsEdgeDegenerate(arc, 0.1));
  EXPECT_TRUE(IsEdgeDegenerate(arc, 0.13));
}

TEST_F(WireBuilderTest, LooseCellsAreSortedIntoDomains) {
  const VekBody& box = Box({0, 0, 0}, {1, 2, 3});
  const std::vector<VekEdge*> path = Polyline({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}}).GetEdges();
  VekBody& wires = *VekBody::Create(factory);
  // The senses given contradict each other. The order expected below keeps the first cell's -1:
  // the wire runs from (3, 0, 0) back to (0, 0, 0), and the other two edges are turned to follow
  // it.
  VekCreateTopCreateDomains(wires, std::vector<VekOrientedCell>{{path[1], -1}, {path[2], 1}, {path[0], 1}});
  EXPECT_THAT(wires, IsValidWire());
  EXPECT_THAT(wires.GetSingleWire()->GetEdges(), testing::ElementsAre(path[2], path[1], path[0]));

  // Three edges meet at each corner, so no chain goes on.
  EXPECT_EQ(VekCreateTopCreateDomains(*VekBody::Create(factory), box.GetEdges()).size(), 12u);

  VekBody& skin = *VekBody::Create(factory);
  VekCreateTopCreateDomains(skin, box.GetFaces());
  EXPECT_TRUE(skin.GetSingleShell()->IsClosed());
  // The faces may close into a shell facing inwards or outwards, so only the size of the volume is
  // fixed; reversing must flip its sign.
  EXPECT_NEAR(std::abs(Volume(skin)), 6, 1e-9);
  EXPECT_NEAR(Volume(Reversed(skin)), -Volume(skin), 1e-9);
}

TEST_F(WireBuilderTest, BoundarySharesTheFreeEdges) {
  const VekBody& rounded = Chain({Line({0, -5, 0}, {10, -5, 0}), Arc({{10, 0, 0}, -kY, kX}, 5, 0, kPi),
                                  Polyline({{10, 5, 0}, {0, 5, 0}, {0, -5, 0}})});
  const VekBody& face = Face(rounded, {Circle({5, 0, 0}, kZ, 1)});
  const VekBody& boundary = Run(VekCreateTopBoundary(factory, top_data, face));
  EXPECT_EQ(boundary.GetNbDomains(), 2);
  EXPECT_EQ(boundary.GetEdges(), face.GetEdges());

  // The seed is the half circle, 5 pi long. Points carry the boundary round the whole outer
  // outline, 30 + 5 pi, but not to the hole, which shares no vertex with it. Tangency adds the two
  // straight sides of 10 and stops at the square corners at x = 0.
  const std::pair<VekBoundaryPropagation, double> lengths[] = {{VekBoundaryPropagation::kPoint, 30 + 5 * kPi},
                                                               {VekBoundaryPropagation::kTangent, 20 + 5 * kPi},
                                                               {VekBoundaryPropagation::kNone, 5 * kPi}};
  for (const auto& [propagation, length] : lengths) {
    const VekBody& part = Run(VekCreateTopBoundary(factory, top_data, face, nullptr, face.GetEdges()[1], propagation));
    EXPECT_THAT(part, IsValidWire());
    EXPECT_NEAR(Length(part), length, 1e-9);
  }
  EXPECT_TRUE(Run(VekCreateTopBoundary(factory, top_data, SkinOf(Sphere(kOrigin, 1)))).IsEmpty());
  EXPECT_EQ(Run(VekCreateTopBoundary(factory, top_data, SplineS())).GetNbDomains(), 2);
}

}  // namespace
