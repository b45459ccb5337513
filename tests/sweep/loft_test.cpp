#include "computed_sections_fixture.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"

namespace {

class LoftTest : public ComputedSectionsFixture {
 protected:
  SweepPtr Loft(const VekListPtrVekGeometry& profiles, const VekListPtrVekGeometry& guides = {}) {
    return SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
  }
  VekBody& Ring(double z, double radius) { return Circle({0, 0, z}, kZ, radius); }
  /// The half circle over the x axis at that height.
  VekBody& Dome(double z, double radius) { return ArcThrough({-radius, 0, z}, {0, radius, z}, {radius, 0, z}); }

  /// The border of a height field at that x.
  VekBody& Border(const std::function<double(double, double)>& height, double x) {
    Points points;
    for (int i = 0; i <= 32; ++i) points.push_back({x, 1.25 * i, height(x, 1.25 * i)});
    return Spline(points);
  }

  static double WorstRadialTilt(const VekBody& body, const VekBody& ring) {
    return WorstTilt(body, ring, [](const VekMathPoint& p) { return VekMathVector(p.x, p.y, 0); });
  }

  /// A step from the line y in [0, 20] at the origin to its copy 30 along x and 15 up, leaving each line's horizontal
  /// plane with `continuity`. The result holds both lines and meets both planes along them.
  const VekBody& StepBetweenPlanes(VekFrFTopologicalSweepContinuity continuity, std::vector<const VekBody*>& ends) {
    VekBody& low = Line({0, 0, 0}, {0, 20, 0});
    VekBody& high = Line({30, 0, 15}, {30, 20, 15});
    const SweepPtr loft = Loft({&low, &high});
    loft->SetSpine(&Line({0, 10, 0}, {30, 10, 0}));
    loft->SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
    loft->SetProfileContinuityCondition(1, Plane(kOrigin, kZ), continuity);
    loft->SetProfileContinuityCondition(2, Plane({0, 0, 15}, kZ), continuity);
    const VekBody& result = Run(loft);
    EXPECT_THAT(result, IsValidShell());
    ends = {&low, &high};
    for (const VekBody* end : ends) {
      EXPECT_LT(MaxDistance(*end, result), kResolution);
      EXPECT_LT(WorstTilt(result, *end, [](const VekMathPoint&) { return kZ; }), 0.5);
    }
    return result;
  }
};

TEST_F(LoftTest, TwoCirclesGiveTheFrustum) {
  const SweepPtr loft = Loft({&Ring(0, 10), &Ring(12, 5)});
  EXPECT_TRUE(RunsAndReplays(*loft));
  const VekBody& result = *loft->GetResult();
  EXPECT_THAT(result, IsValidShell());
  // Slant height 13 between the radii 10 and 5.
  EXPECT_THAT(Area(result), IsAbout(kPi * 15 * 13));
}

TEST_F(LoftTest, HoldsEveryProfile) {
  VekBody& first = GuideB();
  VekBody& middle = Bezier({{0, 0, 20}, {36, 0, 20}, {60, 36, 20}, {96, 36, 20}});
  VekBody& last = Bezier({{0, 0, 40}, {30, 0, 40}, {50, 30, 40}, {80, 30, 40}});
  const SweepPtr loft = Loft({&first, &middle, &last});
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  for (const VekBody* profile : {&first, &middle, &last}) EXPECT_LT(MaxDistance(*profile, result), kResolution);
  // Between equal profiles the wall bulges towards the larger one, as a spline through the three does.
  EXPECT_GT(Distance({80, 30, 10}, result), 1.0);
}

TEST_F(LoftTest, HoldsCurvedGuidesThroughTheEndsOfItsProfiles) {
  VekBody& left = Spline({{-10, 0, 0}, {-12, 0, 10}, {-10, 0, 20}});
  VekBody& right = Spline({{10, 0, 0}, {13, 0, 10}, {10, 0, 20}});
  const std::vector<VekBody*> profiles = {&Dome(0, 10), &ArcThrough({-12, 0, 10}, {0.5, 12.5, 10}, {13, 0, 10}),
                                          &Dome(20, 10)};
  const SweepPtr loft = Loft({profiles[0], profiles[1], profiles[2]}, {&left, &right});
  loft->SetSpine(nullptr, 1);
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  for (const VekBody* curve : {profiles[0], profiles[1], profiles[2], &left, &right})
    EXPECT_LT(MaxDistance(*curve, result), kResolution);
}

TEST_F(LoftTest, ASquareBecomesACircleWithoutTwist) {
  const SweepPtr loft = Loft({&CenteredRectangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0}), &Ring(20, 10)});
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  // Every point lies between the circle and the square's corners, and the walls are as steep as the profiles.
  EXPECT_LT(
      Worst(result, [](const VekMathPoint& p) { return std::max(0.0, std::hypot(p.x, p.y) - 10 * std::sqrt(2)); }),
      kResolution);
  EXPECT_LT(
      Worst(result, [](const VekMathPoint& p) { return std::max(0.0, 10 - std::max(std::hypot(p.x, p.y), 10.0)); }),
      kResolution);
  EXPECT_GT(Area(result), 20 * (kPi * 10 + 40) / 2);
}

