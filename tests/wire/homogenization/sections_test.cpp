// Wires that are coupled as the sections of a loft.

#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/operators/fitting.h>

#include <set>

#include "fixture.h"

namespace {

using testing::Each;
using testing::ElementsAre;

// A test calls Sections to set up the operator, changes settings on the reference it returns,
// calls Intersect to orient the sections and couple them, and then reads Results. Several failures
// surface as throws from Intersect itself, so settings have to be in place before it. Signs, ranks
// and flags land in the members below, which a later Intersect in the same test passes again as
// outputs.
class SectionHomogenizationTest : public HomogenizationTest {
 protected:
  // Starts from match-only mode at the newest version; the returned operator lets a test override
  // version, snapping or coupling mode before Intersect.
  Operator& Sections(const Wires& wires) {
    Homogenize(wires, Operator::kMatchOnly).SetVersion(kNewestVersion);
    return *op;
  }

  /// With no orientation given, they are computed.
  void Intersect(const Wires& guides, const VekBody* spine = nullptr, const VekRawCollint& given = {},
                 const Wires& coupling_wires = {}, const double* tolerance = nullptr) {
    // An empty guide list and a null spine are both accepted: orientation then has to come from
    // the sections themselves. A null tolerance means the caller imposes none.
    op->SetListOfIntersectWires(static_cast<int>(guides.size()), guides.data(), spine, &given,
                                static_cast<int>(coupling_wires.size()), coupling_wires.data(), tolerance, &guide_signs,
                                &spine_sign, &section_signs, &guide_ranks, &flags);
  }

  /// Over x from 0 to 100 at that height, with a corner at each abscissa.
  VekBody* Zigzag(const std::vector<double>& corners, double z) {
    Points points{{0, 0, z}};
    // The size is read before the point is added, so the first corner sees 1 and goes to y = 10,
    // the second sees 2 and goes to y = -10. Zigzag({20, 40}, 0) thus runs through (0, 0), (20,
    // 10), (40, -10) and (100, 0).
    for (const double x : corners) points.emplace_back(x, points.size() % 2 ? 10 : -10, z);
    points.emplace_back(100, 0, z);
    return &Polyline(points);
  }

