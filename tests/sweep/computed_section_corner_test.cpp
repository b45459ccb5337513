#include <vek/base/error.h>
#include <vek/geometry/laws/law_utilities.h>

#include <cmath>
#include <functional>

#include "computed_sections_fixture.h"

namespace {

/// Sweeps whose section the sweep computes, across the vertices at which the guide turns.
class ComputedSectionCorner : public ComputedSectionsFixture {
 protected:
  SweepPtr Circles(VekBody& guide, VekLaw* radius) {
    SweepPtr sweep = Make(VekCreateFrFTopologicalCircleSweep, {&guide});
    sweep->SetRadiusLaw(radius);
    return sweep;
  }

  /// By Simpson's rule, with an even number of steps.
  static double Simpson(const std::function<double(double)>& f, double from, double to, int steps = 2000) {
    const double h = (to - from) / steps;
    double sum = f(from) + f(to);
    for (int i = 1; i < steps; ++i) sum += (i % 2 ? 4 : 2) * f(from + i * h);
    return sum * h / 3;
  }

  /// The lateral area of the surface that a circle of radius r(s) sweeps along a straight line of that length, by
  /// Simpson's rule on 2 pi r sqrt(1 + r'^2), r' by central differences.
  static double StraightTubeArea(const std::function<double(double)>& radius, double length) {
    const auto integrand = [&](double s) {
      const double e = 1e-5 * length;
      const double slope = (radius(std::min(s + e, length)) - radius(std::max(s - e, 0.0))) /
                           (std::min(s + e, length) - std::max(s - e, 0.0));
      return 2 * kPi * radius(s) * std::sqrt(1 + slope * slope);
    };
    return Simpson(integrand, 0, length);
  }

  /// One valid open shell, with the area given and free edges only where an open sweep has them: the end sections,
  /// the outer rails and, at a corner where the law changes, the piece of the crossing that only one face reaches.
  static void ExpectOpenShell(const VekBody& result, double area, int free_edges) {
    EXPECT_THAT(result, IsValidShell());
    EXPECT_EQ(result.GetNbDomains(), 1);
    EXPECT_EQ(CountFreeEdges(result), free_edges);
    EXPECT_THAT(Area(result), IsAbout(area));
  }
};

/// The two sides of a corner between straight stretches continue the radius law past it, each along its own stretch.
/// The reflection that takes the arriving line onto the leaving one takes each side's surface onto the other's, and
/// the curve along which they cross onto itself: what the mitre takes from one side it adds to the other, whatever the
/// turn and the law. So the mitred tube has the area of the straight one as long as the guide.
TEST_F(ComputedSectionCorner, ACircleOfChangingRadiusIsMitredAtCornersOfAnyTurn) {
  const double thirty = kPi / 6;
  const auto linear = [](double from, double to) { return [=](double w) { return std::lerp(from, to, w); }; };
  const struct {
    const char* name;
    VekBody& guide;
    double length;
    std::function<double(double)> radius;
  } cases[] = {
      {"right, growing", Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}}), 40, linear(2, 6)},
      {"right, shrinking", Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}}), 40, linear(6, 2)},
      {"sharp", Polyline({{0, 0, 0}, {50, 0, 0}, {50 - 50 * std::cos(thirty), 50 * std::sin(thirty), 0}}), 100,
       linear(2, 5)},
      {"steep law", Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}}), 40, linear(1, 10)},
      {"open", Polyline({{0, 0, 0}, {30, 0, 0}, {30 + 30 * std::cos(thirty), 30 * std::sin(thirty), 0}}), 60,
       linear(2, 5)},
      {"out of plane", Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}}), 60, linear(2, 4)},
      {"out of plane, curved law", Polyline({{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {30, 30, 30}, {0, 30, 30}}), 120,
       [](double w) { return 2 + 3 * w * w; }},
      {"closed, periodic law", CenteredRectangle({20, 15, 0}, 20 * kX, 15 * kY), 140,
       [](double w) { return 3 + std::sin(2 * kPi * w); }},
  };
  for (const auto& [name, guide, length, radius] : cases) {
    SCOPED_TRACE(name);
    VekLaw* law = VekLawUtilities(factory).CreateApproximateLaw(radius, {0, 1}, 1e-7);
    const VekBody& tube = Run(Circles(guide, law));
    EXPECT_THAT(tube, IsValidShell());
    EXPECT_EQ(tube.GetNbDomains(), 1);
    EXPECT_EQ(CountFreeEdges(tube), guide.GetSingleWire()->IsClosed() ? 0 : 4);  // The end circles, of two arcs.
    EXPECT_THAT(Area(tube), IsAbout(StraightTubeArea([&](double s) { return radius(s / length); }, length)));
  }
}

