/*
 * Sweeps profiles along guides and compares the surfaces with points and shapes worked out by
 * hand. Swept builds and runs a sweep, PointAt reads one point of one surface, and Worst and
 * TubeError search a grid of such points. Settings and frames are given to a sweep before Run, and
 * a change of guide is followed by another Run. The later tests cover laws, twisted areas, kinks,
 * cut or extended guides and sweeps on two guides.
 */
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/geometry/laws/composite_law.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces.h>

#include "chain_fixture.h"

namespace {

using Sweep = VekGeneralizedSweepSurface;

/// How far a fitted surface may be from the true one.
constexpr double kFitted = 5e-4;

class SweptSurfaceTest : public ChainTest {
 protected:
  VekFrFCompositeCurveRef B() { return Ccv(Bezier({{0, 0, 0}, {30, 0, 0}, {50, 30, 0}, {80, 30, 0}})); }
  VekFrFCompositeCurveRef Straight() { return Ccv(Line(kOrigin, {20, 0, 0})); }
  // The circle is centred on the guide's start and square to it, so sweeping it gives a tube whose
  // radius can be measured from the guide.
  VekFrFCompositeCurveRef Round(const VekFrFCompositeCurve& guide, double radius) {
    return Ccv(Circle(guide.GetStartPoint(), guide.EvalTangent(guide.GetStart()), radius));
  }
  std::unique_ptr<Sweep> Swept(VekCrvUnspecSweepInput input, VekSweepSettings settings = {}) {
    auto sweep = CreateCanonicCrvUnspecSweep(factory, std::move(input));
    sweep->SetSettings(std::move(settings));
    sweep->Run();
    return sweep;
  }

  // Reads a point by fractions from 0 to 1 of the parameter ranges of the two arcs, not of their
  // lengths. The pair of arcs must have a surface: GetSurface gives null for a profile arc that
  // slides along itself, and the result is dereferenced here.
  static VekMathPoint PointAt(Sweep& sweep, int guide_arc, int profile_arc, double along, double across) {
    const VekFrFArc &guide = sweep.GetMasterGuide().GetArc(guide_arc),
                    &profile = sweep.GetMasterProfile().GetArc(profile_arc);
    const VekExtrudedSweepSurface& sheet = *sweep.GetSurface(guide_arc, profile_arc);
    return sheet.GetExtrudedSurface().EvalPoint(sheet.GetEquivalentPoint(
        std::lerp(profile.GetStart(), profile.GetEnd(), across), std::lerp(guide.GetStart(), guide.GetEnd(), along)));
  }

  /// The largest value of a measure on a grid of every surface.
  static double Worst(Sweep& sweep, const std::function<double(const VekMathPoint&)>& measure, int steps = 37) {
    double worst = 0;
    for (int j = 0; j < sweep.GetMasterGuide().GetNbCurves(); ++j) {
      for (int i = 0; i < sweep.GetMasterProfile().GetNbCurves(); ++i) {
        for (int k = 0; k <= steps; ++k) {
          for (double across : {0.0, 0.21, 0.55, 0.83}) {
            worst = std::max(worst, std::abs(measure(PointAt(sweep, j, i, double(k) / steps, across))));
          }
        }
      }
    }
    return worst;
  }

  // The measure is signed, and Worst takes its absolute value, so a tube that is too thin counts
  // like one that is too thick.
  static double TubeError(Sweep& sweep, const VekFrFCompositeCurve& center, double radius, int steps = 37) {
    return Worst(
        sweep, [&](const auto& point) { return ComputeDistanceMinPtCcv(point, center).distance - radius; }, steps);
  }