TEST_F(LoftTest, JoinsProfilesOfDifferentNumbersOfEdges) {
  const auto polygon = [&](int sides, double z) -> VekBody& {
    Points corners;
    for (int i = 0; i < sides; ++i)
      corners.push_back({10 * std::cos(2 * kPi * i / sides), 10 * std::sin(2 * kPi * i / sides), z});
    return Polygon(corners);
  };
  VekBody& triangle = polygon(3, 0);
  VekBody& pentagon = polygon(5, 20);
  const VekBody& closed = Run(Loft({&triangle, &pentagon}));
  EXPECT_THAT(closed, IsValidShell());
  for (const VekBody* profile : {&triangle, &pentagon}) EXPECT_LT(MaxDistance(*profile, closed), kResolution);

  VekBody& two = Cut(ArcThrough({0, 0, 0}, {5, 3, 0}, {10, 0, 0}), 2);
  VekBody& three = Cut(ArcThrough({0, 0, 10}, {5, 4, 10}, {10, 0, 10}), 3);
  const VekBody& open = Run(Loft({&two, &three}));
  EXPECT_THAT(open, IsValidShell());
  for (const VekBody* profile : {&two, &three}) EXPECT_LT(MaxDistance(*profile, open), kResolution);
}

TEST_F(LoftTest, LeavesItsEndProfilesTangentToTheirPlanes) {
  std::vector<const VekBody*> ends;
  const VekBody& result = StepBetweenPlanes(kVekSweepTangentContinuity, ends);
  // The Hermite step between the two levels: half way up, half way along.
  EXPECT_LT(Distance({15, 10, 7.5}, result), kResolution);
  EXPECT_GT(Distance({7.5, 10, 3.75}, result), 0.5);
}

TEST_F(LoftTest, LeavesAProfileOnACylinderAlongIt) {
  // The ring at z = 10 runs across both faces of the side of the cylinder.
  VekBody& tube = Cylinder(kOrigin, 20 * kZ, 10);
  VekBody& ring = Ring(10, 10);
  const SweepPtr loft = Loft({&ring, &Ring(20, 5)});
  loft->SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
  loft->SetLayDownRequest(nullptr);
  loft->SetProfileContinuityCondition(1, &tube, kVekSweepTangentContinuity);
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  EXPECT_LT(MaxDistance(ring, result), kResolution);
  EXPECT_LT(WorstRadialTilt(result, ring), 0.5);
}

TEST_F(LoftTest, FollowsTheCurvatureOfItsEndPlanes) {
  std::vector<const VekBody*> ends;
  const VekBody& result = StepBetweenPlanes(kVekSweepCurvatureContinuity, ends);
  for (const VekBody* end : ends) {
    for (const VekMathPoint& point : SampleEdges(*end, 5)) EXPECT_NEAR(CrossCurvature(result, point), 0, 1e-4);
  }
  // The quintic step 15 (10 t^3 - 15 t^4 + 6 t^5), where tangency alone gives the cubic 15 (3 t^2 - 2 t^3).
  const auto step = [](double t) { return 15 * t * t * t * (10 - 15 * t + 6 * t * t); };
  for (const double t : {0.25, 0.5, 0.8}) EXPECT_LT(Distance({30 * t, 10, step(t)}, result), kResolution);
}