/// The same right angle with a constant radius still gives 2 pi r L, and a linear law the two frustums.
TEST_F(ComputedSectionCorner, ConstantAndLinearRadiiAcrossARightAngle) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  EXPECT_THAT(Area(Run(Circles(guide, Constant(2)))), IsAbout(2 * kPi * 2 * 40));
  const double slant = std::sqrt(20 * 20 + 2 * 2);
  EXPECT_THAT(Area(Run(Circles(guide, Linear(2, 6)))), IsAbout(kPi * (2 + 4) * slant + kPi * (4 + 6) * slant));
}

/// An arc of the circle, from the plane of the turn over the top, meets itself across the corner as the whole circle
/// does, with half its area. A quarter, from the outside of the turn to the top, is cut by the same crossing as the
/// whole tube. With X and Y the distances from the corner along the two lines, each side's radius is r0 + k X
/// (r0 + k Y) on and past it, and the two cones cross in the plane X + y = m, m = -2 r0 k / (1 + k^2) (and in X = y,
/// where one side is always past the corner). So the arriving face keeps X <= m + r cos(angle), the leaving one
/// Y >= m - r cos(angle), each of area sqrt(1 + k^2) times the integral of r over them. Where the radius changes, the
/// arc's top rails reach that plane at different points: each stops on the other cone, and the face that reaches
/// further borders the crossing alone between them.
TEST_F(ComputedSectionCorner, AnArcOfChangingRadiusAcrossACorner) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  const auto arcs = [&](double to, VekLaw* radius) {
    SweepPtr sweep = Circles(guide, radius);
    sweep->SetReferenceElement(Plane(kOrigin, kZ));
    SetAngles(sweep, {Constant(0), Constant(to)});
    return sweep;
  };
  // Over the arc of the circle from angle `from` to `to`, measured from the outside of the turn over the top, along
  // lines of 20 that turn left by `turn`. With a and b the distances of a point along the two lines from the corner,
  // the cones cross where a + b = m whatever the turn. A point of the arriving side at X and angle t lies
  // X cos(turn) - r s cos(t) along the leaving line, s = sin(turn), and the other way round, so the arriving face
  // keeps X <= (m + r0 c) / (1 + cos(turn) - k c) and the leaving one Y >= (m - r0 c) / (1 + cos(turn) + k c),
  // c = s cos(t).
  const auto quarter = [](double r0, double k, double from = 0, double to = kPi / 2, double turn = kPi / 2,
                          double before = 20, double after = 20) {
    const double m = -2 * r0 * k / (1 + k * k);
    const double sine = std::sin(turn), cosine = std::cos(turn);
    const auto strip = [&](double from, double to) { return r0 * (to - from) + k * (to * to - from * from) / 2; };
    const auto across = [&](double angle) {
      const double c = sine * std::cos(angle);
      return strip(-before, (m + r0 * c) / (1 + cosine - k * c)) + strip((m - r0 * c) / (1 + cosine + k * c), after);
    };
    return std::sqrt(1 + k * k) * Simpson(across, from, to);
  };
  const double slant = std::sqrt(20 * 20 + 2 * 2);
  const VekBody& vault = Run(arcs(180_deg, Linear(2, 6)));
  EXPECT_THAT(vault, IsValidShell());
  EXPECT_EQ(vault.GetNbDomains(), 1);
  EXPECT_THAT(Area(vault), IsAbout((kPi * (2 + 4) * slant + kPi * (4 + 6) * slant) / 2));
  // With a constant radius, 2 pi r 40 / 4 + 2 r^2: each face gains r^2 on the outside of the turn.
  const VekBody& sector = Run(arcs(90_deg, Constant(3)));
  EXPECT_THAT(sector, IsValidShell());
  EXPECT_EQ(sector.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(sector), 6);  // The end arcs and each face's two rails.
  EXPECT_THAT(Area(sector), IsAbout(quarter(3, 0)));
  EXPECT_NEAR(quarter(3, 0), 60 * kPi + 18, 1e-9);
  // r0 = 4 at the corner. Where the radius shrinks, the other face reaches further.
  ExpectOpenShell(Run(arcs(90_deg, Linear(2, 6))), quarter(4, 0.1), 7);
  ExpectOpenShell(Run(arcs(90_deg, Linear(6, 2))), quarter(4, -0.1), 7);
  // Other arcs: from the top to the inside, where the top rail now leaves the inside one's corner point behind, and
  // arcs whose two outer rails both miss, each with a piece of the crossing of its own; at a sharper and a more open
  // turn too.
  const struct {
    double turn;
    double from;
    double to;
    int free_edges;
  } others[] = {{90_deg, 90_deg, 180_deg, 7},
                {90_deg, 30_deg, 120_deg, 8},
                {90_deg, -45_deg, 45_deg, 8},
                {60_deg, 0, 90_deg, 7},
                {60_deg, 90_deg, 180_deg, 7},
                {60_deg, -45_deg, 45_deg, 8},
                {120_deg, 0, 90_deg, 7},
                {120_deg, 30_deg, 120_deg, 8},
                // Three quarters, from the bottom; and an arc of two stretches whose inner rails meet as a tube's.
                {90_deg, -90_deg, 180_deg, 7},
                {90_deg, -150_deg, 150_deg, 4 + 4 + 2}};
  for (const auto& [turn, from, to, free_edges] : others) {
    SCOPED_TRACE(testing::Message() << turn << " " << from);
    VekBody& bent = Polyline({{0, 0, 0}, {20, 0, 0}, {20 + 20 * std::cos(turn), 20 * std::sin(turn), 0}});
    for (const double k : {0.1, -0.1}) {
      SweepPtr sweep = Circles(bent, k > 0 ? Linear(2, 6) : Linear(6, 2));
      sweep->SetReferenceElement(Plane(kOrigin, kZ));
      SetAngles(sweep, {Constant(from), Constant(to)});
      ExpectOpenShell(Run(sweep), quarter(4, k, from, to, turn), free_edges);
    }
  }
  // A law that changes slowly past a short leg: the corner sections' shared top point is not where the top rails end,
  // however near it they pass, and the guide run backwards with the law reversed gives the same shell.
  const struct {
    double before;
    double after;
    double from_radius;
    double to_radius;
  } slow[] = {{3, 20, 1, 2}, {20, 3, 2, 1}, {3, 20, 1, 1.2}, {4, 20, 1, 2}, {2.5, 20, 1, 1.5}};
  for (const auto& [before, after, from_radius, to_radius] : slow) {
    SCOPED_TRACE(testing::Message() << before << " " << from_radius << " " << to_radius);
    const double turn = 30_deg;
    VekBody& bent = Polyline({{0, 0, 0}, {before, 0, 0}, {before + after * std::cos(turn), after * std::sin(turn), 0}});
    SweepPtr sweep = Circles(bent, Linear(from_radius, to_radius));
    sweep->SetReferenceElement(Plane(kOrigin, kZ));
    SetAngles(sweep, {Constant(0), Constant(90_deg)});
    const double k = (to_radius - from_radius) / (before + after);
    const double area = quarter(from_radius + k * before, k, 0, 90_deg, turn, before, after);
    const VekBody& result = Run(sweep);
    ExpectOpenShell(result, area, 7);
    EXPECT_NEAR(Area(result), area, 2e-6 * area);
  }
}