  /// The p-curves of the first surface have the parameters asked for, and its parametrisation tells its normal.
  static void ExpectConsistentChart(Sweep& sweep) {
    const VekExtrudedSweepSurface& sheet = *sweep.GetSurface(0, 0);
    const VekCrvLimits &p = sweep.GetMasterProfile().GetArc(0).limits, &t = sweep.GetMasterGuide().GetArc(0).limits;
    const VekSurface& surface = sheet.GetExtrudedSurface();
    const VekSurParam uv = sheet.GetEquivalentPoint(p.At(0.3), t.At(0.6));
    const VekMathPoint point = surface.EvalPoint(uv);
    // Each p-curve holds one parameter and runs over the other. Evaluated at the value the other
    // one holds, both must pass through the same point.
    const VekCrvEvalResult rail = sheet.CreateParallelPCurve(p.At(0.3), t)->Eval(t.At(0.6));
    const VekCrvEvalResult section = sheet.CreateMeridianPCurve(p, t.At(0.6))->Eval(p.At(0.3));
    EXPECT_LT(rail.point.DistanceTo(point), 1e-4);
    EXPECT_LT(section.point.DistanceTo(point), 1e-4);
    EXPECT_TRUE(surface.GetLimits().Contains(uv));
    const auto [linear, swap, profile_sign, guide_sign] = sheet.GetParametrization();
    // The two derivatives span the tangent plane, and their cross product agrees with the surface
    // normal up to sign. A reversed profile or guide flips it, and so does exchanging the two
    // surface parameters, so the three corrections are multiplied in.
    EXPECT_GT(section.d1.Cross(rail.d1).Dot(surface.EvalNormal(uv)) * profile_sign * guide_sign * (swap ? -1 : 1), 0);
  }
};

TEST_F(SweptSurfaceTest, TubesKeepTheirRadius) {
  Points turns;
  for (int i = 0; i <= 240; ++i) turns.push_back({50 * std::cos(i * kPi / 12), 50 * std::sin(i * kPi / 12), i / 1.2});
  const VekFrFCompositeCurveRef helix = Ccv(Spline(turns));
  const std::pair<VekFrFCompositeCurveRef, double> cases[] = {
      {B(), 2}, {B(), 0.1}, {helix, 5}, {CreateCompositeCurve_InvertCcv(*Helix(9, 3)), 2}};
  for (const auto& [guide, radius] : cases) {
    const auto sweep = Swept({.guide = guide, .profile = Round(*guide, radius)});
    // The tolerance shrinks with the radius, to 1e-5 for the tube of 0.1. The long helix makes ten
    // turns, so 301 steps leave about 30 samples a turn.
    EXPECT_LT(TubeError(*sweep, *guide, radius, 301), 1e-4 * radius);
    ExpectConsistentChart(*sweep);
    EXPECT_TRUE(sweep->CreateChecker()->FindInternalDeviations().empty());
    EXPECT_FALSE(sweep->GetSurface(0, 0)->IsTooSharp());
  }
}

TEST_F(SweptSurfaceTest, WithoutAFrameItMakesOneOnItsGuide) {
  for (const bool multiple : {false, true}) {
    const auto guide = B();
    const auto sweep = Swept({.guide = guide, .profile = Round(*guide, 2)}, {.multiple_viewing_directions = multiple});
    ASSERT_NE(sweep->GetMovingFrame(), nullptr);
    EXPECT_EQ(&sweep->GetMovingFrame()->GetCompositeCurve(), guide.Get());
    EXPECT_EQ(sweep->GetMovingFrame()->GetDescription().multiple_viewing_directions, multiple);
  }
}

TEST_F(SweptSurfaceTest, HoldsItsSurfacesAndLeavesNothingBehind) {
  const VekFrFCompositeCurveRef guide = Ccv(Arc(kOrigin, 10, 90_deg)), profile = Round(*guide, 2);
  const std::size_t before = factory.GetObjectCount();
  // Guide and profile are made before the count is taken. The sweep is a temporary that ends with
  // this statement, so its surfaces must have left the factory by the next one.
  EXPECT_NE(Swept({.guide = guide, .profile = profile})->GetSurface(0, 1), nullptr);
  EXPECT_EQ(factory.GetObjectCount(), before);
}

TEST_F(SweptSurfaceTest, StraightAndCircularGuidesGiveExactSurfaces) {
  const VekFrFCompositeCurveRef line = Straight(), arc = Ccv(Arc(kOrigin, 10, 170_deg));
  const VekRef<VekLaw> to_point = factory.CreateLinearLaw(0, 1, 1, 0);
  // The kind follows from how the profile lies to the guide. On the arc about z, a line across the
  // axis direction gives a plane, one parallel to it a cylinder and one that meets it at a slant a
  // cone. On the straight guide a circle square to it gives a cylinder, but a tilted one only a
  // tabulated cylinder.
  const struct {
    VekCrvUnspecSweepInput input;
    std::string_view kind;
  } cases[] = {
      {{.guide = line, .profile = Ccv(Line({0, -1, 1}, {0, 3, 2}))}, "VekPlane"},
      {{.guide = line, .profile = Ccv(Reversed(Circle(kOrigin, kX, 2)))}, "VekCylinder"},
      {{.guide = line, .profile = Round(*line, 2), .scaling = to_point}, "VekCone"},
      {{.guide = line, .profile = Ccv(Line({0, -1, 1}, {0, 3, 2})), .scaling = to_point}, "VekPlane"},
      {{.guide = line, .profile = Ccv(Spline({{0, 0, 0}, {0, 2, 1}, {0, 4, 0}, {0, 6, 3}}))}, "VekTabulatedCylinder"},
      {{.guide = line, .profile = Ccv(Circle(kOrigin, {1, 1, 0}, 2))}, "VekTabulatedCylinder"},
      {{.guide = arc, .profile = Round(*arc, 2)}, "VekTorus"},
      {{.guide = arc, .profile = Ccv(Line({8, 0, 0}, {12, 0, 0}))}, "VekPlane"},
      {{.guide = arc, .profile = Ccv(Line({10, 0, 3}, {10, 0, -1}))}, "VekCylinder"},
      {{.guide = arc, .profile = Ccv(Line({0, 0, 5}, {10, 0, 0}))}, "VekCone"},
      {{.guide = arc, .profile = Ccv(ArcThrough({0, 0, -10}, {10, 0, 0}, {0, 0, 10}))}, "VekSphere"},
      {{.guide = arc, .profile = Ccv(Spline({{10, 0, 0}, {11, 0, 1}, {11, 0, 3}, {13, 0, 4}}))},
       "VekRevolutionSurface"},
  };
  for (const auto& [input, kind] : cases) {
    SCOPED_TRACE(kind);
    const auto exact = Swept(input);
    EXPECT_EQ(exact->GetSurface(0, 0)->GetExtrudedSurface().GetClassName(), kind);
    ExpectConsistentChart(*exact);
    // The same input is swept without canonic surfaces. Comparing equal fractions checks the
    // parametrisation as well as the shape.
    const auto fitted = CreateCrvUnspecSweep(factory, input);
    fitted->Run();
    EXPECT_TRUE(fitted->GetSurface(0, 0)->GetExtrudedSurface().As<VekNurbsSurface>());
    for (double along : {0.0, 0.4, 1.0}) {
      for (double across : {0.0, 0.7, 1.0}) {
        EXPECT_LT(PointAt(*exact, 0, 0, along, across).DistanceTo(PointAt(*fitted, 0, 0, along, across)), 5e-4);
      }
    }
  }
}

TEST_F(SweptSurfaceTest, WhatIsAPointHasNoCurveAndWhatSlidesNoSurface) {
  const VekFrFCompositeCurveRef line = Straight(), circle = Round(*line, 2);
  const auto cone = Swept({.guide = line, .profile = circle, .scaling = factory.CreateLinearLaw(0, 1, 1, 0)});
  // The scale has fallen to 0 at the guide's end, parameter 20, so the section there is a single
  // point.
  EXPECT_EQ(cone->GetSurface(0, 0)->CreateMeridianPCurve(circle->GetArc(0).limits, 20), nullptr);
  const auto bent = Swept({.guide = line, .profile = Ccv(Polyline({{0, 0, 0}, {0, 2, 0}, {3, 2, 0}}))});
  EXPECT_NE(bent->GetSurface(0, 0), nullptr);
  // The second side of the profile runs along x like the guide, so it covers no area and has no
  // surface.
  EXPECT_EQ(bent->GetSurface(0, 1), nullptr);
}

TEST_F(SweptSurfaceTest, DetectsPlanesAndCanonicSurfacesOnRequest) {
  // Guide and profile both lie in z = 0, so the ribbon is flat, but it becomes a plane only when
  // detection is asked for.
  const VekCrvUnspecSweepInput ribbon{.guide = B(), .profile = Ccv(Line({0, -1, 0}, {0, 1, 0}))};
  EXPECT_TRUE(Swept(ribbon)->GetSurface(0, 0)->GetExtrudedSurface().As<VekNurbsSurface>());
  const auto flat = Swept(ribbon, {.detects_planes = true});
  EXPECT_TRUE(flat->GetSurface(0, 0)->GetExtrudedSurface().As<VekPlane>());
  ExpectConsistentChart(*flat);

  const auto guide = Trace([](double t) { return VekMathPoint(10 * std::cos(t), 10 * std::sin(t), 0); }, 2);
  const auto torus = Swept({.guide = guide, .profile = Round(*guide, 2)}, {.detects_canonic_surfaces = true});
  EXPECT_TRUE(torus->GetSurface(0, 0)->GetExtrudedSurface().As<VekTorus>());
  EXPECT_LT(TubeError(*torus, *guide, 2), 5e-4);
}

TEST_F(SweptSurfaceTest, ClosesOnAClosedGuide) {
  const auto guide = Ccv(ClosedSpline({{30, 0, 0}, {10, 25, 9}, {-28, 12, -6}, {-15, -24, 12}, {12, -22, -8}}));
  const auto sweep = Swept({.guide = guide, .profile = Ccv(Rectangle({-1, -1, 0}, 2, 2)), .position = {.type = 0}});
  for (int arc = 0; arc < 4; ++arc) {
    EXPECT_LT(PointAt(*sweep, 0, arc, 0, 0.3).DistanceTo(PointAt(*sweep, 1, arc, 1, 0.3)), 1e-8);
    // The index wraps, so the last side of the rectangle is also checked against the first.
    EXPECT_LT(PointAt(*sweep, 0, arc, 0.37, 1).DistanceTo(PointAt(*sweep, 0, (arc + 1) % 4, 0.37, 0)), 1e-10);
  }
  // The rectangle is drawn round the origin, not at the guide's start. Its first corner, (-1, -1),
  // must keep its distance of sqrt(2) from the guide after the move.
  EXPECT_NEAR(PointAt(*sweep, 0, 0, 0, 0).DistanceTo(guide->GetStartPoint()), std::sqrt(2), 1e-6);
}

TEST_F(SweptSurfaceTest, LawsTurnAndScaleTheSection) {
  const std::shared_ptr<const VekFrFRefElement> floor = CreateGeomRefElement(*factory.CreatePlane(VekMathOIJ));
  const auto sweep = Swept({.guide = Straight(),
                            .profile = Ccv(Line({0, -5, 0}, {0, 5, 0})),
                            .angle = factory.CreateLinearLaw(0, 0, 1, 90_deg),
                            .reference = floor,
                            .scaling = factory.CreateLinearLaw(0, 1, 1, 2)});
  // At the end the half width 5 is doubled to 10 and turned by 90 degrees, from y to z.
  EXPECT_THAT(PointAt(*sweep, 0, 0, 1, 1), IsAt({20, 0, 10}));
  // A third of the way along, the scale is 4/3 and the angle 30 degrees: 5 * 4/3 = 20/3, which
  // gives 5.77 in y and 3.33 in z.
  EXPECT_THAT(PointAt(*sweep, 0, 0, 1 / 3.0, 1), IsAt({20 / 3.0, 20 / 3.0 * std::cos(30_deg), 10 / 3.0}, kFitted));
  EXPECT_THAT(sweep->CreateProfileCurves(1)[0]->GetEndPoint(), IsAt({20, 0, 10}));
}

TEST_F(SweptSurfaceTest, ManyWholeTurnsAreNotMissed) {
  // The law makes 100 turns. At w = 0.25, 0.5 and 0.75 whole turns are complete, so samples there
  // alone would show no turning. At 0.5025 the angle is 50 turns and a quarter, which takes the
  // profile's end from y to z.
  const auto screw = Swept({.guide = Straight(),
                            .profile = Ccv(Line({0, 1, 0}, {0, 5, 0})),
                            .angle = factory.CreateLinearLaw(0, 0, 1, 200 * kPi)});
  EXPECT_THAT(PointAt(*screw, 0, 0, 0.5025, 1), IsAt({10.05, 0, 5}, kFitted));
}

TEST_F(SweptSurfaceTest, ALawMayJumpOnlyAtAJunction) {
  VekLaw* const steps[] = {factory.CreateConstantLaw(0, 1, 1), factory.CreateConstantLaw(0, 1, 2)};
  const VekRef<VekLaw> law = factory.CreateCompositeLaw(std::array{0.0, 0.5, 1.0}, steps);
  const auto circle = Ccv(Circle(kOrigin, kX, 1));
  // The guide is cut at x = 10, where the law jumps from 1 to 2. Each surface takes the value of
  // its own side, so the radius is 1 at the end of the first and 2 at the start of the second.
  const auto sweep = Swept({.guide = Ccv(Cut(Line(kOrigin, {20, 0, 0}), 2)), .profile = circle, .scaling = law});
  EXPECT_THAT(PointAt(*sweep, 0, 0, 1, 0), IsAt({10, 1, 0}));
  EXPECT_THAT(PointAt(*sweep, 1, 0, 0, 0), IsAt({10, 2, 0}));
  EXPECT_THROW(Swept({.guide = Straight(), .profile = circle, .scaling = law}), VekException);
}

TEST_F(SweptSurfaceTest, AProfileIsAnchoredWhereItLies) {
  const VekFrFCompositeCurveRef guide = Helix(5, 2);
  const VekFrFCCvParam place{1, guide->GetArc(1).limits.At(0.3)};
  const auto sweep =
      Swept({.guide = guide, .profile = Ccv(Circle(guide->EvalPoint(place), guide->EvalTangent(place), 2))});
  EXPECT_LT(TubeError(*sweep, *guide, 2), 2e-4);
  EXPECT_LT(sweep->CreateChecker()->GetMaxDevOnProfile(0).distance.value().value, 2e-4);
}

TEST_F(SweptSurfaceTest, ASeparateSpineOrientsTheSectionsWhicheverWayItRuns) {
  // Both spines are parallel to x, so the sections move without turning, although the guide bends.
  // The second spine runs backwards and lies off the guide, and must give the same result.
  for (const auto& spine : {Ccv(Line(kOrigin, {80, 0, 0})), Ccv(Line({90, 5, 0}, {-10, 5, 0}))}) {
    const auto sweep = CreateCanonicCrvUnspecSweep(factory, {.guide = B(), .profile = Ccv(Line({0, 0, 0}, {0, 3, 4}))});
    sweep->SetMovingFrame(*CreateOrthoMovingFrame(*spine));
    sweep->SetSettings({.detects_twist = true});
    sweep->Run();
    // The middle of the guide is (40, 15, 0), and the profile's end keeps its offset (0, 3, 4)
    // from it.
    EXPECT_THAT(PointAt(*sweep, 0, 0, 0.5, 1), IsAt({40, 18, 4}));
    EXPECT_THAT(sweep->GetFrame(0.5).GetOrigin(), IsAt({40, 15, 0}));
    EXPECT_FALSE(sweep->GetSurface(0, 0)->IsTwisted().twisted);
  }
}

TEST_F(SweptSurfaceTest, FindsTheEndsOfATwistedArea) {
  // The radius of curvature of y = x^2 / 10 is 5 (1 + x^2 / 25)^1.5.
  const auto guide = Ccv(Bezier({{-30, 90, 0}, {0, -90, 0}, {30, 90, 0}}));
  // A tube of radius 10 folds where the radius of curvature is below 10. Solving (1 + x^2 /
  // 25)^1.5 = 2 gives x of about 3.83. Along the Bezier x = -30 + 60 t, so the area starts at t =
  // 0.5 - x / 60, and by symmetry it ends at 1 - w.
  const double x = 5 * std::sqrt(std::pow(2, 2 / 3.0) - 1);
  const double w =
      guide->GetLength(guide->GetStart(), {0, guide->GetArc(0).limits.At(0.5 - x / 60)}) / guide->GetLength();
  const VekSweepSettings settings{.detects_twist = true, .wrap_detection = VekWrapDetection::kAsked};
  const auto sweep = Swept({.guide = guide, .profile = Round(*guide, 10)}, settings);
  const std::vector<VekMathInterval> areas = sweep->CreateChecker()->GetTwistedAreas();
  ASSERT_EQ(areas.size(), 1);
  EXPECT_NEAR(areas[0].low, w, 5e-4);
  EXPECT_NEAR(areas[0].high, 1 - w, 5e-4);
  EXPECT_EQ(
      sweep->GetSurface(0, 0)->CreateTwistedPieces().size() + sweep->GetSurface(0, 1)->CreateTwistedPieces().size(),
      sweep->GetSurface(0, 0)->IsTwisted().twisted + sweep->GetSurface(0, 1)->IsTwisted().twisted);

  // The least radius of curvature is 5, at the vertex, so a tube of 4.9 just fits.
  const auto thin = Swept({.guide = guide, .profile = Round(*guide, 4.9)}, settings);
  EXPECT_TRUE(thin->CreateChecker()->GetTwistedAreas().empty());
  EXPECT_FALSE(thin->GetSurface(0, 0)->IsTwisted().wrapped);

  const auto tight = Ccv(Arc(kOrigin, 1, 90_deg));
  // The tube is wider than the guide's radius of 1 all the way, so the area is the whole guide.
  EXPECT_EQ(Swept({.guide = tight, .profile = Round(*tight, 3)})->CreateChecker()->GetTwistedAreas(),
            (std::vector<VekMathInterval>{{0, 1}}));
}

TEST_F(SweptSurfaceTest, AProfileThatDoublesBackAlongTheGuideWraps) {
  // Profile and guide lie in one plane. The arc rises to y = 2 and comes back, so the sweep covers
  // the same strip twice, without its sections crossing as in a twist.
  const auto sweep = Swept({.guide = Straight(), .profile = Ccv(ArcThrough({-2, 0, 0}, {0, 2, 0}, {2.1, 0, 0}))},
                           {.detects_twist = true, .wrap_detection = VekWrapDetection::kAsked});
  EXPECT_TRUE(sweep->GetSurface(0, 0)->IsTwisted().wrapped);
  EXPECT_FALSE(sweep->GetSurface(0, 0)->IsTwisted().twisted);
}

TEST_F(SweptSurfaceTest, SectionsStayWhereTheyWereOnACutOrExtendedGuide) {
  const VekFrFCompositeCurveRef guide = Helix(5, 2);
  const VekCrvUnspecSweepInput input{
      .guide = guide, .profile = Ccv(Line({10, 0, 0}, {12, 0, 0})), .angle = factory.CreateLinearLaw(0, 0, 1, 2)};
  const auto whole = Swept(input), cut = Swept(input);
  VekFrFArc part = guide->GetArc(1);
  part.limits.low = part.limits.At(0.5);
  // The new guide is the second half of arc 1, so its middle is at 0.75 of that arc. The angle law
  // must stay with the original guide and not be stretched over the shorter one.
  cut->SetMasterGuide(*CreateCompositeCurve(std::vector{part}));
  cut->Run();
  EXPECT_THAT(PointAt(*cut, 0, 0, 0.5, 1), IsAt(PointAt(*whole, 1, 0, 0.75, 1)));

  // On the same parameter, and on another.
  const VekFrFCompositeCurveRef line = Straight();
  VekFrFArc longer = line->GetArc(0);
  longer.limits = {-10, 30};
  // The first guide extends the line on its own parameter, the second is a new line. On both, the
  // law goes on at its slope of 1/20: the scale is 0.5 at x = -10 and 2.5 at x = 30, which gives
  // radii of 1 and 5.
  for (const auto& extended : {CreateCompositeCurve(std::vector{longer}), Ccv(Line({-10, 0, 0}, {30, 0, 0}))}) {
    const auto cone =
        Swept({.guide = line, .profile = Round(*line, 2), .scaling = factory.CreateLinearLaw(0, 1, 1, 2)});
    cone->SetMasterGuide(*extended);
    cone->Run();
    EXPECT_TRUE(cone->GetSurface(0, 0)->GetExtrudedSurface().As<VekCone>());
    EXPECT_THAT(PointAt(*cone, 0, 0, 0, 0), IsAt({-10, 1, 0}));
    EXPECT_THAT(PointAt(*cone, 0, 0, 1, 0), IsAt({30, 5, 0}));
  }
}

TEST_F(SweptSurfaceTest, SmoothingClosesTheGapAtASmallKink) {
  // The kink is about 0.29 degrees, enough to open a gap at radius 5 but below the smoothing limit
  // of 0.5 used further down.
  const auto guide = Ccv(Polyline({{0, 0, 0}, {20, 0, 0}, {40, 0.1, 0}}));
  const VekCrvUnspecSweepInput input{.guide = guide, .profile = Round(*guide, 5)};
  const auto findings = Swept(input)->CreateChecker()->FindInternalDeviations();
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0].code, VekSweepFindingCode::kGapAlongGuide);
  EXPECT_TRUE(Swept(input, {.smooth_angle = 0.5_deg})->CreateChecker()->FindInternalDeviations().empty());
}