TEST_F(LoftTest, FollowsTheCurvatureOfACurvedSupport) {
  // A ruling of a cylinder about the y axis, left across towards a line higher up.
  VekBody& tube = Cylinder({0, 0, -10}, 20 * kY, 10);
  const double angle = 0.3;
  const VekMathPoint start(10 * std::sin(angle), 0, 10 * std::cos(angle) - 10);
  VekBody& ruling = Line(start, start + 20 * kY);
  VekBody& high = Line({30, 0, 15}, {30, 20, 15});
  for (const int continuity : {kVekSweepTangentContinuity, kVekSweepCurvatureContinuity}) {
    SCOPED_TRACE(continuity);
    const SweepPtr loft = Loft({&ruling, &high});
    loft->SetSpine(&Line({start.x, 10, 0}, {30, 10, 0}));
    loft->SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
    loft->SetLayDownRequest(nullptr);
    loft->SetProfileContinuityCondition(1, &tube, continuity);
    const VekBody& result = Run(loft);
    EXPECT_THAT(result, IsValidShell());
    EXPECT_LT(MaxDistance(ruling, result), kResolution);
    EXPECT_LT(WorstTilt(result, ruling, [](const VekMathPoint& p) { return VekMathVector(p.x, 0, p.z + 10); }), 0.5);
    // Across the ruling the cylinder bends at 1 / 10, down from above; a tangent loft does not.
    const VekMathPoint middle = start + 10 * kY;
    if (continuity == kVekSweepCurvatureContinuity)
      EXPECT_NEAR(CrossCurvature(result, middle) / CrossCurvature(tube, middle), 1, 0.02);
    else
      EXPECT_GT(std::abs(CrossCurvature(result, middle) / CrossCurvature(tube, middle) - 1), 0.1);
  }
}

TEST_F(LoftTest, MeetsTheSupportsOfItsGuidesInTangency) {
  // Two half circles held by guides that bulge out between them, each on a wall that it draws across y.
  for (const int continuity : {kVekSweepPointContinuity, kVekSweepTangentContinuity}) {
    SCOPED_TRACE(continuity);
    VekBody* guides[2];
    VekBody* walls[2];
    for (const int side : {0, 1}) {
      const double x = side == 0 ? -10 : 10;
      guides[side] = &Bezier({{x, 0, 0}, {1.4 * x, 0, 10}, {x, 0, 20}});
      walls[side] = &Moved(Extrude(*guides[side], 10 * kY), -5 * kY);
    }
    const SweepPtr loft = Loft({&Dome(0, 10), &Dome(20, 10)}, {guides[0], guides[1]});
    loft->SetSpine(&Line(kOrigin, {0, 0, 20}));
    loft->SetLayDownRequest(nullptr);
    for (const int side : {0, 1}) loft->SetGuideContinuityCondition(side + 1, walls[side], continuity);
    const VekBody& result = Run(loft);
    EXPECT_THAT(result, IsValidShell());
    double worst = 0;
    for (const int side : {0, 1}) {
      EXPECT_LT(MaxDistance(*guides[side], result), kResolution);
      worst = std::max(
          worst, WorstTilt(result, *guides[side], [&](const VekMathPoint& p) { return NormalAt(*walls[side], p); }));
    }
    if (continuity == kVekSweepTangentContinuity)
      EXPECT_LT(worst, 0.5);
    else
      EXPECT_GT(worst, 5);
    EXPECT_LT(Distance({0, 10, 0}, result), kResolution);
    EXPECT_LT(Distance({0, 10, 20}, result), kResolution);
  }
}