/// Where a side curves, the crossing leaves the mitre's plane; the tube still closes up, with the area of the straight
/// one but for what the crossing of curved sides adds or takes, small beside it for a section small beside the bend.
TEST_F(ComputedSectionCorner, ACircleOfChangingRadiusCrossesCornersOfArcs) {
  const double s = 5 * std::sqrt(2.0);
  const GuideOfLength cases[] = {
      {"line then arc out of plane",
       Chain({Line({10, -20, 0}, {10, 0, 0}), ArcThrough({10, 0, 0}, {10 + s, 0, 10 - s}, {20, 0, 10})}), 20 + 5 * kPi},
      {"arc then line out of plane", Chain({Arc(kOrigin, 10, kPi / 2), Line({0, 10, 0}, {0, 10, 20})}), 5 * kPi + 20},
      {"arc then spline",
       Chain({Arc(kOrigin, 10, kPi / 2), Bezier({{0, 10, 0}, {0, 20, 0}, {10, 30, 0}, {20, 30, 0}})}), 0},
  };
  for (const auto& [name, guide, length] : cases) {
    SCOPED_TRACE(name);
    const VekBody& tube = Run(Circles(guide, Linear(1.5, 2.5)));
    EXPECT_THAT(tube, IsValidShell(factory.GetResolution()));
    EXPECT_EQ(tube.GetNbDomains(), 1);
    EXPECT_EQ(CountFreeEdges(tube), 4);
    if (length > 0) {
      const double straight = StraightTubeArea([&](double t) { return 1.5 + t / length; }, length);
      EXPECT_THAT(Area(tube), testing::DoubleNear(straight, 0.005 * straight));
    }
  }
}