  // The operator numbers from 1, so the sign of section i in a zero-based loop is section_signs[i
  // + 1]; Items() gives the plain sequence.
  VekRawCollint guide_signs, section_signs, guide_ranks, flags;
  int spine_sign = 0;
};

TEST_F(SectionHomogenizationTest, ThreeSectionsBetweenTwoGuides) {
  for (const int version : {0, kNewestVersion}) {
    // The middle section runs backwards and is twice as long, so vertices must travel by
    // proportion and not by abscissa: 30 of 100 becomes 60 of 200, and 100 of 200 becomes 50 of
    // 100.
    Sections({Rail({0, 30, 100}, 0, 0), Rail({200, 100, 0}, 0, 50), Rail({0, 100}, 0, 100)}).SetVersion(version);
    Intersect({&Spline({{100, 0, 100}, {200, 0, 50}, {100, 0, 0}}), &Line({0, 0, -10}, {0, 0, 110})});
    EXPECT_THAT(section_signs.Items(), ElementsAre(1, -1, 1));
    EXPECT_THAT(guide_signs.Items(), ElementsAre(-1, 1));
    // Ranks follow the order of the guides along the sections, not the order of the list: the line
    // at x = 0 comes first although it is given second.
    EXPECT_THAT(guide_ranks.Items(), ElementsAre(2, 1));
    EXPECT_THAT(flags.Items(), ElementsAre(1, 0, 1));
    const Wires results = Results();
    EXPECT_THAT(VerticesOf(results[0]), AreAt(AlongX({0, 30, 50, 100}, 0, 0)));
    EXPECT_THAT(VerticesOf(results[1]), AreAt(AlongX({200, 100, 60, 0}, 0, 50)));
    EXPECT_THAT(VerticesOf(results[2]), AreAt(AlongX({0, 30, 50, 100}, 0, 100)));
    EXPECT_EQ(op->GetGoodProfileNumber(), 1);
  }
}

TEST_F(SectionHomogenizationTest, AGuideMakesNumberedVerticesAndBendsTheCoupling) {
  Sections({Rail({0, 10, 100}, 0, 0), Rail({100, 90, 0}, 0, 50)});
  Intersect({&Line({20, 0, 0}, {60, 0, 50})});
  const Wires results = Results();
  // The guide ties 20 on the first section to 60 on the second, and the other vertices are carried
  // over in proportion on either side of it. Vertex 10 is halfway from 0 to 20, hence 30 on the
  // second; vertex 90 is three quarters of the way from 60 to 100, hence 80 on the first.
  EXPECT_THAT(VerticesOf(results[0]), AreAt(AlongX({0, 10, 20, 80, 100}, 0, 0)));
  EXPECT_THAT(VerticesOf(results[1]), AreAt(AlongX({100, 90, 60, 30, 0}, 0, 50)));
  const VekWire& reversed = *results[1]->GetSingleWire();
  // The vertex at 60 comes from the guide and carries its number, 1. The next one, at 30, was
  // carried over from the other section and has none.
  EXPECT_EQ(journal.TrackObjectInfo(*reversed.GetVertex(2)), VekNoxJournalInfo(1));
  EXPECT_EQ(journal.TrackObjectInfo(*reversed.GetVertex(3)), std::nullopt);
  EXPECT_THAT(journal.FindFirsts<VekEdge>(*reversed.GetVertex(2)), ElementsAre(inputs[1]->GetSingleWire()->GetEdge(2)));
}

TEST_F(SectionHomogenizationTest, BeforeThePreciseMappingLinesShareTheParameterOfASection) {
  // x = t^2 on t in [0, 10]: a straight section whose speed grows along its parameter.
  VekCurve& uneven =
      *VekApproximateCurve(factory, [](double t) { return VekMathPoint(t * t, 0, 50); }, {0, 10}, {.tolerance = 1e-8})
           .geometry;
  struct Case {
    short level;
    int version;
    bool precise;
  };
  const short older = VekNoxVersionLevel_Sweep_PreciseCCVMapping - 1;
  // The third case keeps the older level but gets the precise mapping through the operator
  // version, so either of the two settings can bring it.
  for (const Case& c : {Case{kVekNewestLevel, kNewestVersion, true}, Case{older, kNewestVersion, false},
                        Case{older, 10000 + kNewestVersion % 10, true}}) {
    SCOPED_TRACE(VekText("level ", c.level, ", version ", c.version));
    // The level changes for every case, so it is set before Sections sets up the operator that is
    // to run under it.
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(c.level));
    Sections({Rail({0, 30, 100}, 0, 0), &Wire(uneven)}).SetVersion(c.version);
    Intersect({&Line({0, 0, -10}, {0, 0, 60}), &Line({100, 0, -10}, {100, 0, 60})});
    const Points coupled = VerticesOf(Results()[1]);
    ASSERT_EQ(coupled.size(), 3u);
    EXPECT_THAT(coupled.front(), IsAt({0, 0, 50}));
    EXPECT_THAT(coupled.back(), IsAt({100, 0, 50}));
    if (c.precise) {
      EXPECT_THAT(coupled[1], IsAt({30, 0, 50}));
    } else {
      // At 0.3 of the parameter, t = 3 and x = 9, far from the 30 that precise mapping gives. The
      // check asks for a clear difference, not for an exact place.
      EXPECT_GT(coupled[1].DistanceTo({30, 0, 50}), 0.5);
    }
  }
}

TEST_F(SectionHomogenizationTest, CouplingWiresTakeNoRankAndFlagCorners) {
  Sections({Rail({0, 100}, 0, 0), Zigzag({40}, 50), Rail({0, 100}, 0, 100)});
  // The guide sits on the end vertices and adds no cut. The coupling wire meets the sections at
  // 20, 40 and 70; at 40 it hits the existing corner, so the zigzag keeps its two edges.
  Intersect({&Line({100, 0, 0}, {100, 0, 100})}, nullptr, {}, {&Spline({{20, 0, 0}, {40, 10, 50}, {70, 0, 100}})});
  EXPECT_THAT(guide_ranks.Items(), ElementsAre(1));
  EXPECT_THAT(flags.Items(), Each(1));
  const Wires results = Results();
  EXPECT_THAT(VerticesOf(results[2]), AreAt(AlongX({0, 70, 100}, 0, 100)));
  EXPECT_EQ(CountEdges(results[1]), 2);
}

TEST_F(SectionHomogenizationTest, ASectionThatGuidesPinchIsNoReference) {
  Sections({Rail({0, 100}, 0, 0), Rail({0, 100}, 0, 50)});
  // Both guides start at (50, 0, 0), so the first section has no length between them and cannot
  // serve as reference. It gets one cut where the second gets two, at 30 and 70.
  Intersect({&Line({50, 0, 0}, {30, 0, 50}), &Line({50, 0, 0}, {70, 0, 50})});
  EXPECT_EQ(op->GetGoodProfileNumber(), 2);
  const Wires results = Results();
  EXPECT_EQ(CountEdges(results[0]), 2);
  EXPECT_EQ(CountEdges(results[1]), 3);
}

