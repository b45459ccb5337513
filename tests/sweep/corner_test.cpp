#include "corner_fixture.h"

namespace {

TEST_F(CornerSweep, ASquareBarIsMitredAtItsCorner) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  VekBody& shell = Run(Sweep(CenteredRectangle(kOrigin, kY, kZ), guide));
  EXPECT_THAT(shell, IsValidShell());
  EXPECT_EQ(shell.GetNbDomains(), 1);
  EXPECT_EQ(shell.GetFaces().size(), 8u);
  // The mitre takes from the inside of the corner what it adds outside.
  EXPECT_THAT(Area(shell), IsAbout(8 * 40));

  VekBody& bar = Run(Sweep(Face(CenteredRectangle(kOrigin, kY, kZ)), guide));
  EXPECT_THAT(bar, IsValidSolid());
  EXPECT_THAT(Volume(bar), IsAbout(4 * 40));
}

// The mitre is the same at every size, down to models a few resolutions across in a factory of the default resolution.
TEST_F(CornerSweep, TheMitreHoldsAtEverySize) {
  for (const double size : {1e-3, 1e-2, 1.0, 1e3}) {
    SCOPED_TRACE(size);
    const struct {
      const char* name;
      VekBody& guide;
    } guides[] = {
        {"L", Polyline({{0, 0, 0}, {20 * size, 0, 0}, {20 * size, 20 * size, 0}})},
        {"stair",
         Polyline({{0, 0, 0}, {20 * size, 0, 0}, {20 * size, 20 * size, 0}, {20 * size, 20 * size, 20 * size}})},
    };
    for (const auto& [name, guide] : guides) {
      SCOPED_TRACE(name);
      const double length = Length(guide);
      VekBody& bar = Run(Sweep(Face(CenteredRectangle(kOrigin, size * kY, size * kZ)), guide));
      EXPECT_THAT(bar, IsValidSolid());
      EXPECT_THAT(Volume(bar), IsAbout(4 * size * size * length));
      VekBody& tube = Run(Sweep(Circle(kOrigin, kX, 2 * size), guide));
      EXPECT_THAT(tube, IsValidShell());
      EXPECT_THAT(Area(tube), IsAbout(4 * kPi * size * length));
    }
  }
}

TEST_F(CornerSweep, ATubeFollowsPolylinesOfAnyTurn) {
  const double inner = 30.0 / 180 * std::numbers::pi;
  const GuideOfLength cases[] = {
      {"sharp", Polyline({{0, 0, 0}, {50, 0, 0}, {50 - 50 * std::cos(inner), 50 * std::sin(inner), 0}}), 100},
      {"out of plane", Polyline({{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {30, 30, 30}, {0, 30, 30}}), 120},
      {"closed", CenteredRectangle({20, 15, 0}, 20 * kX, 15 * kY), 140},
  };
  for (const auto& [name, guide, length] : cases) {
    SCOPED_TRACE(name);
    const VekMathPoint start = CurveOf(guide).GetStartPoint();
    const VekMathVector ahead = CurveOf(guide).EvalTangent(CurveOf(guide).GetLimits().low);
    VekBody& tube = Run(Sweep(Circle(start, ahead, 5), guide));
    EXPECT_THAT(tube, IsValidShell());
    EXPECT_EQ(tube.GetNbDomains(), 1);
    EXPECT_THAT(Area(tube), DoubleNear(10 * std::numbers::pi * length, 1e-3 * 10 * std::numbers::pi * length));
  }
}

TEST_F(CornerSweep, ACornerBetweenAnArcAndASplineLeavesNoGap) {
  VekBody& guide = Chain({Arc(kOrigin, 10, kPi / 2), Bezier({{0, 10, 0}, {0, 20, 0}, {10, 30, 0}, {20, 30, 0}})});
  VekBody& tube = Run(Sweep(Circle({10, 0, 0}, kY, 2), guide));
  EXPECT_THAT(tube, IsValidShell(factory.GetResolution()));
  EXPECT_EQ(tube.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(tube), 4);
}

/// A line, then an arc that rises out of the plane of the corner: the paths of a point of the section on the two sides
/// are skew, so the leaving section meets each point of the arriving one a little further along; the ends of the
/// stretches of this profile meet where they are. The tube's area is that of the straight tube but for what the
/// crossing of curved sides adds or takes, small beside it for a section small beside the curvature.
TEST_F(CornerSweep, ACurvedCornerOutOfPlaneLeavesNoGap) {
  const double s = 5 * std::sqrt(2.0);
  VekBody& guide = Chain({Line({10, -20, 0}, {10, 0, 0}), ArcThrough({10, 0, 0}, {10 + s, 0, 10 - s}, {20, 0, 10})});
  const double length = 20 + 5 * kPi;
  VekBody& tube = Run(Sweep(Circle({10, -20, 0}, kY, 2), guide));
  EXPECT_THAT(tube, IsValidShell(factory.GetResolution()));
  EXPECT_EQ(tube.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(tube), 4);
  EXPECT_THAT(Area(tube), DoubleNear(4 * kPi * length, 0.005 * 4 * kPi * length));
}

TEST_F(CornerSweep, TooShortOrFoldingGuidesAreLocatedErrors) {
  ExpectResultOrLocatedError(Circle(kOrigin, kX, 5), Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}}));
  ExpectResultOrLocatedError(Circle(kOrigin, kX, 5), Polyline({{0, 0, 0}, {20, 0, 0}, {0, 0.5, 0}}));
  ExpectResultOrLocatedError(Circle(kOrigin, kX, 5), Polyline({{0, 0, 0}, {20, 0, 0}, {0, 0, 0.01}}));
  ExpectResultOrLocatedError(Circle(kOrigin, kX, 5), Polyline({{0, 0, 0}, {20, 0, 0}, {5, 0, 0}}));
  // Curved arcs that meet out of the plane of either, where the paths of an end of a stretch of the profile are skew.
  const double s = 5 * std::sqrt(2.0);
  for (VekBody* guide :
       {&Chain({Arc(kOrigin, 10, kPi / 2), Line({0, 10, 0}, {0, 10, 20})}),
        &Chain({Arc(kOrigin, 10, kPi / 2), ArcThrough({0, 10, 0}, {0, 10 + s, 10 - s}, {0, 20, 10})}),
        &Chain({Arc(kOrigin, 10, kPi / 2), Bezier({{0, 10, 0}, {-5, 10, 5}, {-10, 15, 10}, {-10, 25, 10}})})}) {
    ExpectResultOrLocatedError(Circle({10, 0, 0}, kY, 2), *guide);
  }
}