TEST_F(SweptSurfaceTest, AKinkInsideAnArcIsBlendedOnlyWhenItIsSlight) {
  const auto kinked = [&](double rise) {
    // The inner knot is double on a curve of degree 2, so the curve passes through the third pole
    // and may turn there. A rise of 0.05 over 10 turns it by about 0.29 degrees, and a rise of 3
    // by about 17.
    const Points poles{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, rise, 0}, {40, 5, 3}};
    return Ccv(Wire(*factory.CreateNurbsCurve({VekKnotVector::Clamped(2, {0, 1, 2}, 2), poles})));
  };
  for (const auto& guide : {kinked(0.05), CreateCompositeCurve_InvertCcv(*kinked(0.05))}) {
    EXPECT_LT(TubeError(*Swept({.guide = guide, .profile = Round(*guide, 3)}), *guide, 3), kFitted);
  }
  EXPECT_THROW(Swept({.guide = kinked(3), .profile = Ccv(Circle(kOrigin, kX, 3))}), VekException);
}

TEST_F(SweptSurfaceTest, ABiRailKeepsItsAnchorsOnBothGuides) {
  const auto arch = Ccv(ArcThrough({0, 0, 0}, {0, 5, 5}, {0, 10, 0}));
  // The arch spans the 10 between the guides at the start, with its top 5 high, and is scaled by
  // their distance. A distance of 20 at the end puts the top at height 10, and the curved guide is
  // 15 away half way along, which gives 7.5. In the third case the guides meet, and the section
  // shrinks to a point.
  const struct {
    VekFrFCompositeCurveRef second;
    double along;
    VekMathPoint apex;
  } cases[] = {{Ccv(Line({0, 10, 0}, {20, 20, 0})), 1, {20, 10, 10}},
               {Ccv(Line({20, 20, 0}, {0, 10, 0})), 1, {20, 10, 10}},
               {Ccv(Line({0, 10, 0}, {20, 0, 0})), 1, {20, 0, 0}},
               {Ccv(Bezier({{0, 10, 0}, {10, 20, 0}, {20, 10, 0}})), 0.5, {10, 7.5, 7.5}}};
  for (const auto& [second, along, apex] : cases) {
    for (int indicator : {1, -1}) {
      // The indicator tells whether the profile runs from the first guide to the second or back.
      // The top is at the middle of the arch, so both directions expect the same point.
      const auto profile = indicator > 0 ? arch : CreateCompositeCurve_InvertCcv(*arch);
      const auto sweep = CreateBiRailSweep(factory, {.guides = {Straight(), second}, .profile = profile});
      sweep->Run();
      EXPECT_THAT(PointAt(*sweep, 0, 0, along, 0.5), IsAt(apex, kFitted));
      EXPECT_EQ(sweep->GetProfileIndicator(), indicator);
      EXPECT_LT(sweep->CreateChecker()->GetMaxDevOnGuide(1).distance.value().value, 5e-4);
    }
  }
  const auto rigid =
      CreateBiRailSweep(factory, {.guides = {Straight(), cases[0].second}, .profile = arch, .scales_profile = false});
  rigid->Run();
  EXPECT_THAT(PointAt(*rigid, 0, 0, 1, 0.5), IsAt({20, 5, 5}));
  // The second guide stops at x = 9 while the first goes on to 20, so the later sections find no
  // point on it.
  EXPECT_THROW(
      CreateBiRailSweep(factory, {.guides = {Straight(), Ccv(Line({0, 10, 0}, {9, 10, 0}))}, .profile = arch})->Run(),
      VekException);
}

TEST_F(SweptSurfaceTest, ASecondGuideIsFollowedAcrossItsJunctionsAndTurns) {
  const VekFrFCompositeCurveRef outer =
      Trace([](double t) { return VekMathPoint(13 * std::cos(t), 13 * std::sin(t), 4 * t); }, 15, 4);
  // Fifteen radians are more than two turns, so a section plane can cut the outer curve several
  // times, and the crossing must be followed from section to section. The profile is radial, so it
  // should meet the outer curve at the same t as the inner one, in either direction of the second
  // guide.
  for (const auto& second : {outer, CreateCompositeCurve_InvertCcv(*outer)}) {
    const auto sweep =
        CreateBiRailSweep(factory, {.guides = {Helix(15, 1), second}, .profile = Ccv(Line({10, 0, 0}, {13, 0, 0}))});
    sweep->Run();
    for (double t : {0.0, 3.75, 6.1, 14.2}) {
      EXPECT_THAT(PointAt(*sweep, 0, 0, t / 15, 1), IsAt({13 * std::cos(t), 13 * std::sin(t), 4 * t}, kFitted));
    }
  }
}

}  // namespace