TEST_F(SectionHomogenizationTest, AGuideWithinTheToleranceSnapsToAVertex) {
  const double tolerance = 0.05;
  // The guide starts about 0.028 from the vertex at 30 and 0.02 off the section itself. With a
  // tolerance of 0.05 it snaps to that vertex and no sliver edge appears; without one, no
  // intersection is found.
  VekBody* const guide = &Line({30.02, 0.02, 0}, {50, 0, 50});
  const Wires sections{Rail({0, 30, 100}, 0, 0), Rail({0, 100}, 0, 50)};
  Sections(sections);
  Intersect({guide}, nullptr, {}, {}, &tolerance);
  EXPECT_THAT(VerticesOf(Results()[0]), AreAt(AlongX({0, 30, 100}, 0, 0)));
  Sections(sections);
  EXPECT_THAT([&] { Intersect({guide}); }, ThrowsKey("TopOpInLoftNoIntersection_ERR_7052"));
  // Running after the throw must still report the failure through its return code and a refusal,
  // and the recorded run must replay the same.
  EXPECT_EQ(op->Run(), 1);
  ASSERT_NE(op->GetRefusal(), nullptr);
  EXPECT_EQ(op->GetRefusal()->GetKey(), "TopOpIntWireHomogenizationGuides");
  EXPECT_TRUE(ReplaysEqual(RecordRun(*op)));
}

TEST_F(SectionHomogenizationTest, CrossingGuidesAreRefused) {
  Sections({Rail({0, 100}, 0, 0), Rail({0, 100}, 0, 50)});
  // The first two guides swap places between the sections, 20 to 50 against 50 to 20, so no single
  // order suits both sections. The third crosses neither.
  const Wires guides{&Line({20, 0, 0}, {50, 0, 50}), &Line({50, 0, 0}, {20, 0, 50}), &Line({80, 0, 0}, {80, 0, 50})};
  EXPECT_THAT([&] { Intersect(guides); }, ThrowsKey("TopOpIntLoftSectionHomogenization"));
}

TEST_F(SectionHomogenizationTest, CirclesAreOrientedAlongASpineWhereverTheyStart) {
  for (const double start : {0.0, 90.0, 150.0}) {
    Sections({Ring(10, 0, 1, 0), Ring(20, start, -1, 60), Ring(5, start, 1, 30)});
    // The spine runs down from z = 60 while the first section lies at z = 0, hence a spine sign of
    // -1. Section signs depend on the sense of the circles, not on their start angles.
    Intersect({}, &Line({0, 0, 60}, {0, 0, 0}));
    EXPECT_THAT(section_signs.Items(), ElementsAre(1, -1, 1));
    EXPECT_EQ(spine_sign, -1);
    EXPECT_EQ(Results(), inputs);
  }
}

TEST_F(SectionHomogenizationTest, OpenSectionsAreOrientedRoundABend) {
  Wires sections;
  for (const double angle : {0.0, 100.0, 200.0})
    sections.push_back(&Line(Round(45, {angle})[0], Round(55, {angle})[0]));
  // Once reversed, the section at 200 degrees points towards 20 degrees, nearly the same way in
  // space as the first. Comparing raw directions would call them alike; following the bend shows
  // that it is opposite.
  sections[2] = &Reversed(*sections[2]);
  Sections(sections);
  Intersect({}, &Arc(kOrigin, 50, 200_deg));
  EXPECT_THAT(section_signs.Items(), ElementsAre(1, 1, -1));
  Sections(sections);
  // Orientations that are given come back unchanged, even where they contradict the computed ones.
  Intersect({}, &Arc(kOrigin, 50, 200_deg), {-1, 1, 1});
  EXPECT_THAT(section_signs.Items(), ElementsAre(-1, 1, 1));
}

TEST_F(SectionHomogenizationTest, ASectionThatLeansBehindItsGuideIsNotSeenFromTheFarSide) {
  // The first section leans by -2 in y, against the direction in which the arc leaves it. It still
  // points outwards like the other two, so no section may be flipped.
  Sections({&Line({50, 0, 0}, {60, -2, 0}), &Line({0, 50, 0}, {0, 60, 0}), &Line({0, -50, 0}, {0, -60, 0})});
  Intersect({&Arc(kOrigin, 50, 270_deg)});
  EXPECT_THAT(section_signs.Items(), Each(1));
}