/// Two right angles 3 apart, the second out of the plane of the first, too near for a tube of radius 5 to turn twice:
/// their mitres cross inside it. With the corners in error taken as twisted areas and their own recoil lengths, each
/// is cut out with twice the radius of guide on either side, as far as the samples of the circle, 20 degrees apart,
/// see it.
TEST_F(CornerSweep, ACornerInErrorIsCutOutWithItsOwnRecoil) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 3, 0}, {20, 3, 20}});
  // The kernel's treatment, which measures no recoil, gives way to the sweep's own for corners in error.
  for (const int kernel_treatment : {0, 1}) {
    SCOPED_TRACE(kernel_treatment);
    SweepPtr sweep = Sweep(Circle(kOrigin, kX, 5), guide);
    if (kernel_treatment != 0) sweep->SetDiscontinuityTreatment(kernel_treatment);
    GetTopologicalSweepR12Adapter(sweep.get())->SetPseudoUntwistModeForC0VerticesInError(1);
    VekBody& kept = Run(sweep);
    EXPECT_THAT(kept, IsValidShell());
    EXPECT_EQ(kept.GetNbDomains(), 2);
    const double least = 40 - 2 * 10, most = 40 - 2 * 10 * std::cos(kPi / 18);
    EXPECT_GE(Area(kept), 10 * kPi * least * (1 - 1e-4));
    EXPECT_LE(Area(kept), 10 * kPi * most * (1 + 1e-4));
  }
}

/// Seeded random polylines, in a plane and in space, with tubes and round bars of random radius. Each gives the mitred
/// area or volume, which is that of the straight tube as long as the polyline, or an error that says where. Where no
/// corner folds and every segment is longer than what its two corners take back, every one succeeds.
TEST_F(CornerSweep, RandomPolylinesGiveTheirMitreOrALocatedError) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  int successes = 0;
  for (int run = 0; run < 80; ++run) {
    SCOPED_TRACE(run);
    Points points = {kOrigin};
    for (int i = 0; i < 2 + run % 5; ++i) {
      const VekMathVector step{unit(random), unit(random), run % 3 == 0 ? 0 : unit(random)};
      points.push_back(points.back() + step * (20 + 20 * unit(random)));
    }
    const double radius = 2 + 1.5 * unit(random);
    double length = 0;
    std::vector<double> take_back(points.size(), 0);
    bool feasible = true;
    for (std::size_t i = 1; i < points.size(); ++i) {
      length += points[i].DistanceTo(points[i - 1]);
      if (i + 1 == points.size()) continue;
      const double turn = (points[i] - points[i - 1]).AngleTo(points[i + 1] - points[i]);
      feasible &= turn < 170.0 / 180 * kPi;
      take_back[i] = radius * std::tan(turn / 2);
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
      feasible &= take_back[i - 1] + take_back[i] < 0.9 * points[i].DistanceTo(points[i - 1]);
    }
    VekBody& guide = Polyline(points);
    const VekMathVector ahead = points[1] - points[0];
    const bool solid = run % 2 == 0;
    VekBody& profile = solid ? Face(Circle(kOrigin, ahead, radius)) : Circle(kOrigin, ahead, radius);
    SweepPtr sweep = Sweep(profile, guide);
    VekBody* result = nullptr;
    const VekRef<VekError> error = VekCatch([&] { result = &Run(sweep); });
    if (error) {
      EXPECT_FALSE(feasible) << error->GetKey();
      ASSERT_FALSE(error->GetDiagnoses().empty()) << error->GetKey();
      EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty()) << error->GetKey();
      continue;
    }
    ++successes;
    if (solid) {
      EXPECT_THAT(*result, IsValidSolid());
      EXPECT_NEAR(Volume(*result), kPi * radius * radius * length, 1e-4 * kPi * radius * radius * length);
    } else {
      EXPECT_THAT(*result, IsValidShell());
      EXPECT_NEAR(Area(*result), 2 * kPi * radius * length, 1e-4 * 2 * kPi * radius * length);
    }
  }
  EXPECT_GT(successes, 40);
}

TEST_F(CornerSweep, FindsTheVerticesWhereTheGuideTurnsAndWhereTheyLie) {
  // A straight junction, a corner, a tangent arc, and the closure, which is a corner too.
  VekBody& guide = Chain({Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}}), Arc({10, 10, 0}, 10, kPi / 2),
                          Polyline({{10, 20, 0}, {0, 20, 0}, {0, 0, 0}})});
  const VekFrFCompositeCurveRef curve = CreateKVXCompositeCurve(&top_data, &guide, true);
  const std::vector<korvex::sweep::C0Vertex> corners = korvex::sweep::FindC0Vertices(*curve, &guide);
  const double length = 20 + 10 + 5 * kPi + 10 + 20;
  ASSERT_EQ(corners.size(), 3u);
  const VekMathPoint expected[] = {{20, 0, 0}, {0, 20, 0}, {0, 0, 0}};
  const double ws[] = {20 / length, (length - 20) / length, 1};
  for (int k = 0; k < 3; ++k) {
    EXPECT_THAT(corners[k].point, IsAt(expected[k]));
    EXPECT_NEAR(corners[k].w, ws[k], 1e-9);
    EXPECT_NEAR(corners[k].angle, kPi / 2, 1e-9);
    ASSERT_NE(corners[k].vertex, nullptr);
    EXPECT_THAT(corners[k].vertex->GetPosition(), IsAt(expected[k]));
  }
  EXPECT_EQ(corners[2].arc_after, 0);

  // The frame of the open chain holds the first two; a vertex off it ends the list.
  VekBody& open = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 10, 0}});
  const VekFrFMovingFrameRef frame = CreateOrthoMovingFrame(*CreateKVXCompositeCurve(&top_data, &open, true));
  VekBody& far = Polyline({{-5, -5, 0}, {-6, -6, 0}});
  const std::vector<VekRef<VekVertex>> vertices = {corners[0].vertex, nullptr, open.GetSingleWire()->GetVertex(2),
                                                   far.GetSingleWire()->GetVertex(0), corners[0].vertex};
  const auto parameters = korvex::sweep::ComputeC0Parameters(vertices, *frame);
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_NEAR(parameters[0].w, 20.0 / 30, 1e-6);
  EXPECT_EQ(parameters[0].index, 1);
  EXPECT_NEAR(parameters[1].w, 1, 1e-6);
  EXPECT_EQ(parameters[1].index, 3);
}