/// A segment sweep tilted by `angle` from plane z, measured from the right of its travel (the outside of a left turn)
/// over the top, leans outside below 90 degrees and inside above. Its width is r0 + k X along the arriving line, X
/// from the corner (negative before it), and r0 + k Y along the leaving one, each run on past the corner. Each face is
/// then a quadrilateral in its plane, bounded at the corner by the line along which the two planes cross, up to where
/// its own far rail reaches that line: the area of the two, from `before` ahead of the corner to `after` past it.
double TiltedRibbonArea(const VekMathVector& arriving, const VekMathVector& leaving, double before, double after,
                        double angle, double r0, double k) {
  const auto lean = [&](const VekMathVector& t) { return std::cos(angle) * t.Cross(kZ) + std::sin(angle) * kZ; };
  const VekMathVector d1 = lean(arriving), d2 = lean(leaving);
  const VekMathVector n1 = arriving.Cross(d1), n2 = leaving.Cross(d2);
  const double x =
      -r0 * d1.Dot(n2) / (arriving.Dot(n2) + k * d1.Dot(n2));  // Where each far rail meets the other plane.
  const double y = -r0 * d2.Dot(n1) / (leaving.Dot(n1) + k * d2.Dot(n1));
  const auto polygon = [](std::initializer_list<VekMathVector> corners) {
    VekMathVector twice(0, 0, 0);
    const VekMathVector* last = std::prev(corners.end());
    for (const VekMathVector& at : corners) twice = twice + last->Cross(at), last = &at;
    return twice.Norm() / 2;
  };
  const VekMathVector corner(0, 0, 0);
  return polygon({-before * arriving, corner, x * arriving + (r0 + k * x) * d1,
                  -before * arriving + (r0 - k * before) * d1}) +
         polygon({corner, after * leaving, after * leaving + (r0 + k * after) * d2, y * leaving + (r0 + k * y) * d2});
}

