/*
 * Checks how places on several section curves are paired: by planes across the first section, by
 * imposed lines, or by rulings of a developable surface. A coupling has its own parameter w; Eval
 * and EvalPoint lead from w to a section, InvEval leads from a section back to w, and both give
 * nothing where there is no partner. The tests often go from one section through w to the other
 * and compare with a hand calculation. The last two tests cover the ordering that ranks and
 * orients crossing guides and sections before they are used together.
 */
#include <vek/freeform/coupling/develop_coupling.h>
#include <vek/freeform/coupling/intersect_coupling.h>
#include <vek/freeform/coupling/sweep_ordering.h>
#include <vek/geometry/laws/law.h>

#include "freeform/chain_fixture.h"

namespace {

class CouplingTest : public ChainTest {
 protected:
  using Curves = std::vector<VekFrFCompositeCurveRef>;

  // The first section also serves as the spine: its moving frame supplies the cutting planes, so
  // the order of the sections matters and the list must not be empty.
  static VekFrFCouplingRef ByPlanes(const Curves& sections) {
    return CreateIntersectCoupling(sections, *CreateOrthoMovingFrame(*sections[0]));
  }
  // Takes shares of length on sections 0 and 1 and gives one place on each, so it suits couplings
  // of exactly two sections.
  static VekFrFCouplingLine LineAt(const VekFrFCoupling& coupling, double first, double second) {
    return {coupling.GetMapping(0).ToParam(first), coupling.GetMapping(1).ToParam(second)};
  }