TEST_F(CornerSweep, TheExtruderReportsTheCornersAndTheGuideThatTheyTakeBack) {
  const std::unique_ptr<ExtruderOn> on = StairExtruder();
  VekBody& guide = on->guide;
  VekBody& profile = on->profile;
  VekExtruderBySweep& extruder = on->extruder;
  VekSweep2 sweep(factory, top_data, &profile, &guide, &extruder);
  const VekBody& tube = Run(sweep);
  EXPECT_THAT(tube, IsValidShell());
  EXPECT_THAT(Area(tube), DoubleNear(10 * kPi * 60, 0.01));
  const VekWire& wire = *guide.GetSingleWire();
  EXPECT_THAT(extruder.GetDiscontinuityVertices(), ElementsAre(wire.GetVertex(1), wire.GetVertex(2)));
  // A right angle takes back twice the radius on either side, the far side of the section lying that far behind, as
  // far as the samples of each half of the circle, 20 degrees apart, see it.
  ASSERT_EQ(extruder.GetC0RecoilLengths().size(), 4u);
  for (const double recoil : extruder.GetC0RecoilLengths()) {
    EXPECT_GE(recoil, 10 * std::cos(kPi / 18) - 1e-9);
    EXPECT_LE(recoil, 10 + 1e-9);
  }
  // The caller's guide stays as it was.
  EXPECT_EQ(extruder.GetNewMasterGuide(), nullptr);
  // The sweep kept what it found: both corners, and all three edges, whose curves were extended past them.
  ASSERT_TRUE(extruder.AreDiscontinuitiesStored());
  EXPECT_THAT(extruder.GetStoredDiscontinuityVertices(), ElementsAre(wire.GetVertex(1), wire.GetVertex(2)));
  EXPECT_THAT(extruder.GetStoredDiscontinuityEdges(), ElementsAre(wire.GetEdge(1), wire.GetEdge(2), wire.GetEdge(3)));
  ASSERT_EQ(extruder.GetStoredDiscontinuityLimits().size(), 3u);
  // Asked again once the guide is extended, the corners are still those of the guide it was made from.
  const auto [vertices, edges, limits, recoils] = AskCorners(extruder);
  EXPECT_EQ(vertices, extruder.GetStoredDiscontinuityVertices());
  EXPECT_EQ(edges, extruder.GetStoredDiscontinuityEdges());
  EXPECT_EQ(recoils, extruder.GetC0RecoilLengths());
  ASSERT_EQ(limits.size(), 3u);
  for (std::size_t k = 0; k < limits.size(); ++k) {
    EXPECT_NEAR(limits[k].low, extruder.GetStoredDiscontinuityLimits()[k].low, 1e-12);
    EXPECT_NEAR(limits[k].high, extruder.GetStoredDiscontinuityLimits()[k].high, 1e-12);
  }
}

/// A profile placed at a corner is swept from a section that the trim of the corner cuts away: the sweep warns of it,
/// located on a copy of the profile and on the corner, once however many corners it lies at.
TEST_F(CornerSweep, AProfileAtACornerIsWarnedOf) {
  const struct {
    VekMathPoint centre;
    std::size_t warnings;
    bool refused;  // The plane of the profile holds the second leg, along which the surfaces are flat strips.
  } cases[] = {{{20, 0, 0}, 1, true}, {{10, 0, 0}, 0, false}, {{20, 20, 0}, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.centre.x + c.centre.y);
    VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
    const SweepPtr sweep = Sweep(Circle(c.centre, kX, 2), guide);
    sweep->SetWarningMode(VekNoxWarning::kOn);
    if (!c.refused) {
      EXPECT_THAT(Run(sweep), IsValidShell());
    } else {
      const VekRef<VekError> refused = VekCatch([&] { sweep->Run(); });
      ASSERT_TRUE(refused);
      EXPECT_TRUE(IsSweepError(*refused));
    }
    const std::vector<VekRef<VekNoxDiagnosis>> near = WarningsKeyed(*sweep, "TopOpInSweepProfileNearC0Vertex_ERR_7039");
    ASSERT_EQ(near.size(), c.warnings);
    if (c.warnings == 0) continue;
    const VekNoxDiagnosis::Bodies& location = near.front()->GetLocation();
    ASSERT_EQ(location.size(), 2u);
    EXPECT_EQ(location[0]->GetEdges().size(), 2u);
    ASSERT_EQ(location[1]->GetVertices().size(), 1u);
    EXPECT_LT(location[1]->GetVertices().front()->GetPosition().DistanceTo(c.centre), 1e-6);
  }
}

/// A centre carried past corners that leave its plane is invalid: in warning mode the sweep still runs and warns of it
/// once, located at its corners; a planar centre is no warning.
TEST_F(CornerSweep, ACentreCarriedPastCornersOutOfPlaneIsWarnedOf) {
  const struct {
    bool planar;
    bool kernel_treatment;
    std::size_t warnings;
  } cases[] = {{true, false, 0}, {false, false, 1}, {true, true, 0}, {false, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.planar << c.kernel_treatment);
    VekBody& guide = c.planar ? Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {40, 20, 0}}) : Stair();
    const SweepPtr sweep = Sweep(Circle(kOrigin, kX, 5), guide);
    sweep->SetWarningMode(VekNoxWarning::kOn);
    if (c.kernel_treatment) sweep->SetDiscontinuityTreatment(1);
    EXPECT_THAT(Run(sweep), IsValidShell());
    const std::vector<VekRef<VekNoxDiagnosis>> invalid =
        WarningsKeyed(*sweep, "TopOpInSweepInvalidCenterCurveWarning_ERR_7035");
    ASSERT_EQ(invalid.size(), c.warnings);
    if (c.warnings > 0) {
      EXPECT_FALSE(invalid.front()->GetLocation().empty());
    }
  }
}

/// The corners are crossed only where the frame follows the master guide: the guide's own frame; from the
/// explicit-spine level a frame on another curve of the same points, until the level that asks for the very same
/// curves; never a frame on another path.
TEST_F(CornerSweep, CornersAreCrossedWhereTheFrameFollowsTheGuide) {
  const std::vector<VekMathPoint> stair = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}};
  const struct {
    const char* name;
    bool own_frame;
    std::vector<VekMathPoint> spine;
    short level;
    std::size_t corners;
  } cases[] = {
      {"own frame", true, {}, top_data.GetLevel(), 2},
      {"same points, newest", false, stair, top_data.GetLevel(), 0},
      {"same points, explicit level", false, stair, VekNoxVersionLevel_Sweep_C0TreatmentForExplicitSpine, 2},
      {"same points, before it", false, stair, VekNoxVersionLevel_Sweep_C0TreatmentForExplicitSpine - 1, 0},
      {"another path",
       false,
       {{0, 0, 0}, {20, 0, 0}, {20, 30, 0}},
       VekNoxVersionLevel_Sweep_C0TreatmentForExplicitSpine,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(c.level));
    const std::unique_ptr<ExtruderOn> on = MakeExtruder(Polyline(stair), Circle(kOrigin, kX, 5));
    VekFrFMovingFrameRef frame;
    if (!c.own_frame) {
      frame = CreateOrthoMovingFrame(*CreateKVXCompositeCurve(&top_data, &Polyline(c.spine), true));
      on->geometry->SetMovingFrame(*frame);
    }
    const VekFrFCompositeCurve* before = &on->geometry->GetMasterGuide();
    const CornerAnswer answer = AskCorners(on->extruder);
    EXPECT_EQ(answer.vertices.size(), c.corners);
    EXPECT_EQ(&on->geometry->GetMasterGuide() != before, c.corners > 0);
  }
}

/// On a closed guide each edge is given once both its ends are settled, the first after the closure, and the extended
/// guide no longer closes.
TEST_F(CornerSweep, AClosedGuideGivesItsFirstEdgeLastAndOpens) {
  const std::unique_ptr<ExtruderOn> on =
      MakeExtruder(CenteredRectangle({20, 15, 0}, 20 * kX, 15 * kY), Circle({40, 15, 0}, kY, 2));
  const CornerAnswer answer = AskCorners(on->extruder);
  const VekWire& wire = *on->guide.GetSingleWire();
  ASSERT_EQ(wire.GetNbEdges(), 4);
  EXPECT_EQ(answer.vertices.size(), 4u);
  EXPECT_THAT(answer.edges, ElementsAre(wire.GetEdge(2), wire.GetEdge(3), wire.GetEdge(4), wire.GetEdge(1)));
  EXPECT_EQ(answer.limits.size(), 4u);
  EXPECT_FALSE(on->geometry->GetMasterGuide().IsClosed());
}