TEST_F(SectionHomogenizationTest, ASquareCutsACircleInFour) {
  for (const int sense : {1, -1}) {
    Sections({&Polygon(Round(10, {45, 135, 225, 315})), Ring(8, 45, sense, 30)}).SetSnappingParameters(0.1, true, true);
    Intersect({}, &Line(kOrigin, {0, 0, 30}));
    EXPECT_THAT(section_signs.Items(), ElementsAre(1, sense));
    const Wires results = Results();
    EXPECT_EQ(results[0], inputs[0]);
    // Starting at 45 degrees, a sense of -1 visits -45, 225 and 135, the same four corners in the
    // opposite order. The square gains nothing and is returned as it is.
    EXPECT_THAT(VerticesOf(results[1]), AreAt(Round(8, {45, 45 + 90.0 * sense, 225, 45 - 90.0 * sense}, 30)));
  }
}

TEST_F(SectionHomogenizationTest, GuidesCrossClosedSections) {
  const auto guide = [&](double angle) { return &Line(Round(10, {angle})[0], Round(20, {angle}, 30)[0]); };
  for (const int sense : {1, -1}) {
    for (const std::vector<double>& angles :
         {std::vector{0.0}, {90.0}, {90.0, 0.0}, {270.0, 0.0, 90.0}, {0.0, 180.0}}) {
      SCOPED_TRACE(VekText("sense ", sense, ", ", angles.size(), " guides from ", angles[0]));
      Wires guides;
      // Results have vertices at 0 and 180 whichever guides are used. The set merges guides that
      // fall there and sorts the rest, so guides listed as 270, 0, 90 expect 0, 90, 180, 270.
      std::set<double> expected{0, 180};
      for (const double angle : angles) guides.push_back(guide(*expected.insert(angle).first));
      Sections({Ring(10, 0), Ring(20, 0, sense, 30)});
      Intersect(guides, &Line(kOrigin, {0, 0, 30}));
      EXPECT_THAT(section_signs.Items(), ElementsAre(1, sense));
      const Wires results = Results();
      std::vector<double> order(expected.begin(), expected.end());
      EXPECT_THAT(VerticesOf(results[0]), AreAt(Round(10, order)));
      // A reversed circle keeps its start, so the first entry stays in place: 0, 90, 180 becomes
      // 0, 180, 90.
      if (sense < 0) std::reverse(order.begin() + 1, order.end());
      EXPECT_THAT(VerticesOf(results[1]), AreAt(Round(20, order, 30)));
    }
  }
}

TEST_F(SectionHomogenizationTest, AHundredSectionsGetEachOthersVertices) {
  Wires sections;
  for (int i = 0; i < 100; ++i) {
    // Inner vertices take ten distinct places, 0.5 to 90.5 in steps of 10. With the guide at 55
    // that makes eleven cuts, hence twelve edges on every section.
    VekBody* section = Rail({0, 0.5 + i % 10 * 10, 100}, 0, i);
    sections.push_back(i % 3 == 1 ? &Reversed(*section) : section);
  }
  Sections(sections);
  Intersect({&Line({55, 0, 0}, {55, 0, 99})});
  const Wires results = Results();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(section_signs[i + 1], i % 3 == 1 ? -1 : 1);
    EXPECT_EQ(CountEdges(results[i]), 12);
  }
}

TEST_F(SectionHomogenizationTest, VerticesThatAreOneOnASmallSectionAreOneOnAll) {
  // The vertices at 50 and 50.002 shrink to 15 and 15.0006 on the section of length 30. Two that
  // merge there must merge on the long sections too, or the edge counts would differ.
  Sections({Rail({0, 50, 100}, 0, 0), Rail({0, 50.002, 100}, 0, 20), Rail({0, 30}, 0, 40)}).SetVersion(0);
  Intersect({});
  for (const VekBody* result : Results()) EXPECT_EQ(CountEdges(result), 2);
}

TEST_F(SectionHomogenizationTest, CornersAreCoupledByRank) {
  // Corners pair by order, 20 with 50 and 40 with 90, although 40 lies nearer to 50. The extra
  // vertices of the cut section are then carried to the other one span by span.
  Sections({Zigzag({20, 40}, 0), &Cut(*Zigzag({50, 90}, 50), 2)})
      .SetAutomaticCouplingMode(Coupling::kTangency, true, false);
  Intersect({});
  const Wires results = Results();
  EXPECT_EQ(results[1], inputs[1]);
  EXPECT_TRUE(AreSameBody(*results[0], Cut(*inputs[0], 2)));
}