/// A wall whose height follows a law, or a second guide, meets itself at the corner on the vertical through it. A
/// ribbon tilted from the reference leans to the outside of the turn, and with a constant width its far rails meet.
/// Where the width changes, the two far rails reach the line along which the planes cross at different heights: each
/// stops on the other plane, and the face that reaches further borders that line alone between them.
TEST_F(ComputedSectionCorner, ASegmentOfChangingLengthAcrossACorner) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  const auto segments = [&](VekBody& along, double angle, VekLaw* length) {
    SweepPtr sweep = Make(VekCreateFrFTopologicalSegmentSweep, {&along});
    sweep->SetReferenceElement(Plane(kOrigin, kZ));
    sweep->SetAngularLaw(Constant(angle));
    SetLengths(sweep, {length});
    return sweep;
  };
  const VekBody& wall = Run(segments(guide, 90_deg, Linear(2, 6)));
  EXPECT_THAT(wall, IsValidShell());
  EXPECT_EQ(wall.GetNbDomains(), 1);
  EXPECT_THAT(Area(wall), IsAbout(20 * 3 + 20 * 5));
  EXPECT_NEAR(TiltedRibbonArea(kX, kY, 20, 20, 90_deg, 4, 0.1), 20 * 3 + 20 * 5, 1e-9);
  // The same wall between the guide and a second one that climbs over it.
  VekBody& top = Polyline({{0, 0, 2}, {20, 0, 4}, {20, 20, 6}});
  const VekBody& fence = Run(Make(VekCreateFrFTopologicalSegmentSweep, {&guide, &top}));
  EXPECT_THAT(fence, IsValidShell());
  EXPECT_EQ(fence.GetNbDomains(), 1);
  EXPECT_THAT(Area(fence), IsAbout(20 * 3 + 20 * 5));
  for (const double angle : {45_deg, 30_deg}) {
    SCOPED_TRACE(angle);
    // With a constant width L the far rails meet, and each face gains c L^2 / 2.
    const VekBody& even = Run(segments(guide, angle, Constant(4)));
    EXPECT_THAT(even, IsValidShell());
    EXPECT_EQ(CountFreeEdges(even), 6);
    EXPECT_THAT(Area(even), IsAbout(40 * 4 + std::cos(angle) * 16));
    EXPECT_NEAR(TiltedRibbonArea(kX, kY, 20, 20, angle, 4, 0), 40 * 4 + std::cos(angle) * 16, 1e-9);
  }
  // The sharper and the more open turn, the width growing or shrinking, at two tilts.
  const double sixty = kPi / 3;
  const struct {
    const char* name;
    double turn;
    double angle;
    double from;
    double to;
  } cases[] = {
      {"right, 45 deg, growing", kPi / 2, 45_deg, 2, 6},
      {"right, 45 deg, shrinking", kPi / 2, 45_deg, 6, 2},
      {"right, 30 deg, growing", kPi / 2, 30_deg, 2, 6},
      {"right, 30 deg, shrinking", kPi / 2, 30_deg, 6, 2},
      {"sixty, 45 deg, growing", sixty, 45_deg, 2, 6},
      {"sixty, 60 deg, shrinking", sixty, 60_deg, 5, 3},
      {"sharp, 45 deg, growing", 2 * sixty, 45_deg, 2, 6},
      {"sharp, 30 deg, shrinking", 2 * sixty, 30_deg, 6, 3},
      // Leaning to the inside of the turn, where the faces give up what they gained outside.
      {"right, 135 deg, growing", kPi / 2, 135_deg, 2, 6},
      {"sixty, 150 deg, shrinking", sixty, 150_deg, 6, 2},
  };
  for (const auto& [name, turn, angle, from, to] : cases) {
    SCOPED_TRACE(name);
    const VekMathVector leaving(std::cos(turn), std::sin(turn), 0);
    VekBody& bent = Polyline({{0, 0, 0}, {20, 0, 0}, VekMathPoint(20, 0, 0) + 20 * leaving});
    const double k = (to - from) / 40;
    ExpectOpenShell(Run(segments(bent, angle, Linear(from, to))),
                    TiltedRibbonArea(kX, leaving, 20, 20, angle, (from + to) / 2, k), 7);
  }
}