/// A section that the sweep computes is measured as it is at the corner: a circle about the guide whose radius grows
/// from 2 to 6 along a right angle is 4 there, so the sides take back twice that between them, as far as the 19
/// samples of the circle see it; the growth, a tenth of the length, tilts the paths of the points and so moves about a
/// tenth of it from the side before the corner to the side after it.
TEST_F(CornerSweep, AComputedSectionIsMeasuredAtTheCorner) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  const auto make_geometry = [&] {
    VekCanonicProfileSweepInput input;
    input.kind = VekCanonicProfileKind::kCircle;
    input.master_guide = CreateKVXCompositeCurve(&top_data, &guide, true);
    input.middle_guide = VekSectionGuide{input.master_guide, nullptr};
    input.radii = {Linear(2, 6)};
    return CreateCanonicProfileSweep(factory, std::move(input));
  };
  const std::unique_ptr<VekCanonicProfileSweep> geometry = make_geometry();
  VekExtruderBySweep extruder(&factory, &top_data, nullptr, geometry.get());
  extruder.SpineContinuityDifferError();
  extruder.SetInitialCenterBody(&guide);
  const CornerAnswer answer = AskCorners(extruder);
  ASSERT_EQ(answer.vertices.size(), 1u);
  ASSERT_EQ(answer.recoils.size(), 2u);
  const double mean = (answer.recoils[0] + answer.recoils[1]) / 2;
  EXPECT_GE(mean, 8 * std::cos(kPi / 18) - 1e-6);
  EXPECT_LE(mean, 8 + 1e-6);
  EXPECT_THAT(answer.recoils, ElementsAre(DoubleNear(8 * 1.1, 0.4), DoubleNear(8 * 0.9, 0.4)));

  // The analysis of the wires measures the same section: each side reaches out of the corner by its radius.
  const std::unique_ptr<VekCanonicProfileSweep> analysed = make_geometry();
  VekExtruderBySweep analyser(&factory, &top_data, nullptr, analysed.get());
  analyser.SetInitialCenterBody(&guide);
  const VekExtruderBySweep::Discontinuities found = analyser.ComputeDiscontinuities();
  ASSERT_EQ(found.c0Vertices.size(), 1u);
  ASSERT_EQ(found.extendedEdges.size(), 2u);
  EXPECT_NEAR(found.endLengths[0], 4, 0.6);
  EXPECT_NEAR(found.startLengths[1], 4, 0.6);
}

/// A centre of several wires, as a cut leaves it, has its corners and extended edges found wire by wire.
TEST_F(CornerSweep, TheCornersOfEachWireOfTheCentreAreFound) {
  VekBody& first = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  VekBody& second = Polyline({{20, 40, 0}, {20, 60, 0}, {40, 60, 0}});
  const std::unique_ptr<ExtruderOn> on = MakeExtruder(Group({first, second}), Circle(kOrigin, kX, 2));
  const CornerAnswer answer = AskCorners(on->extruder);
  const VekWire& one = *first.GetSingleWire();
  const VekWire& two = *second.GetSingleWire();
  ASSERT_EQ(answer.vertices.size(), 2u);
  EXPECT_LT(answer.vertices[0]->GetPosition().DistanceTo(one.GetVertex(1)->GetPosition()), 1e-9);
  EXPECT_LT(answer.vertices[1]->GetPosition().DistanceTo(two.GetVertex(1)->GetPosition()), 1e-9);
  EXPECT_EQ(answer.edges.size(), 4u);
  EXPECT_EQ(answer.recoils.size(), 4u);
}