TEST_F(LoftTest, BendsAcrossAGuideAsItsSupportDoes) {
  // Two rulings of a cylinder of radius 10 about the y axis, joined by chords; along the first the loft meets the
  // cylinder. Across that ruling the cylinder bends at 1 / 10, which a tangent loft does not follow.
  VekBody& tube = Cylinder({0, 0, -10}, 20 * kY, 10);
  const auto on_tube = [](double angle, double y) {
    return VekMathPoint(10 * std::sin(angle), y, 10 * std::cos(angle) - 10);
  };
  for (const int continuity : {kVekSweepTangentContinuity, kVekSweepCurvatureContinuity}) {
    SCOPED_TRACE(continuity);
    VekBody& held = Line(on_tube(0.3, 0), on_tube(0.3, 20));
    VekBody& other = Line(on_tube(-0.5, 0), on_tube(-0.5, 20));
    const VekListPtrVekGeometry loft_profiles{&Line(on_tube(0.3, 0), on_tube(-0.5, 0)),
                                              &Line(on_tube(0.3, 20), on_tube(-0.5, 20))};
    const SweepPtr loft = Loft(loft_profiles, {&held, &other});
    loft->SetSpine(&Line(kOrigin, {0, 20, 0}));
    loft->SetLayDownRequest(nullptr);
    loft->SetGuideContinuityCondition(1, &tube, continuity);
    // A loft that bends with the cylinder leaves the straight profiles: that is refused, never handed out.
    VekBody* made = nullptr;
    if (const VekRef<VekError> refused = VekCatch([&] { made = &Run(loft); })) {
      EXPECT_TRUE(IsSweepError(*refused));
      continue;
    }
    const VekBody& result = *made;
    EXPECT_THAT(result, IsValidShell());
    for (const VekGeometry* profile : {loft_profiles[1], loft_profiles[2]})
      EXPECT_LT(MaxDistance(*profile->As<VekBody>(), result), kResolution);
    EXPECT_LT(MaxDistance(held, result), kResolution);
    EXPECT_LT(MaxDistance(other, result), kResolution);
    EXPECT_LT(WorstTilt(result, held, [](const VekMathPoint& p) { return VekMathVector(p.x, 0, p.z + 10); }), 0.5);
    for (const double y : {2.5, 10.0, 17.5}) {
      const VekMathPoint point = on_tube(0.3, y);
      const double ratio = CrossCurvature(result, point) / CrossCurvature(tube, point);
      if (continuity == kVekSweepCurvatureContinuity)
        EXPECT_NEAR(ratio, 1, 0.02) << y;
      else
        EXPECT_GT(std::abs(ratio - 1), 0.1) << y;
    }
  }
}

TEST_F(LoftTest, HoldsItsGuidesWithAnEndTangency) {
  // Two guides from the ends of a line, each leaving it in the support, to a line higher up. Along the line the
  // support is the plane z = 0, or the saddle z = (x - 10) (y - 10) / 100, whose tangent plane turns along it.
  const auto plane = [](double, double) { return 0.0; };
  const auto saddle = [](double x, double y) { return (x - 10) * (y - 10) / 100; };
  for (const auto& [name, height] : std::vector<std::pair<const char*, std::function<double(double, double)>>>{
           {"plane", plane}, {"saddle", saddle}}) {
    SCOPED_TRACE(name);
    VekBody& support = HeightField(40, height);
    const auto slope = [&](double y) { return (height(10.001, y) - height(9.999, y)) / 0.002; };
    VekBody& low = Line({10, 0, 0}, {10, 20, 0});
    VekBody& high = Line({40, 0, 15}, {40, 20, 15});
    VekBody& first = Bezier({{10, 0, 0}, {22, 0, 12 * slope(0)}, {30, 0, 15}, {40, 0, 15}});
    VekBody& second = Bezier({{10, 20, 0}, {16, 20, 6 * slope(20)}, {34, 20, 15}, {40, 20, 15}});
    const SweepPtr loft = Loft({&low, &high}, {&first, &second});
    loft->SetSpine(&Line({10, 10, 0}, {40, 10, 0}));
    loft->SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
    loft->SetLayDownRequest(nullptr);
    loft->SetProfileContinuityCondition(1, &support, kVekSweepTangentContinuity);
    const VekBody& result = Run(loft);
    EXPECT_THAT(result, IsValidShell());
    for (const VekBody* curve : {&low, &high, &first, &second}) EXPECT_LT(MaxDistance(*curve, result, 64), kResolution);
    EXPECT_LT(WorstTilt(result, low, [&](const VekMathPoint& p) { return NormalAt(support, p); }), 0.5);
  }
}