/// After the corner the guide bends on along an arc, in the plane of the turn or out of it: the leaving side is warped,
/// the crossing a curve, and still each outer rail stops on the other side with one piece of the crossing between them
/// that only the face reaching further borders. Its area asks for the other side's surface past the corner, which the
/// guide alone does not give, so only the shell is checked here.
TEST_F(ComputedSectionCorner, AChangingLawAcrossACornerBeforeAnArc) {
  const double s = 5 * std::sqrt(2.0);
  VekBody& flat = Chain({Line({0, 0, 0}, {20, 0, 0}), ArcThrough({20, 0, 0}, {30 - s, s, 0}, {30, 10, 0})});
  const auto up = [](double angle) { return VekMathPoint(20, 10 * std::sin(angle), 10 - 10 * std::cos(angle)); };
  VekBody& rising = Chain({Line({0, 0, 0}, {20, 0, 0}), ArcThrough({20, 0, 0}, up(kPi / 8), up(kPi / 4))});
  for (VekBody* guide : {&flat, &rising}) {
    SCOPED_TRACE(guide == &flat ? "flat" : "rising");
    SweepPtr ribbon = Make(VekCreateFrFTopologicalSegmentSweep, {guide});
    ribbon->SetReferenceElement(Plane(kOrigin, kZ));
    ribbon->SetAngularLaw(Constant(45_deg));
    SetLengths(ribbon, {Linear(2, 5)});
    const VekBody& result = Run(ribbon);
    EXPECT_THAT(result, IsValidShell(factory.GetResolution()));
    EXPECT_EQ(result.GetNbDomains(), 1);
    EXPECT_EQ(CountFreeEdges(result), 7);
  }
}

/// A radius that steps, at the corner, along a stretch or where a closed guide closes, leaves the tube open: a located
/// error, and no result.
TEST_F(ComputedSectionCorner, ARadiusThatJumpsIsALocatedError) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  const VekLawUtilities laws(factory);
  const double values[] = {2, 3}, ramps[] = {2, 3, 4, 5};
  VekBody& loop = CenteredRectangle({20, 15, 0}, 20 * kX, 15 * kY);
  const std::pair<VekBody*, VekLaw*> cases[] = {
      {&guide, laws.CreatePiecewiseConstantLaw(std::array{0.0, 0.5, 1.0}, values)},
      {&guide, laws.CreatePiecewiseConstantLaw(std::array{0.0, 0.3, 1.0}, values)},
      {&guide, laws.CreatePiecewiseLinearLaw(std::array{0.0, 0.3, 0.3, 1.0}, ramps)},
      {&loop, Linear(2, 4)}};  // Which steps back where the loop closes.
  for (const auto& [path, law] : cases) {
    const SweepPtr sweep = Circles(*path, law);
    const VekRef<VekError> error = VekCatch([&] { sweep->Run(); });
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->GetKey().empty());
    ASSERT_FALSE(error->GetDiagnoses().empty()) << error->GetKey();
    EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty()) << error->GetKey();
    EXPECT_EQ(sweep->GetResult(), nullptr);
  }
}

/// An open arc across a corner takes nothing from the factory but its result, whether its outer rails end on the
/// other side or its radius steps there and the sweep fails.
TEST_F(ComputedSectionCorner, AnOpenArcAcrossACornerLeavesOnlyItsResult) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  const double values[] = {2, 3};
  VekLaw* steps = VekLawUtilities(factory).CreatePiecewiseConstantLaw(std::array{0.0, 0.5, 1.0}, values);
  VekLaw* grows = Linear(2, 5);
  VekPlane* reference = Plane(kOrigin, kZ);
  const std::array angles{Constant(0), Constant(90_deg)};
  for (VekLaw* radius : {grows, steps}) {
    SCOPED_TRACE(radius == grows ? "grows" : "steps");
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const SweepPtr sweep = Circles(guide, radius);
      sweep->SetReferenceElement(reference);
      SetAngles(sweep, {angles.begin(), angles.end()});
      const VekRef<VekError> error = VekCatch([&] { sweep->Run(); });
      EXPECT_EQ(!error, radius == grows);
      if (VekBody* result = sweep->GetResult()) factory.Remove(result);
    }));
  }
}

}  // namespace
