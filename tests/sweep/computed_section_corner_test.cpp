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

  /// A valid shell of one domain with the area given, or an error that says where the sweep fails; never anything
  /// else.
  void ExpectResultOrLocatedError(const SweepPtr& sweep, double area) {
    VekBody* result = nullptr;
    const VekRef<VekError> error = VekCatch([&] { result = &Run(sweep); });
    if (!error) {
      EXPECT_THAT(*result, IsValidShell());
      EXPECT_EQ(result->GetNbDomains(), 1);
      EXPECT_THAT(Area(*result), IsAbout(area));
      return;
    }
    EXPECT_FALSE(error->GetKey().empty());
    ASSERT_FALSE(error->GetDiagnoses().empty()) << error->GetKey();
    EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty()) << error->GetKey();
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
/// arc's top rails reach that plane at different points and must not meet each other: a valid shell of that area, or a
/// located error.
TEST_F(ComputedSectionCorner, AnArcOfChangingRadiusAcrossACorner) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  const auto arcs = [&](double to, VekLaw* radius) {
    SweepPtr sweep = Circles(guide, radius);
    sweep->SetReferenceElement(Plane(kOrigin, kZ));
    SetAngles(sweep, {Constant(0), Constant(to)});
    return sweep;
  };
  const auto quarter = [](double r0, double k) {
    const double m = -2 * r0 * k / (1 + k * k);
    const auto strip = [&](double from, double to) { return r0 * (to - from) + k * (to * to - from * from) / 2; };
    const auto across = [&](double angle) {
      const double c = std::cos(angle);
      return strip(-20, (m + r0 * c) / (1 - k * c)) + strip((m - r0 * c) / (1 + k * c), 20);
    };
    return std::sqrt(1 + k * k) * Simpson(across, 0, kPi / 2);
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
  ExpectResultOrLocatedError(arcs(90_deg, Linear(2, 6)), quarter(4, 0.1));
  ExpectResultOrLocatedError(arcs(90_deg, Linear(6, 2)), quarter(4, -0.1));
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

/// A wall whose height follows a law, or a second guide, meets itself at the corner on the vertical through it. A
/// ribbon tilted from the reference leans to the outside of the turn, and the planes of the two sides cross on the
/// line X = c t, Y = -c t, with X and Y the distances from the corner along the two lines, t along the ribbon and c the
/// cosine of its angle. Each face is then a quadrilateral in its plane, its far rail t = r0 + k X (r0 + k Y) run on
/// past the corner. Where the width changes, the two far rails reach that line at different heights and must not meet
/// each other: a valid shell of that area, or a located error.
TEST_F(ComputedSectionCorner, ASegmentOfChangingLengthAcrossACorner) {
  VekBody& guide = Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  const auto segments = [&](double angle, VekLaw* length) {
    SweepPtr sweep = Make(VekCreateFrFTopologicalSegmentSweep, {&guide});
    sweep->SetReferenceElement(Plane(kOrigin, kZ));
    sweep->SetAngularLaw(Constant(angle));
    SetLengths(sweep, {length});
    return sweep;
  };
  const auto ribbon = [](double angle, double r0, double k) {
    const double c = std::cos(angle);
    const auto shoelace = [](std::initializer_list<std::array<double, 2>> corners) {
      double twice = 0;
      const std::array<double, 2>* last = std::prev(corners.end());
      for (const std::array<double, 2>& at : corners) twice += (*last)[0] * at[1] - at[0] * (*last)[1], last = &at;
      return std::abs(twice) / 2;
    };
    const double arriving = r0 / (1 - c * k), leaving = r0 / (1 + c * k);  // Where the far rails reach the line.
    return shoelace({{-20, 0}, {0, 0}, {c * arriving, arriving}, {-20, r0 - 20 * k}}) +
           shoelace({{0, 0}, {20, 0}, {20, r0 + 20 * k}, {-c * leaving, leaving}});
  };
  const VekBody& wall = Run(segments(90_deg, Linear(2, 6)));
  EXPECT_THAT(wall, IsValidShell());
  EXPECT_EQ(wall.GetNbDomains(), 1);
  EXPECT_THAT(Area(wall), IsAbout(20 * 3 + 20 * 5));
  EXPECT_NEAR(ribbon(90_deg, 4, 0.1), 20 * 3 + 20 * 5, 1e-9);
  // The same wall between the guide and a second one that climbs over it.
  VekBody& top = Polyline({{0, 0, 2}, {20, 0, 4}, {20, 20, 6}});
  const VekBody& fence = Run(Make(VekCreateFrFTopologicalSegmentSweep, {&guide, &top}));
  EXPECT_THAT(fence, IsValidShell());
  EXPECT_EQ(fence.GetNbDomains(), 1);
  EXPECT_THAT(Area(fence), IsAbout(20 * 3 + 20 * 5));
  for (const double angle : {45_deg, 30_deg}) {
    SCOPED_TRACE(angle);
    // With a constant width L the far rails meet, and each face gains c L^2 / 2.
    const VekBody& even = Run(segments(angle, Constant(4)));
    EXPECT_THAT(even, IsValidShell());
    EXPECT_EQ(CountFreeEdges(even), 6);
    EXPECT_THAT(Area(even), IsAbout(40 * 4 + std::cos(angle) * 16));
    ExpectResultOrLocatedError(segments(angle, Linear(2, 6)), ribbon(angle, 4, 0.1));
    ExpectResultOrLocatedError(segments(angle, Linear(6, 2)), ribbon(angle, 4, -0.1));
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

}  // namespace