  /// Arcs in parallel planes, whose developable rulings join equal angles.
  Curves ShiftedArcs() {
    return {Ccv(Arc(VekMathOIJ, 10, 0, 100_deg)), Ccv(Arc({{3, 1, 8}, kX, kY}, 6, 20_deg, 160_deg))};
  }
};

TEST_F(CouplingTest, PlanesCoupleWhatTheSectionsHaveInCommon) {
  // The planes are x = constant and w is x / 100. The second section runs the other way, from x =
  // 120 to 20, so partners exist for x from 20 to 100. At w = 0.3 it has y = 20 + 5 x 10 / 50 =
  // 21.
  const auto coupling =
      ByPlanes({Ccv(Line(kOrigin, {100, 0, 0})), Ccv(Polyline({{120, 20, 0}, {70, 25, 0}, {20, 20, 0}}))});
  const VekFrFCompositeCurve& other = coupling->GetCompositeCurve(1);
  EXPECT_THAT(*coupling->EvalPoint(0.3, 1), IsAt({30, 21, 0}));
  EXPECT_THAT(*coupling->EvalPoint(0.2, 1), IsAt({20, 20, 0}));
  EXPECT_FALSE(coupling->Eval(0.1, 1));
  EXPECT_NEAR(*coupling->InvEval(1, other.GetArcEnd(0)), 0.7, 1e-12);
  EXPECT_FALSE(coupling->InvEval(1, other.GetStart()));
  // The planes already settle each pair, so an imposed line is refused.
  EXPECT_THAT([&] { coupling->AddCouplingLine(LineAt(*coupling, 0.5, 0.5)); },
              ThrowsKey("FrFOpeInCouplingLineRefused"));
}

TEST_F(CouplingTest, PlanesCoupleTheNearSideOfClosedSectionsEndToEnd) {
  const auto coupling = ByPlanes({Ccv(Circle(kOrigin, kZ, 10)), Ccv(Circle({0, 0, 5}, kZ, 4))});
  const VekFrFCompositeCurve& inner = coupling->GetCompositeCurve(1);
  // The plane at w = 0.75 holds the axis and cuts the inner circle at y = -4 and y = 4. The cut on
  // the side of the outer point (0, -10, 0) is wanted.
  EXPECT_THAT(*coupling->EvalPoint(0.75, 1), IsAt({0, -4, 5}));
  EXPECT_TRUE(inner.AreEqual(*coupling->Eval(0, 1), inner.GetStart()));
  EXPECT_TRUE(inner.AreEqual(*coupling->Eval(1, 1), inner.GetEnd()));
  // Start and end are the same point, so InvEval must go by the place on the chain to tell 0 from
  // 1.
  EXPECT_EQ(coupling->InvEval(1, inner.GetStart()), 0);
  EXPECT_EQ(coupling->InvEval(1, inner.GetEnd()), 1);
}

TEST_F(CouplingTest, PlanesPairEveryVertexOfALongChain) {
  const Curves sections{Ccv(Cut(SplineS(), 500)), Ccv(Cut(Moved(SplineS(), 2 * kZ), 700))};
  const auto coupling = ByPlanes(sections);
  // Stays ten vertices clear of either end and goes from vertex to w and back to the point. The
  // chains have 500 and 700 arcs, so the vertices of one mostly fall inside arcs of the other.
  for (int k = 10; k < 690; ++k) {
    const VekFrFCCvParam vertex = sections[1]->GetArcEnd(k);
    const double w = coupling->InvEval(1, vertex).value();
    ASSERT_THAT(*coupling->EvalPoint(w, 1), IsAt(sections[1]->EvalPoint(vertex), 1e-8));
  }
}

TEST_F(CouplingTest, ImposedLinesAreJoinedByLengthRatioAndMayNotCross) {
  const auto coupling =
      CreateImposedPointsCoupling(Curves{Ccv(Line(kOrigin, {100, 0, 0})), Ccv(Line({0, 9, 0}, {10, 9, 0}))});
  coupling->AddCouplingLine(LineAt(*coupling, 0.4, 0.8));
  // Shares its place on the first section with the line before it, which is allowed: x = 40 then
  // faces the whole stretch from 2 to 8. It was added second but comes first in the stored order.
  coupling->AddCouplingLine(LineAt(*coupling, 0.4, 0.2));
  // Lies after both lines on the first section but before them on the second, so it would cross
  // them.
  EXPECT_THAT([&] { coupling->AddCouplingLine(LineAt(*coupling, 0.5, 0.1)); },
              ThrowsKey("FrFOpeInCouplingLineRefused"));
  ASSERT_EQ(coupling->GetCouplingLines().size(), 2u);
  EXPECT_THAT(coupling->GetCompositeCurve(1).EvalPoint(coupling->GetCouplingLines()[0][1]), IsAt({2, 9, 0}));

  // Between lines equal shares of length are paired. 0.1 is halfway to 0.2 and faces 20, halfway
  // to 40; 0.5 is in the fan and faces 40; 0.9 is halfway from 0.8 to 1 and faces 70, halfway from
  // 40 to 100.
  for (const auto& [on_second, x] : {std::pair(0.1, 20.0), {0.5, 40.0}, {0.9, 70.0}}) {
    const double w = *coupling->InvEval(1, coupling->GetMapping(1).ToParam(on_second));
    EXPECT_THAT(*coupling->EvalPoint(w, 0), IsAt({x, 0, 0}));
    EXPECT_THAT(*coupling->EvalPoint(w, 1), IsAt({10 * on_second, 9, 0}));
  }
}

TEST_F(CouplingTest, AStretchMayBeLimitedAndReversed) {
  const auto coupling = CreateImposedPointsCoupling(Curves{Ccv(Line(kOrigin, {100, 0, 0}))});
  coupling->SetLimits(0, {{0, 20}, {0, 60}});
  // With the sense reversed, w runs from 60 down to 20, so 0.25 lies at 60 - 10 = 50 and 30 lies
  // at w = 0.75.
  coupling->SetOrientation(0, kVekNegative);
  EXPECT_THAT(*coupling->EvalPoint(0.25, 0), IsAt({50, 0, 0}));
  EXPECT_NEAR(*coupling->InvEval(0, {0, 30}), 0.75, 1e-12);
  EXPECT_FALSE(coupling->InvEval(0, {0, 70}));
}

TEST_F(CouplingTest, DevelopableRulingsJoinParallelTangentsAndFanOutAtTheEnds) {
  const Curves arcs = ShiftedArcs();
  const auto coupling = CreateDevelopCoupling(arcs);
  const auto laws = coupling->CreateLaws();
  for (double degrees : {21.0, 47.3, 99.0}) {
    const double w = *coupling->InvEval(0, coupling->GetMapping(0).ToParam(degrees / 100));
    // Equal angles have parallel tangents. At 47.3 degrees the first arc is at 0.473 of its length
    // and the second at 27.3 / 140 = 0.195.
    EXPECT_NEAR(coupling->GetMapping(1).ToW(*coupling->Eval(w, 1)), (degrees - 20) / 140, 1e-8);
    EXPECT_NEAR(laws[1]->Eval(w), (degrees - 20) / 140, 1e-5);
  }
  // Below 20 degrees the first arc has no parallel partner, so its rulings meet at the start of
  // the second. Past 100 degrees the roles change and the end of the first is the apex.
  EXPECT_THAT(*coupling->EvalPoint(0.05, 1), IsAt(arcs[1]->GetStartPoint()));
  EXPECT_THAT(*coupling->EvalPoint(0.9, 0), IsAt(arcs[0]->GetEndPoint()));
  EXPECT_THAT(*coupling->EvalPoint(1, 1), IsAt(arcs[1]->GetEndPoint()));
}

TEST_F(CouplingTest, RelimitationLeavesTheFansOut) {
  using Mode = VekFrFDevelopRelimitation::Mode;
  const Curves arcs = ShiftedArcs();
  const auto coupling = CreateDevelopCoupling(arcs);
  coupling->SetRelimitation({Mode::kFree}, {Mode::kByGuide, 0});
  // Without the fans the coupling starts at 20 degrees and ends at 100, so w = 0 is no longer the
  // start of the first arc, which has no partner left.
  EXPECT_NEAR(coupling->GetMapping(0).ToW(*coupling->Eval(0, 0)), 0.2, 1e-8);
  EXPECT_NEAR(coupling->GetMapping(1).ToW(*coupling->Eval(1, 1)), 80.0 / 140, 1e-8);
  EXPECT_FALSE(coupling->InvEval(0, arcs[0]->GetStart()));
}

TEST_F(CouplingTest, AClearanceSpreadsEachFanAlongTheSectionOfItsApex) {
  // The rulings join equal angles from 20 to 100 degrees; arc 1 (R 10, to 100 degrees) fans out from the start of
  // arc 2, and arc 2 (R 6, 20 to 160 degrees) from the end of arc 1. A clearance c spreads the first fan over the first
  // c of arc 2 and the second over the last c of arc 1, by length, and the rest of each arc closes up by as much:
  // shares dA = c / (10 x 100 degrees) and dB = c / (6 x 140 degrees) of the arcs.
  const Curves arcs = ShiftedArcs();
  const double c = 1;
  const double da = c / (10 * 100_deg), db = c / (6 * 140_deg);
  const auto coupling = CreateDevelopCoupling(arcs);
  coupling->SetClearance(c);
  // Takes an angle on one arc, given that arc's span and starting angle, and returns the share of
  // the other arc that faces it. The callers multiply by the other span to compare in degrees.
  const auto on = [&](int from, double degrees, double span, double start) {
    const double w = *coupling->InvEval(from, coupling->GetMapping(from).ToParam((degrees - start) / span));
    return coupling->GetMapping(1 - from).ToW(*coupling->Eval(w, 1 - from));
  };
  // In the first fan, at a on arc 1: arc 2 at 20 + 140 dB (a / (1 - dA)) / 20 degrees.
  for (const double a : {5.0, 15.0}) EXPECT_NEAR(140 * on(0, a, 100, 0), 140 * db * a / (1 - da) / 20, 1e-5);
  // Between the fans, the ruling that joined a to a now joins a (1 - dA) to 20 + 140 dB + (1 - dB)(a - 20).
  for (const double a : {30.0, 70.0}) {
    // With c = 1, dA is about 0.0573 and dB about 0.0682. For a = 30, the place at 28.28 degrees
    // on arc 1 faces 38.87 on arc 2, which is 18.87 past its start.
    EXPECT_NEAR(140 * on(0, a * (1 - da), 100, 0), 140 * db + (1 - db) * (a - 20), 1e-5);
  }
  // In the second fan, at b on arc 2: arc 1 at 100 ((1 - dA) + dA (b - 100) / 60).
  for (const double b : {110.0, 150.0}) {
    EXPECT_NEAR(100 * on(1, 20 + 140 * db + (1 - db) * (b - 20), 140, 20), 100 * ((1 - da) + da * (b - 100) / 60),
                1e-5);
  }
  // The stretch each fan takes is the clearance long.
  EXPECT_NEAR(on(0, 20 * (1 - da), 100, 0) * 6 * 140_deg, c, 1e-5);

  EXPECT_THAT([&] { coupling->SetClearance(-1); }, ThrowsKey("FrFOpeInDevelopClearance"));
  // The second arc is about 14.66 long. The setter takes the value, and the error comes when the
  // coupling is evaluated.
  coupling->SetClearance(15);  // more than arc 2 is long
  EXPECT_THAT([&] { coupling->Eval(0.5, 0); }, ThrowsKey("FrFOpeInDevelopClearance"));
}

TEST_F(CouplingTest, FreeFormRulingsAreCoplanarWithBothTangents) {
  const Curves sections{Ccv(Spline({kOrigin, {30, 12, 2}, {70, 14, -1}, {100, 0, 0}})),
                        Ccv(Cut(Spline({{5, 0, 40}, {25, 15, 43}, {60, 20, 41}, {90, -3, 38}}), 3))};
  const auto coupling = CreateDevelopCoupling(sections);
  for (double w = 0.15; w < 0.9; w += 0.07) {
    const VekFrFCCvParam a = *coupling->Eval(w, 0), b = *coupling->Eval(w, 1);
    const VekMathDirection ruling = sections[1]->EvalPoint(b) - sections[0]->EvalPoint(a);
    // A ruling is developable when it lies in one plane with the tangents at both its ends, which
    // makes this triple product zero. The direction has unit length, so the tolerance doesn't
    // depend on the distance between the sections.
    EXPECT_NEAR(sections[0]->EvalTangent(a).Cross(sections[1]->EvalTangent(b)).Dot(ruling), 0, 1e-8) << w;
    EXPECT_NEAR(*coupling->InvEval(1, b), w, 1e-7);
  }
}

TEST_F(CouplingTest, ASquareDevelopsOntoACircleByTrianglesAndCones) {
  const Curves sections{Ccv(Polygon({{8, 0, 0}, {8, 8, 0}, {-8, 8, 0}, {-8, -8, 0}, {8, -8, 0}})),
                        Ccv(Circle({1, 2, 9}, kZ, 5))};
  const auto coupling = CreateDevelopCoupling(sections);
  const auto facing = [&](int section, double own_w) {
    return *coupling->EvalPoint(*coupling->InvEval(section, coupling->GetMapping(section).ToParam(own_w)), 1 - section);
  };
  // The perimeter is 64, so 0.2 is 12.8 along, on the top side. A whole side faces the one circle
  // point with a parallel tangent, here (1, 7, 9).
  EXPECT_THAT(facing(0, 0.2), IsAt({1, 7, 9}));
  EXPECT_THAT(facing(0, 0.6), IsAt({-4, 2, 9}));
  // 0.1 of the circle is 36 degrees, between the points that face the right and top sides, so this
  // stretch forms a cone with its apex at the corner (8, 8, 0).
  EXPECT_THAT(facing(1, 0.1), IsAt({8, 8, 0}));
  EXPECT_THAT(facing(1, 0.7), IsAt({-8, -8, 0}));
  EXPECT_NEAR(coupling->CreateLaws()[1]->Eval(0.25), 0.25, 1e-5);
}

TEST_F(CouplingTest, SkewLinesAreNotDevelopableButHaveLeastTwistedRulings) {
  const auto coupling =
      CreateDevelopCoupling(Curves{Ccv(Line({-10, 0, 0}, {10, 0, 0})), Ccv(Line({-10, -3, 9}, {10, 3, 9}))});
  // The tangents are fixed and not parallel, and the rulings rise by 9 out of their common
  // direction plane, so no ruling can be coplanar with both. Creation succeeds; evaluation throws.
  EXPECT_THAT([&] { coupling->Eval(0.5, 0); }, ThrowsKey("FrFOpeInNotDevelopable"));
  coupling->SetMode(VekFrFDevelopMode::kAvoidTwist);
  EXPECT_THAT(*coupling->EvalPoint(0.5, 1), IsAt({0, 0, 9}, 1e-4));
  EXPECT_LT(coupling->EvalPoint(0.3, 0)->x, coupling->EvalPoint(0.31, 0)->x);
}

TEST_F(CouplingTest, OrderingRanksAndOrientsBothFamilies) {
  const Curves guides{Ccv(Line({0, 5, 0}, {20, 5, 0})), Ccv(Line({20, 0, 0}, kOrigin)),
                      Ccv(Line({0, 9, 0}, {20, 9, 0}))};
  const Curves sections{Ccv(Line({10, 0, 0}, {10, 9, 0})), Ccv(Line({20, 9, 0}, {20, 0, 0})),
                        Ccv(Line(kOrigin, {0, 9, 0}))};
  const VekSweepOrdering ordering(guides, sections);
  // Sections rank by x (10, 20, 0) and guides by y (5, 0, 9). The second curve of both families is
  // drawn backwards, so one list of orientations serves both.
  const int section_positions[] = {1, 2, 0}, guide_positions[] = {1, 0, 2}, orientations[] = {1, -1, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ordering.GetSectionPosition(i), section_positions[i]);
    EXPECT_EQ(ordering.GetGuidePosition(i), guide_positions[i]);
    EXPECT_EQ(ordering.GetSectionOrientation(i), orientations[i]);
    EXPECT_EQ(ordering.GetGuideOrientation(i), orientations[i]);
  }
  EXPECT_THAT(sections[1]->EvalPoint(ordering.GetCrossing(1, 0)), IsAt({20, 5, 0}));