TEST_F(SectionHomogenizationTest, EachPassHasItsOwnError) {
  VekBody* const bend =
      &Chain({Line({-20, -10, 50}, {0, -10, 50}), Arc(VekMathPlane({0, 0, 50}, kX, kY), 10, -90_deg, 0)});
  struct Case {
    Wires sections;
    Coupling mode;
    const char* key;
  };
  for (const Case& test : std::vector<Case>{
           {{Zigzag({20, 40}, 0), Zigzag({50}, 50)}, Coupling::kTangency, "TopOpInLoftSectionD1Coupling_ERR_7023"},
           {{Rail({0, 100}, 0), bend}, Coupling::kTangencyThenCurvature, "TopOpInLoftSectionD2Coupling_ERR_7024"},
           {{Rail({0, 100}, 0), Rail({0, 5, 100}, 9)}, Coupling::kVertices, "TopOpInLoftSectionCoupling_ERR_7025"}}) {
    EXPECT_TRUE(FailsCleanly(
        [&] {
          Operator failing(&factory, &top_data, test.sections.data(), 2);
          failing.SetAutomaticCouplingMode(test.mode, true, false);
          failing.SetListOfIntersectWires(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        },
        test.key));
  }
}

TEST_F(SectionHomogenizationTest, VerticesLeftOutAreListed) {
  for (const bool firsts : {false, true}) {
    Sections({Zigzag({50}, 0), &Reversed(*Zigzag({20, 40}, 50))})
        .SetAutomaticCouplingMode(Coupling::kTangency, false, firsts);
    Intersect({});
    VekRawCollint spans, wires, ranks;
    VekListPtrVekVertex vertices;
    op->GetNonCoupledVertices(nullptr, &spans, &wires, &ranks, &vertices);
    EXPECT_EQ(wires, firsts ? VekRawCollint{2} : (VekRawCollint{1, 2, 2}));
    // Pairing 50 with 20 leaves out the second corner of wire 2, at 40. Ranks count along the
    // common orientation, since the reversed wire itself meets 40 first.
    EXPECT_EQ(ranks, firsts ? VekRawCollint{2} : (VekRawCollint{1, 1, 2}));
    EXPECT_THAT(spans.Items(), Each(firsts ? 2 : 1));
    EXPECT_THAT(vertices.Items().back()->GetPosition(), IsAt({40, -10, 50}));
    for (const VekBody* result : Results()) EXPECT_EQ(CountEdges(result), firsts ? 3 : 4);
  }
}

TEST_F(SectionHomogenizationTest, SnappingPairsNearVertices) {
  // Pairing the vertices near 50 brings those near 60 within reach of each other.
  for (const auto& [maximum, iterative, edges] :
       std::vector<std::tuple<double, bool, int>>{{0.05, true, 5}, {0.1, false, 4}, {0.1, true, 3}}) {
    Sections({Rail({0, 50, 60, 100}, 0, 0), Rail({0, 50.08, 60.12, 100}, 0, 50)})
        .SetSnappingParameters(maximum, true, iterative);
    Intersect({});
    for (const VekBody* result : Results()) EXPECT_EQ(CountEdges(result), edges);
  }
}

TEST_F(SectionHomogenizationTest, ADevelopCouplingPairsParallelTangents) {
  for (const int mode : {1, 2}) {
    VekBody& wide = Arc(VekMathPlane({0, 0, 20}, kX, kY), 15, -30_deg, 150_deg);
    const int free_ends[] = {2, 2};
    const int sections[] = {1, 1};
    Homogenize({&Cut(Arc(kOrigin, 10, 90_deg), 2), &wide}).SetImposedPointMode(mode, free_ends, sections);
    Intersect({}, nullptr, {1, 1});
    // The arcs share an axis, so tangents are parallel at equal angles. The ends at 0 and 90
    // degrees and the cut at 45 therefore land at those angles on the wider arc, not at fractions
    // of its own sweep.
    EXPECT_THAT(VerticesOf(Results()[1]), AreAt(Round(15, {0, 45, 90}, 20), 1e-3));
    int count = 0;
    // Mode 1 yields no laws and a count of 0. The array belongs to the caller, and the pointer
    // deletes the array alone.
    const std::unique_ptr<VekLaw*[]> laws(op->GetCouplingLaw(count));
    ASSERT_EQ(count, mode == 2 ? 2 : 0);
    if (laws) {
      // The narrow arc starts at 0 degrees, which is 30 degrees into the wide arc's sweep of 180
      // from -30 to 150.
      EXPECT_NEAR(laws[1]->Eval(0), 30.0 / 180, 1e-4);
    }
  }
}

}  // namespace