TEST_F(LoftTest, AnImplicitSpineHoldsTheProfilesOfAGuidedLoftWithAnEndTangency) {
  // Profiles joined by guides; the first lies on a sphere, which the loft leaves along, inwards and up, and one guide
  // also leans along it. Arcs of 225 degrees, and circles with a guide through their closure.
  VekBody& ball = Sphere({0, 0, -5}, std::sqrt(125.0));
  const double c = 10 * std::cos(5 * kPi / 4);
  const auto check = [&](VekBody& bottom, VekBody& top, VekBody& first, VekBody& second) {
    const SweepPtr loft = Loft({&bottom, &top}, {&first, &second});
    loft->SetSpine(nullptr, 1);
    loft->SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
    loft->SetLayDownRequest(nullptr);
    loft->SetProfileContinuityCondition(1, &ball, kVekSweepTangentContinuity);
    const VekBody& result = Run(loft);
    EXPECT_THAT(result, IsValidShell());
    for (const VekBody* curve : {&bottom, &top, &first, &second})
      EXPECT_LT(MaxDistance(*curve, result, 64), kResolution);
    EXPECT_LT(WorstTilt(result, bottom, [](const VekMathPoint& p) { return p - VekMathPoint(0, 0, -5); }), 0.5);
  };
  {
    SCOPED_TRACE("arcs");
    check(ArcThrough({10, 0, 0}, {0, 10, 0}, {c, c, 0}), ArcThrough({10, 0, 20}, {0, 10, 20}, {c, c, 20}),
          Bezier({{10, 0, 0}, {7, 1.8, 6}, {13, 0, 14}, {10, 0, 20}}),
          Bezier({{c, c, 0}, {c + 2.12, c + 2.12, 6}, {1.3 * c, 1.3 * c, 14}, {c, c, 20}}));
  }
  {
    SCOPED_TRACE("circles");
    VekBody& bottom = Ring(0, 10);
    const VekMathPoint start = SampleEdges(bottom, 1).front();
    const double turn = std::atan2(start.y, start.x);
    const auto at = [&](double radius, double angle, double z) {
      return VekMathPoint(radius * std::cos(turn + angle), radius * std::sin(turn + angle), z);
    };
    const VekMathVector lean = 0.6 * VekMathVector(-std::sin(turn), std::cos(turn), 0);
    check(bottom, Ring(12, 6), Bezier({at(10, 0, 0), at(8.5, 0, 3) + lean, at(6, 0, 8), at(6, 0, 12)}),
          Bezier({at(10, kPi, 0), at(9, kPi, 2), at(6.5, kPi, 8), at(6, kPi, 12)}));
  }
}

TEST_F(LoftTest, FitsItsProfilesWithinTheApproximationTolerance) {
  // A free-form profile, scaled about its start in the middle, at sizes from 1 to 1000.
  for (const double size : {1.0, 10.0, 100.0, 1000.0}) {
    SCOPED_TRACE(size);
    const auto bezier = [&](double scale, double z) -> VekBody& {
      const Points poles = {{0, 0, 0}, {0.3, 0.4, 0}, {0.6, -0.5, 0}, {1, 0.2, 0}};
      Points placed;
      for (const VekMathPoint& pole : poles)
        placed.push_back(VekMathPoint(size * scale * pole.AsVector()) + size * z * kZ);
      return Bezier(placed);
    };
    VekBody& first = bezier(1, 0);
    VekBody& middle = bezier(1.2, 0.5);
    VekBody& last = bezier(1, 1);
    const SweepPtr loft = Loft({&first, &middle, &last});
    const VekBody& result = Run(loft);
    EXPECT_THAT(result, IsValidShell());
    for (const VekBody* profile : {&first, &middle, &last}) EXPECT_LT(MaxDistance(*profile, result, 100), kResolution);
  }
}

TEST_F(LoftTest, FollowsItsProfilesAsCloselyAsTheApproximationToleranceAsks) {
  const auto wave = [&](double z, double scale) -> VekBody& {
    Points points;
    for (int i = 0; i <= 8; ++i) points.push_back({6.25 * i, scale * 8 * std::sin(i * 1.3), z});
    return Spline(points);
  };
  for (const double tolerance : {1e-4, 1e-6}) {
    SCOPED_TRACE(tolerance);
    VekBody& first = wave(0, 1);
    VekBody& middle = wave(25, 1.3);
    VekBody& last = wave(50, 1);
    const SweepPtr loft = Loft({&first, &middle, &last});
    loft->SetApproximationTolerance(tolerance);
    const VekBody& result = Run(loft);
    EXPECT_THAT(result, IsValidShell());
    for (const VekBody* profile : {&first, &middle, &last}) EXPECT_LT(MaxDistance(*profile, result, 100), tolerance);
  }
}