/// From the level that says so, the arc after one carried past a corner starts a wire of its own: the extended arcs no
/// longer meet end to end.
TEST_F(CornerSweep, EachArcCarriedPastACornerEndsAWire) {
  const struct {
    short level;
    std::vector<int> domains;
  } cases[] = {{top_data.GetLevel(), {1, 2, 3}}, {VekNoxVersionLevel_Sweep_FillTwistV5 - 1, {1, 1, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(c.level));
    const std::unique_ptr<ExtruderOn> on = StairExtruder();
    AskCorners(on->extruder);
    std::vector<int> domains;
    for (const VekFrFArc& arc : on->geometry->GetMasterGuide().GetArcs()) domains.push_back(arc.domain);
    EXPECT_EQ(domains, c.domains);
  }
}

/// A length that the sweep imposes stands for what each corner would compute: both curves are carried on by it and
/// recoil by it, and a length of 0 treats no corner and leaves the guide alone.
TEST_F(CornerSweep, AnImposedExtrapolationIsTheLengthOfEveryCorner) {
  VekBody& guide = Stair();
  VekBody& profile = Circle(kOrigin, kX, 5);
  const VekWire& wire = *guide.GetSingleWire();
  for (const double length : {3.0, 0.0}) {
    SCOPED_TRACE(length);
    const std::unique_ptr<ExtruderOn> on = MakeExtruder(guide, profile);
    const double before = VekFrFCompositeCurveMapping(on->geometry->GetMasterGuide()).GetLength();
    on->extruder.SetImposedExtrapolation(length);
    const auto [vertices, edges, limits, recoils] = AskCorners(on->extruder);
    const double after = VekFrFCompositeCurveMapping(on->geometry->GetMasterGuide()).GetLength();
    if (length == 0) {
      EXPECT_THAT(vertices, IsEmpty());
      EXPECT_THAT(edges, IsEmpty());
      EXPECT_THAT(recoils, IsEmpty());
      EXPECT_NEAR(after, before, 1e-9);
      continue;
    }
    EXPECT_THAT(vertices, ElementsAre(wire.GetVertex(1), wire.GetVertex(2)));
    EXPECT_THAT(edges, ElementsAre(wire.GetEdge(1), wire.GetEdge(2), wire.GetEdge(3)));
    EXPECT_THAT(recoils, ElementsAre(length, length, length, length));
    // Each of the four curve ends at a corner is carried on by the length.
    EXPECT_NEAR(after, before + 4 * length, 1e-6);
  }
}

/// A guide that the sweep imposes stands for the extension: the corners are reported as without it, the guide in place
/// is the imposed one, and nothing is built, handed out or saved but that guide.
TEST_F(CornerSweep, AnImposedExtendedGuideStandsForTheOneThatWouldBeBuilt) {
  VekBody& guide = Stair();
  VekBody& profile = Circle(kOrigin, kX, 5);
  const std::unique_ptr<ExtruderOn> reference = MakeExtruder(guide, profile);
  const CornerAnswer expected = AskCorners(reference->extruder);
  VekFrFCompositeCurveRef imposed = CreateKVXCompositeCurve(&top_data, &Polyline({{-1, 0, 0}, {21, 0, 0}}), true);

  const std::unique_ptr<ExtruderOn> on = MakeExtruder(guide, profile);
  std::vector<std::string> saved;
  on->extruder.SetSaveIntermediateBodyMethod([&](const VekBody&, std::string_view name) { saved.emplace_back(name); });
  on->extruder.SetImposedExtrapolatedMasterGuide(imposed.Get());
  VekBody* body = &Point(kOrigin);
  const CornerAnswer answer = AskCorners(on->extruder, 0, &body);
  EXPECT_EQ(answer.vertices, expected.vertices);
  EXPECT_EQ(answer.edges, expected.edges);
  EXPECT_EQ(answer.recoils, expected.recoils);
  ASSERT_EQ(answer.limits.size(), expected.limits.size());
  for (std::size_t k = 0; k < answer.limits.size(); ++k) {
    EXPECT_NEAR(answer.limits[k].low, expected.limits[k].low, 1e-12);
    EXPECT_NEAR(answer.limits[k].high, expected.limits[k].high, 1e-12);
  }
  EXPECT_EQ(&on->geometry->GetMasterGuide(), imposed.Get());
  EXPECT_EQ(body, nullptr);
  EXPECT_THAT(saved, ElementsAre("VekExtruderBySweep_BodyFromNewMasterGuide_C0Extrapolation"));
}

/// The junctions that the crossing of the corners carries the guide across go to the geometric sweep with the extended
/// guide, named by the arc before each: the stair's two corners, a square's four (its closure included), none on a
/// smooth guide. An imposed extended guide leaves them as they were.
TEST_F(CornerSweep, TheCrossedCornersGoToTheGeometricSweepAsConnexions) {
  const struct {
    const char* name;
    VekBody& guide;
    VekBody& profile;
    std::vector<int> connexions;
    int arcs;
  } cases[] = {
      {"stair", Stair(), Circle(kOrigin, kX, 5), {1, 2}, 3},
      {"closed square",
       Polygon({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}),
       Circle({10, 0, 0}, kX, 2),
       {1, 2, 3, 4},
       4},
      {"smooth", Arc(kOrigin, 10, kPi / 2), Circle({10, 0, 0}, kY, 1), {}, 1},
  };
  for (const auto& [name, guide, profile, connexions, arcs] : cases) {
    SCOPED_TRACE(name);
    const std::unique_ptr<ExtruderOn> on = MakeExtruder(guide, profile);
    AskCorners(on->extruder);
    EXPECT_THAT(on->extruder.GetExtrapolatedConnexions(), testing::UnorderedElementsAreArray(connexions));
    EXPECT_EQ(on->extruder.GetExtrapolatedConnexionCurveCount(), arcs);
    const std::span<const int> handed = on->geometry->GetExtrapolatedConnexions();
    EXPECT_THAT(std::vector<int>(handed.begin(), handed.end()), testing::UnorderedElementsAreArray(connexions));
  }

  const std::unique_ptr<ExtruderOn> on = StairExtruder();
  VekFrFCompositeCurveRef imposed = CreateKVXCompositeCurve(&top_data, &Polyline({{-1, 0, 0}, {21, 0, 0}}), true);
  on->extruder.SetImposedExtrapolatedMasterGuide(imposed.Get());
  AskCorners(on->extruder);
  EXPECT_THAT(on->extruder.GetExtrapolatedConnexions(), IsEmpty());
  EXPECT_EQ(on->extruder.GetExtrapolatedConnexionCurveCount(), 0);
  EXPECT_TRUE(on->geometry->GetExtrapolatedConnexions().empty());
}

/// The geometric sweep holds its guide to the connexions: a junction that the guide does not have, or an arc beside
/// one that continues no arc of the given guide, is an error when it runs. A new guide drops them.
TEST_F(CornerSweep, ConnexionsThatTheGuideDoesNotHoldAreAnError) {
  const std::unique_ptr<ExtruderOn> on = StairExtruder();
  AskCorners(on->extruder);
  VekGeneralizedSweepSurface& geometry = *on->geometry;
  EXPECT_NO_THROW(geometry.Run());
  const auto run_error = [&] {
    const VekRef<VekError> error = VekCatch([&] { geometry.Run(); });
    return error ? error->GetKey() : std::string("none");
  };
  for (const int junction : {0, 4, -1}) {
    SCOPED_TRACE(junction);
    geometry.SetExtrapolatedConnexions(std::vector{junction});
    EXPECT_EQ(run_error(), "GeoOpInSweepInvalidConnexions");
  }
  // The stair lifted off itself runs on from none of its arcs.
  VekFrFCompositeCurveRef lifted = CreateKVXCompositeCurve(&top_data, &Moved(on->guide, VekMathVector(0, 0, 5)), true);
  geometry.SetMasterGuide(*lifted);
  geometry.SetExtrapolatedConnexions(std::vector{1});
  EXPECT_EQ(run_error(), "GeoOpInSweepInvalidConnexions");
  geometry.SetMasterGuide(*lifted);
  EXPECT_TRUE(geometry.GetExtrapolatedConnexions().empty());
}

/// Where the corners were crossed they are not what makes the centre invalid: the error is located on the whole
/// centre rather than at them.
TEST_F(CornerSweep, ACrossedCornerIsNotWhereAnInvalidCentreIsLocated) {
  const std::unique_ptr<ExtruderOn> on = StairExtruder();
  AskCorners(on->extruder);
  ASSERT_FALSE(on->extruder.GetExtrapolatedConnexions().empty());
  on->extruder.ComputeCenterBodyPlaneity(on->geometry->GetMasterGuide());
  const VekRef<VekError> error = VekCatch([&] { on->extruder.SpineContinuityRaiseError(); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetKey(), "TopOpInSweepInvalidCenterCurve_ERR_7003");
  std::vector<std::string> names;
  for (const VekBody* body : error->GetDiagnoses().at(0)->GetLocation()) names.push_back(VekBodyGetName(body));
  EXPECT_THAT(names, ElementsAre("NonC1Spine"));
}

/// Asked for it, the extruder gives a wire body for the caller's guide as it was, on the extended curves, named as the
/// one that replaces the caller's; the save function receives the extended guide too. Without extended curves there is
/// no body.
TEST_F(CornerSweep, TheCentreOnTheExtendedCurvesComesBackAsANamedWire) {
  const std::unique_ptr<ExtruderOn> on = StairExtruder();
  on->extruder.SetImposedExtrapolation(2);
  std::vector<std::string> saved;
  std::vector<double> lengths;
  on->extruder.SetSaveIntermediateBodyMethod([&](const VekBody& body, std::string_view name) {
    saved.emplace_back(name);
    lengths.push_back(Length(body));
  });
  VekBody* body = nullptr;
  AskCorners(on->extruder, 0, &body);
  ASSERT_NE(body, nullptr);
  EXPECT_THAT(*body, IsValidWire());
  EXPECT_NEAR(Length(*body), 60, 1e-6);
  // Each edge lies on the curve of its arc of the extended guide, which reaches past the edge's ends.
  const VekFrFCompositeCurve& extended = on->geometry->GetMasterGuide();
  const VekWire& wire = *body->GetSingleWire();
  ASSERT_EQ(wire.GetNbEdges(), extended.GetNbCurves());
  for (int k = 0; k < extended.GetNbCurves(); ++k) {
    const VekEdge& edge = *wire.GetEdge(k + 1);
    EXPECT_EQ(VekFrFArc::Of(edge).curve.Get(), extended.GetArc(k).curve.Get());
  }
  const std::string plain = "VekExtruderBySweep_BodyFromNewMasterGuide_C0Extrapolation";
  const std::string name = plain + "_SpecialCase_InitialWithReplace";
  EXPECT_EQ(VekBodyGetName(body), name);
  EXPECT_THAT(saved, ElementsAre(plain, name, name));
  EXPECT_THAT(lengths, ElementsAre(DoubleNear(60 + 4 * 2, 1e-6), DoubleNear(60, 1e-6), DoubleNear(60, 1e-6)));

  const std::unique_ptr<ExtruderOn> straight =
      MakeExtruder(Polyline({{0, 0, 0}, {20, 0, 0}, {40, 0, 0}}), Circle(kOrigin, kX, 5));
  body = &Point(kOrigin);
  AskCorners(straight->extruder, 0, &body);
  EXPECT_EQ(body, nullptr);
}

}  // namespace

namespace {

/// The kernel's treatment of the corners: the analysis of the centre's wires gives each edge end its extension, which
/// for a lone right angle is how far the section reaches out of the corner, the radius, as far as the samples of each
/// half of the circle, 20 degrees apart, see it.
TEST_F(CornerSweep, TheWireAnalysisExtendsEachEdgeEndAtACorner) {
  const std::unique_ptr<ExtruderOn> on = StairExtruder();
  VekBody& guide = on->guide;
  VekBody& profile = on->profile;
  VekExtruderBySweep& extruder = on->extruder;

  const VekExtruderBySweep::Discontinuities found = extruder.ComputeDiscontinuities();
  const VekWire& wire = *guide.GetSingleWire();
  EXPECT_THAT(found.c0Vertices, ElementsAre(wire.GetVertex(1), wire.GetVertex(2)));
  EXPECT_TRUE(found.junctionVertices.empty());
  ASSERT_THAT(found.extendedEdges, ElementsAre(wire.GetEdge(1), wire.GetEdge(2), wire.GetEdge(3)));
  EXPECT_THAT(found.extendedArcs, ElementsAre(0, 1, 2));
  const auto is_radius = testing::AllOf(testing::Ge(5 * std::cos(kPi / 18) - 1e-9), testing::Le(5 + 1e-9));
  EXPECT_THAT(found.startLengths, ElementsAre(0, is_radius, is_radius));
  EXPECT_THAT(found.endLengths, ElementsAre(is_radius, is_radius, 0));

  extruder.SetDiscontinuityTreatment(1);
  VekSweep2 sweep(factory, top_data, &profile, &guide, &extruder);
  const VekBody& tube = Run(sweep);
  EXPECT_THAT(tube, IsValidShell());
  EXPECT_THAT(Area(tube), DoubleNear(10 * kPi * 60, 0.01));
  EXPECT_THAT(extruder.GetDiscontinuityVertices(), ElementsAre(wire.GetVertex(1), wire.GetVertex(2)));
  EXPECT_TRUE(extruder.GetC0RecoilLengths().empty());
}

/// An arc of radius 2 that runs on into a line, swept by a circle of radius 5: the points of the section further than 2
/// towards the arc's centre move backwards before the junction and forwards after it. The cusps are where the section
/// crosses the line through that centre along the arc's axis, y = 0 on the section at the junction, and nowhere
/// without a cusp treatment.
TEST_F(CornerSweep, TheWireAnalysisFindsWhereTheSectionReversesAtAJunction) {
  VekBody& guide = Chain({Arc(kOrigin, 2, kPi / 2), Polyline({{0, 2, 0}, {-10, 2, 0}})});
  VekBody& profile = Circle({2, 0, 0}, kY, 5);
  const std::unique_ptr<VekGeneralizedSweepSurface> geometry = CanonicSweep(profile, guide);
  VekExtruderBySweep extruder(&factory, &top_data, nullptr, geometry.get());
  extruder.SetInitialCenterBody(&guide);
  extruder.SetInitialProfileBody(&profile);
  EXPECT_TRUE(extruder.ComputeDiscontinuities().cuspVertices.empty());

  extruder.SetCuspTreatment(1);
  const VekExtruderBySweep::Discontinuities found = extruder.ComputeDiscontinuities();
  EXPECT_TRUE(found.c0Vertices.empty());
  const VekWire& wire = *guide.GetSingleWire();
  ASSERT_THAT(found.cuspVertices, ElementsAre(wire.GetVertex(1)));
  ASSERT_EQ(found.cusps.size(), 1u);
  const korvex::sweep::CuspSolution& cusps = found.cusps.front();
  ASSERT_EQ(cusps.roots.size(), 2u);
  const VekFrFCompositeCurve& master = geometry->GetMasterGuide();
  const VekMathTransformation at_junction =
      geometry->GetTransformation(VekFrFCompositeCurveMapping(master).ToW(master.GetArcEnd(0)), 0);
  for (std::size_t k = 0; k < cusps.roots.size(); ++k) {
    const VekFrFArc& piece = geometry->GetMasterProfile().GetArc(cusps.sectionIndices[k]);
    EXPECT_NEAR(cusps.parameters[k], piece.limits.At(cusps.roots[k]), 1e-12);
    const VekMathPoint point = at_junction * piece.EvalPoint(cusps.parameters[k]);
    EXPECT_NEAR(point.y, 0, 1e-6);
    EXPECT_NEAR(std::abs(point.z), std::sqrt(21.0), 1e-6);
  }
}

/// The same junction swept by a circle about the guide whose radius r grows from 4 to 6, by g = 2 / (pi + 10) a unit of
/// length: the cusps lie on the section that the sweep computes there. A point at y from the guide, towards the
/// outside of the bend, moves by (2 + y) / 2 along the tangent before the junction and by 1 after it, and by g away
/// from the guide on both sides, so it reverses where (2 + y) / 2 + g^2 = 0: y = -2 (1 + g^2), just past the arc's
/// axis, up to the finite step of the comparison.
TEST_F(CornerSweep, TheCuspsOfAComputedSectionAreThoseOfTheSectionAtTheJunction) {
  VekBody& guide = Chain({Arc(kOrigin, 2, kPi / 2), Polyline({{0, 2, 0}, {-10, 2, 0}})});
  VekCanonicProfileSweepInput input;
  input.kind = VekCanonicProfileKind::kCircle;
  input.master_guide = CreateKVXCompositeCurve(&top_data, &guide, true);
  input.middle_guide = VekSectionGuide{input.master_guide, nullptr};
  input.radii = {Linear(4, 6)};
  const std::unique_ptr<VekCanonicProfileSweep> geometry = CreateCanonicProfileSweep(factory, std::move(input));
  VekExtruderBySweep extruder(&factory, &top_data, nullptr, geometry.get());
  extruder.SetInitialCenterBody(&guide);
  extruder.SetCuspTreatment(1);
  const VekExtruderBySweep::Discontinuities found = extruder.ComputeDiscontinuities();
  ASSERT_EQ(found.cusps.size(), 1u);
  const korvex::sweep::CuspSolution& cusps = found.cusps.front();
  ASSERT_EQ(cusps.roots.size(), 2u);
  const double growth = 2 / (kPi + 10);
  const double radius = 4 + growth * kPi;
  const double y = -2 * (1 + growth * growth);
  const VekFrFCompositeCurve& master = geometry->GetMasterGuide();
  const std::vector<VekCurve*> section =
      geometry->CreateProfileCurves(VekFrFCompositeCurveMapping(master).ToW(master.GetArcEnd(0)));
  for (std::size_t k = 0; k < cusps.roots.size(); ++k) {
    const VekMathPoint point = section.at(cusps.sectionIndices[k])->EvalPoint(cusps.parameters[k]);
    EXPECT_NEAR(point.x, 0, 1e-6);
    EXPECT_NEAR(point.y, 2 + y, 0.01);
    EXPECT_NEAR(std::abs(point.z), std::sqrt(radius * radius - y * y), 0.01);
  }
  for (VekCurve* curve : section) factory.Remove(curve);
}

TEST_F(CornerSweep, TheKernelTreatmentCrossesCornersThroughTheSweep) {
  VekBody& guide = Polyline({{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {30, 30, 30}, {0, 30, 30}});
  for (const bool by_cusps : {false, true}) {
    SCOPED_TRACE(by_cusps);
    SweepPtr sweep = Sweep(Circle(kOrigin, kX, 5), guide);
    by_cusps ? sweep->SetCuspTreatment(1) : sweep->SetDiscontinuityTreatment(1);
    VekBody& tube = Run(sweep);
    EXPECT_THAT(tube, IsValidShell());
    EXPECT_EQ(tube.GetNbDomains(), 1);
    EXPECT_THAT(Area(tube), IsAbout(10 * kPi * 120));
  }
}

}  // namespace

namespace {

/// Guides that are hard on the crossing of corners: each gives a valid body, or a keyed error that leaves the factory
/// as it was.
class CornerBreak : public SweepFixture {
 protected:
  using SetUp = std::function<void(const SweepPtr&)>;

  /// A circle of `radius` at the start of `guide`, square to it, unless `profile` is given.
  VekBody& StartCircle(VekBody& guide, double radius) {
    const auto* wire = dynamic_cast<const VekEdgeChain*>(guide.GetDomains().front());
    return Circle(wire->GetStartPoint(), wire->GetStartTangent(), radius);
  }

  /// The result's area, or -1 for an error of the sweep; fails the test on anything else.
  double Outcome(VekBody& profile, VekBody& guide, const SetUp& set_up = {}) {
    double area = -1;
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Sweep(profile, guide);
      if (set_up) set_up(sweep);
      VekBody* result = nullptr;
      const VekRef<VekError> error = VekCatch([&] {
        sweep->Run();
        result = sweep->GetResult();
      });
      if (error) {
        EXPECT_TRUE(IsSweepError(*error));
        return;
      }
      ASSERT_NE(result, nullptr);
      EXPECT_THAT(*result, IsValidShell());
      area = Area(*result);
      factory.Remove(result);
    }));
    return area;
  }
};