  const VekSweepOrdering one_section(guides, std::span(sections).first(1));
  EXPECT_EQ(one_section.GetGuideOrientation(1), -1);
  EXPECT_THAT(
      [&] {
        // This section stops at y = 8 and never reaches the guide at y = 9.
        VekSweepOrdering(guides, Curves{Ccv(Line({5, 0, 0}, {5, 8, 0}))});
      },
      ThrowsKey("TopOpInLoftNoIntersection_ERR_7052"));
}

TEST_F(CouplingTest, OrderingGoesRoundClosedCurves) {
  const Curves rings{Ccv(Circle(kOrigin, kZ, 5)), Ccv(Circle({0, 0, 9}, -kZ, 5))};
  Curves posts;
  for (const VekMathPoint& foot : Points{{0, 5, 0}, {5, 0, 0}, {-5, 0, 0}})
    posts.push_back(Ccv(Line(foot, foot + 9 * kZ)));
  const VekSweepOrdering ordering(posts, rings);
  // Post 1 stands where the first ring starts, so it ranks first although it is listed second.
  EXPECT_EQ(ordering.GetGuidePosition(1), 0);
  EXPECT_EQ(ordering.GetSectionOrientation(1), -1);
  // The second ring is taken against its own sense, so its first crossing is at its end rather
  // than its start.
  EXPECT_TRUE(rings[1]->AreEqual(ordering.GetCrossing(1, 1), rings[1]->GetEnd()));
  // Two posts follow each other in the same cyclic order whichever way round one goes, so the
  // sense stays undecided and is 0. A third post settles it.
  EXPECT_EQ(VekSweepOrdering(std::span(posts).first(2), rings).GetSectionOrientation(1), 0);

  const VekSweepOrdering on_spine(
      *Ccv(Circle(kOrigin, kZ, 20)),
      Curves{Ccv(Circle({0, 20, 0}, kX, 2)), Ccv(Circle({20, 0, 0}, kY, 2)), Ccv(Circle({0, -20, 0}, kX, 2))});
  // From the start of the spine at (20, 0, 0) the sections stand at 90, 0 and 270 degrees, which
  // puts the third one last.
  EXPECT_EQ(on_spine.GetSectionPosition(2), 2);
  EXPECT_EQ(on_spine.GetGuideOrientation(0), -1);
}

}  // namespace