TEST_F(LoftTest, ReportsTheGapToItsProfilesThatSamplingFinds) {
  // Three Beziers B, 1.2 B and B, the middle one scaled about its start and tilted about the x axis, so that the
  // sections are fitted along a bent spine. A tolerance of 2e-3 leaves a gap below the resolution to measure; at 0.2
  // the gap passes the resolution, and the loft is refused.
  const auto bezier = [&](double scale, double z, double tilt) -> VekBody& {
    Points poles;
    for (const VekMathPoint& pole : Points{{0, 0, 0}, {30, 0, 0}, {50, 30, 0}, {80, 30, 0}}) {
      poles.push_back({scale * pole.x, scale * pole.y * std::cos(tilt), z + scale * pole.y * std::sin(tilt)});
    }
    return Bezier(poles);
  };
  VekBody& first = bezier(1, 0, 0);
  VekBody& middle = bezier(1.2, 20, 0.05);
  VekBody& last = bezier(1, 40, 0);
  const SweepPtr loft = Loft({&first, &middle, &last});
  loft->SetApproximationTolerance(2e-3);
  const VekBody& result = Run(loft);
  double sampled = 0;
  for (const VekBody* profile : {&first, &middle, &last})
    sampled = std::max(sampled, MaxDistance(*profile, result, 200));
  std::array<double, 5> deviations = {-1, -1, -1, -1, -1};
  std::array<VekGeometry*, 10> points = {};
  loft->GetDeviation(kVekSweepDeviationFromProfiles, 0, kVekSweepDistanceDeviation, deviations.data(), points.data());
  EXPECT_GT(sampled, 1e-4);
  EXPECT_LT(sampled, kResolution);
  EXPECT_NEAR(deviations[0], sampled, 0.1 * sampled);
  EXPECT_TRUE(Fails(
      [&] {
        SweepPtr loose = Loft({&first, &middle, &last});
        loose->SetApproximationTolerance(0.2);
        return loose;
      },
      "TopOpInSweepCheckDeviationFromProfile_ERR_7058"));
}

TEST_F(LoftTest, JoinsCirclesWhosePlanesLeanOffTheWayBetweenThem) {
  // A spine through the centres along the normals would bend tighter than the circles reach and fold its planes over
  // them: three circles of radius 5, 10 apart; and 60 of radius about 1.5, 2 apart, whose centres follow a wave and
  // whose planes lean off it by up to 0.3 radians.
  VekListPtrVekGeometry few;
  for (const VekMathPlane& plane : {VekMathPlane({0, 0, 0}, {0, 0.2, 1}), VekMathPlane({3, 1, 10}, {0.3, 0, 1}),
                                    VekMathPlane({0, 4, 20}, {-0.2, 0.3, 1})})
    few.Append(&Circle(plane.GetOrigin(), plane.GetNormal(), 5));
  VekListPtrVekGeometry many;
  for (int i = 0; i < 60; ++i) {
    const double x = 2.0 * i;
    const VekMathPoint centre(x, 3 * std::sin(x / 10), 0.9 * std::cos(x / 7));
    const VekMathVector along = VekMathVector(1, 0.3 * std::cos(x / 10), -0.9 * std::sin(x / 7) / 7).Normalized();
    const VekMathVector lean(0, 0.3 * std::sin(x / 9), 0.3 * std::cos(x / 13));
    many.Append(&Circle(centre, along + lean, 1.5 + 0.3 * std::sin(x / 5)));
  }
  for (const VekListPtrVekGeometry* rings : {&few, &many}) {
    const VekBody& result = Run(Loft(*rings));
    EXPECT_THAT(result, IsValidShell());
    const int step = std::max(1, rings->Size() / 8);
    for (int i = 1; i <= rings->Size(); i += step)
      EXPECT_LT(MaxDistance(static_cast<VekBody&>(*(*rings)[i]), result, 8), kResolution);
  }
}

TEST_F(LoftTest, JoinsASquareToATriangleTurnedAgainstIt) {
  // The triangle's vertices nowhere near the square's, its centre off the square's and its plane leaning. A pairing of
  // the profiles' vertices that twists the faces through each other is refused, so each loft is also checked for
  // crossings independently.
  for (const double angle : {0.4, 1.2, 2.0, 2.8}) {
    for (const double shift : {0.0, 6.0}) {
      SCOPED_TRACE(testing::Message() << angle << " " << shift);
      VekBody& square = CenteredRectangle(kOrigin, {10, 0, 0}, {0, 10, 0});
      Points corners;
      for (int i = 0; i < 3; ++i) {
        const double at = angle + 2 * kPi * i / 3;
        corners.push_back({shift + 8 * std::cos(at), 8 * std::sin(at), 20 + 0.2 * shift * std::cos(at)});
      }
      VekBody& triangle = Polygon(corners);
      const VekBody& result = Run(Loft({&square, &triangle}));
      EXPECT_THAT(result, IsValidShell());
      const OcctVerdict verdict = CheckWithOcct(result);
      EXPECT_TRUE(verdict.valid && !verdict.self_crossing) << verdict.faults;
      for (const VekBody* profile : {&square, &triangle}) EXPECT_LT(MaxDistance(*profile, result, 32), kResolution);
    }
  }
}