TEST_F(CornerBreak, HardCornersGiveAValidTubeOrAKeyedError) {
  const double five = 5.0 / 180 * kPi;
  struct Case {
    std::string name;
    VekBody& guide;
    double radius;
    double length;  // Of the guide, when the tube must succeed; 0 when it may fail.
  };
  const Case cases[] = {
      {"one edge", Line(kOrigin, {20, 0, 0}), 2, 20},
      {"turn of 5 degrees", Polyline({kOrigin, {20, 0, 0}, {20 + 20 * std::cos(five), 20 * std::sin(five), 0}}), 2, 40},
      {"turn of 175 degrees", Polyline({kOrigin, {20, 0, 0}, {20 - 20 * std::cos(five), 20 * std::sin(five), 0}}), 2,
       0},
      {"corners closer than the profile", Polyline({kOrigin, {20, 0, 0}, {20, 3, 0}, {40, 3, 0}}), 5, 0},
      {"a corner right at the end", Polyline({kOrigin, {20, 0, 0}, {20, 0.01, 0}}), 2, 0},
      {"reversed", Reversed(Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}})), 2, 60},
      {"spline to spline",
       Chain({Bezier({kOrigin, {10, 0, 0}, {20, 5, 0}, {30, 5, 0}}),
              Bezier({{30, 5, 0}, {30, 15, 0}, {35, 25, 0}, {30, 35, 0}})}),
       1, 0},
      {"closed triangle", Polygon({kOrigin, {30, 0, 0}, {15, 25, 0}}), 1, 0},
      {"closed square from a corner", Polygon({kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}), 2, 80},
      {"closed square from a side", Polygon({{10, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, kOrigin}), 2, 80},
  };
  for (const Case& c : cases) {
    for (const bool detection : {false, true}) {
      SCOPED_TRACE(c.name + (detection ? " with twist detection" : ""));
      const double area = Outcome(StartCircle(c.guide, c.radius), c.guide, [&](const SweepPtr& sweep) {
        if (detection) sweep->SetTwistDetection(1);
      });
      if (c.length > 0) {
        EXPECT_NEAR(area, 2 * kPi * c.radius * c.length, 1e-3 * 2 * kPi * c.radius * c.length);
      }
    }
  }
}