TEST_F(LoftTest, JoinsProfilesOfDifferentVertexCountsWhereverTheyLie) {
  // A square 20 wide, then a polygon of `count` vertices at radius 8: turned, off the square's centre, or both, with
  // its vertices between the square's corners, next to them, or on their diagonals.
  struct Case {
    int count;
    double angle;
    double x;
    double y;
  };
  for (const Case& c : std::vector<Case>{{3, 0.0, 3, 0},
                                         {3, 0.0, -3, 0},
                                         {3, 0.0, 0, 3},
                                         {3, 0.0, 3, 3},
                                         {3, kPi / 2, 0, 3},
                                         {3, kPi, 3, 0},
                                         {3, kPi, -4, 2},
                                         {3, kPi / 4, 3, -2},
                                         {3, 0.1, 5, 0},
                                         {3, -0.3, 2, 4},
                                         {5, 0.0, 3, 0},
                                         {5, 0.7, -2, 3},
                                         {6, 0.2, 3, 1}}) {
    SCOPED_TRACE(testing::Message() << c.count << " vertices, turned " << c.angle << ", at " << c.x << " " << c.y);
    VekBody& square = CenteredRectangle(kOrigin, {10, 0, 0}, {0, 10, 0});
    Points corners;
    for (int i = 0; i < c.count; ++i) {
      const double at = c.angle + 2 * kPi * i / c.count;
      corners.push_back({c.x + 8 * std::cos(at), c.y + 8 * std::sin(at), 20});
    }
    VekBody& polygon = Polygon(corners);
    const VekBody* result = nullptr;
    EXPECT_NO_THROW(result = &Run(Loft({&square, &polygon})));
    if (!result) continue;
    EXPECT_THAT(*result, IsValidShell());
    for (const VekBody* profile : {&square, &polygon}) EXPECT_LT(MaxDistance(*profile, *result, 32), kResolution);
  }
  // Through several: each section follows the one before it as that one now starts.
  const auto polygon = [&](int count, double angle, double x, double z) -> VekBody& {
    Points corners;
    for (int i = 0; i < count; ++i) {
      const double at = angle + 2 * kPi * i / count;
      corners.push_back({x + 8 * std::cos(at), 8 * std::sin(at), z});
    }
    return Polygon(corners);
  };
  VekBody& first = CenteredRectangle(kOrigin, {10, 0, 0}, {0, 10, 0});
  VekBody& second = polygon(3, 0, 3, 20);
  VekBody& third = polygon(5, 0.3, -2, 40);
  VekBody& fourth = polygon(4, 0.2, 0, 60);
  const VekBody& result = Run(Loft({&first, &second, &third, &fourth}));
  EXPECT_THAT(result, IsValidShell());
  for (const VekBody* profile : {&first, &second, &third, &fourth})
    EXPECT_LT(MaxDistance(*profile, result, 32), kResolution);
}

TEST_F(LoftTest, AnAreaLawSetsTheSizeOfEverySection) {
  const SweepPtr loft = Loft({&Ring(0, 10), &Ring(10, 20)});
  loft->SetAreaLaw(Linear(kPi * 100, kPi * 400));
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  // Half way, the area is 250 pi.
  EXPECT_LT(Distance({10 * std::sqrt(2.5), 0, 5}, result), kResolution);
}

TEST_F(LoftTest, RefusesWhatDefinesNoLoft) {
  EXPECT_TRUE(Fails(
      [&] {
        SweepPtr loft = Loft({&Ring(0, 10), &Ring(12, 5)});
        loft->SetProfileContinuityCondition(1, Plane(kOrigin, kX), kVekSweepTangentContinuity);
        loft->SetRelimitationMode(3);
        return loft;
      },
      "TopOpInLoftTangencyOnInternalSection_ERR_7028"));
  EXPECT_TRUE(Fails(
      [&] {
        SweepPtr loft = Loft({&Ring(0, 10), &Ring(12, 5)}, {&Line({10, 0, 0}, {5, 0, 12})});
        loft->SetAreaLaw(Constant(100));
        return loft;
      },
      kUndefined));
}

}  // namespace