/// A profile away from the guide's start is carried along from where it lies; a closed guide must then not leave its
/// closure open.
TEST_F(CornerBreak, AProfileAwayFromTheStartIsSweptFromWhereItLies) {
  VekBody& square = Polygon({kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}});
  VekBody& open = Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}});
  for (VekBody* profile : {&Circle({10, 0, 0}, kX, 2), &Circle({0, 0, 3}, kX, 1), &Circle({20, 10, 0}, kY, 2)}) {
    for (VekBody* guide : {&square, &open}) {
      SCOPED_TRACE(guide == &square ? "closed" : "open");
      Outcome(*profile, *guide);
    }
  }
}

/// One sweep run again after each change of its options gives what a new sweep with those options gives.
TEST_F(CornerBreak, RerunsAfterAChangeOfOptionsMatchAFreshSweep) {
  // Two corners too near for the tube; a square too small for it, whose corners in error lie at its closure.
  VekBody& near = Polyline({kOrigin, {20, 0, 0}, {20, 3, 0}, {40, 3, 0}});
  VekBody& square = Polygon({kOrigin, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}});
  const SetUp steps[] = {
      [](const SweepPtr&) {},
      [](const SweepPtr& sweep) { sweep->SetTwistDetection(1); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistCut, 2); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistCut, 0); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistKeepOnlyTwist, 1); },
      [](const SweepPtr& sweep) { sweep->SetUntwistMode(kVekSweepUntwistOff); },
      [](const SweepPtr& sweep) { sweep->SetTwistDetection(0); },
  };
  for (VekBody* guide : {&near, &square}) {
    SCOPED_TRACE(guide == &near ? "open" : "closed");
    VekBody& profile = guide == &near ? Circle(kOrigin, kX, 5) : Circle({10, 0, 0}, kX, 12);
    const SweepPtr reused = Sweep(profile, *guide);
    std::vector<const SetUp*> done;
    for (const SetUp& step : steps) {
      SCOPED_TRACE(done.size());
      done.push_back(&step);
      step(reused);
      VekBody* again = nullptr;
      const VekRef<VekError> error_again = VekCatch([&] {
        reused->Run();
        again = reused->GetResult();
      });
      const SweepPtr fresh = Sweep(profile, *guide);
      for (const SetUp* earlier : done) (*earlier)(fresh);
      VekBody* first = nullptr;
      const VekRef<VekError> error_first = VekCatch([&] {
        fresh->Run();
        first = fresh->GetResult();
      });
      ASSERT_EQ(!error_again, !error_first) << (error_again ? error_again->GetKey() : error_first->GetKey());
      if (error_first) {
        EXPECT_EQ(error_again->GetKey(), error_first->GetKey());
        continue;
      }
      EXPECT_THAT(*again, IsValidShell());
      EXPECT_EQ(again->GetNbDomains(), first->GetNbDomains());
      EXPECT_NEAR(Area(*again), Area(*first), 1e-6 * Area(*first));
    }
  }
}

}  // namespace

namespace {

/// With twists cut out and no recoil, the areas round corners in error are only a few resolutions wide on a guide of
/// modest length: the cut must still take them out, so that no stretch that is swept holds such a corner.
TEST_F(CornerBreak, CornersInErrorAreCutOutWithoutRecoil) {
  // Two spline arcs, then one that starts almost straight back: each corner is too tight for the tube to cross it.
  VekBody& guide =
      Chain({Bezier({kOrigin, {0.808, -0.114, 0}, {7.271, -5.687, 0}, {-2.518, -15.213, 0}}),
             Bezier({{-2.518, -15.213, 0}, {0.175, -22.025, 0}, {-0.558, -31.345, 0}, {3.699, -33.552, 0}}),
             Bezier({{3.699, -33.552, 0}, {2.157, -33.667, 0}, {4.479, -34.424, 0}, {13.268, -39.542, 0}})});
  EXPECT_LT(Outcome(StartCircle(guide, 0.96), guide), 0);
  for (const double recoil : {0.0, 0.5}) {
    SCOPED_TRACE(recoil);
    VekRawColldouble starts;
    VekRawColldouble ends;
    const double area = Outcome(StartCircle(guide, 0.96), guide, [&](const SweepPtr& sweep) {
      sweep->SetUntwistMode(kVekSweepUntwistCut, recoil);
      VekCatch([&] { sweep->Run(); });
      sweep->GetTwistedAreas(starts, ends);
    });
    EXPECT_GT(area, 0);
    // The corner between the first two arcs is one of them, a single vertex wide.
    EXPECT_TRUE(std::ranges::any_of(std::views::iota(1, starts.Size() + 1), [&](int i) {
      return ends[i] - starts[i] < 1e-4 && std::abs((starts[i] + ends[i]) / 2 - 0.359) < 1e-3;
    }));
  }
}

/// Seeded chains of spline arcs meeting at random corners, in a plane or in space, with random tubes and each of the
/// ways of treating twists.
TEST_F(CornerBreak, RandomSplineCornersGiveAValidTubeOrAKeyedError) {
  std::mt19937 random(77);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    Bodies pieces;
    VekMathPoint at = kOrigin;
    for (int i = 0; i < 2 + run % 2; ++i) {
      Points controls = {at};
      for (int j = 0; j < 3; ++j)
        controls.push_back(controls.back() +
                           10 * VekMathVector(unit(random), unit(random), run % 3 ? unit(random) : 0));
      pieces.push_back(Bezier(controls));
      at = controls.back();
    }
    VekBody& guide = Chain(pieces);
    const double radius = 0.3 + 1.5 * (unit(random) + 1);
    Outcome(StartCircle(guide, radius), guide, [&](const SweepPtr& sweep) {
      if (run % 4 == 1) sweep->SetTwistDetection(1);
      if (run % 4 >= 2) sweep->SetUntwistMode(kVekSweepUntwistCut, run % 4 == 2 ? 1 : 0);
    });
  }
}

}  // namespace

namespace {

/// A short last side that the tube cannot turn into, and no twist that the surfaces show: whoever keeps only the
/// twists gets the stretches about the corners in error, whose faces cross, and not the whole tube crossing itself.
TEST_F(CornerBreak, KeepingOnlyTheTwistsKeepsTheCornersInErrorAlone) {
  const Points corners = {{9.69432, 0.325016, -0.137321}, {27.6665, -11.7878, -13.1856}};
  VekBody& guide = Polyline({kOrigin, corners[0], corners[1], {28.1889, -11.9853, -13.0509}});
  const double radius = 1.80422;
  const double recoil = 1.31543;
  VekBody& profile = StartCircle(guide, radius);
  EXPECT_LT(Outcome(profile, guide), 0);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const SweepPtr sweep = Sweep(profile, guide);
    sweep->SetUntwistMode(kVekSweepUntwistKeepOnlyTwist, recoil);
    sweep->Run();
    VekBody* result = sweep->GetResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetNbDomains(), 2);
    for (const VekVertex* vertex : result->GetVertices()) {
      const double nearest =
          std::min(vertex->GetPosition().DistanceTo(corners[0]), vertex->GetPosition().DistanceTo(corners[1]));
      EXPECT_LE(nearest, std::hypot(radius, recoil) + 1e-3);
    }
    factory.Remove(result);
  }));
}

}  // namespace

namespace {

/// A line into a spline at a corner where the mitre's cut slips from one branch of the crossing to another, or has no
/// point somewhere: the fit of that cut gives up, and the crossing of the tubes gives a tube of the length's area.
TEST_F(CornerBreak, ALineIntoASplineWhoseMitreCannotBeFitIsCrossed) {
  const struct {
    const char* name;
    double back;  // The length of the line, which runs into the spline along its first chord.
    Points spline;
    double radius;
  } cases[] = {
      {"cut that slips",
       1.93568,
       {kOrigin,
        {4.36901494, -0.313142618, 3.20709093},
        {6.03715219, -2.72211802, 13.250263},
        {16.6681269, -8.53324685, 39.7542626},
        {21.0300082, -11.319047, 42.2759921}},
       2.36363283},
      {"cut with gaps, long line",
       13.3091,
       {kOrigin,
        {8.50018786, -0.382836626, -1.39103968},
        {10.4238533, -0.599344802, -1.45252696},
        {33.1989055, -6.49603654, 0.533857992},
        {34.9401728, -6.83628343, 0.569791896}},
       2.93604207},
      {"cut with gaps, short line",
       1.37614,
       {kOrigin,
        {3.33614615, 1.56636615, 0.819733805},
        {5.20060965, 11.0284263, 5.96558096},
        {11.3100609, 17.5085789, 13.8948232}},
       2.44304112},
      {"noisy cut",
       2.3666,
       {kOrigin,
        {12.0084118, 2.46529796, 6.00922206},
        {21.9675708, 4.44351483, 14.0962247},
        {26.5235751, 4.43780467, 17.9756877}},
       2.73865584},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VekMathVector chord = (c.spline[1] - c.spline[0]).Normalized();
    VekBody& guide = Chain({Line(c.spline.front() - c.back * chord, c.spline.front()), Spline(c.spline)});
    const double area = 2 * kPi * c.radius * Length(guide);
    EXPECT_NEAR(Outcome(StartCircle(guide, c.radius), guide), area, 1e-3 * area);
  }
}

}  // namespace
