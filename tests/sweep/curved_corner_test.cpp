#include <korvex/sweep/extruder_by_sweep.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/error.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>

#include <cmath>
#include <numbers>

#include "kit/journal.h"
#include "sweep_fixture.h"

namespace {

using testing::DoubleNear;
using testing::ElementsAre;

/// Corners between curved stretches of the guide that do not lie in one plane: the paths of a point of the profile on
/// the two sides are skew there, so the tubes cross along a curve that passes each rail once on either side.
class CurvedCornerSweep : public SweepFixture {
 protected:
  /// One valid shell with free edges only where a straight tube of that profile has them, at its two ends.
  void ExpectOneTube(VekBody& profile, VekBody& guide, double length) {
    VekBody& tube = Run(Sweep(profile, guide));
    EXPECT_THAT(tube, IsValidShell(factory.GetResolution()));
    EXPECT_EQ(tube.GetNbDomains(), 1);
    const VekMathPoint start = CurveOf(guide).GetStartPoint();
    const VekMathVector ahead = CurveOf(guide).EvalTangent(CurveOf(guide).GetLimits().low);
    EXPECT_EQ(CountFreeEdges(tube), CountFreeEdges(Run(Sweep(profile, Line(start, start + 10 * ahead)))));
    // The crossing takes from the inside of the corner about what it adds outside.
    const double straight = Length(profile) * length;
    EXPECT_THAT(Area(tube), DoubleNear(straight, 0.01 * straight));
  }
};

TEST_F(CurvedCornerSweep, ArcsLinesAndSplinesMeetOutOfPlaneWithoutGap) {
  const double s = 5 * std::sqrt(2.0);
  const GuideOfLength cases[] = {
      {"arc then line", Chain({Arc(kOrigin, 10, kPi / 2), Line({0, 10, 0}, {0, 10, 20})}), 5 * kPi + 20},
      {"arc then arc", Chain({Arc(kOrigin, 10, kPi / 2), ArcThrough({0, 10, 0}, {0, 10 + s, 10 - s}, {0, 20, 10})}),
       10 * kPi},
      {"arc then spline",
       Chain({Arc(kOrigin, 10, kPi / 2), Bezier({{0, 10, 0}, {-5, 10, 5}, {-10, 15, 10}, {-10, 25, 10}})}), 0},
  };
  for (const auto& [name, guide, length] : cases) {
    SCOPED_TRACE(name);
    const VekMathPoint start = CurveOf(guide).GetStartPoint();
    const VekMathVector ahead = CurveOf(guide).EvalTangent(CurveOf(guide).GetLimits().low);
    ExpectOneTube(Circle(start, ahead, 2), guide, length > 0 ? length : Length(guide));
  }
}

/// Profiles other than a circle: an ellipse, which is not symmetric about the corner, across a curved corner and a
/// skew polyline, and a rectangle, whose crossing runs in pieces over pairs of faces, across the polyline.
TEST_F(CurvedCornerSweep, EllipsesAndRectanglesCrossSkewCorners) {
  const struct {
    const char* name;
    VekBody& guide;
    bool is_straight;
  } guides[] = {
      {"arc then line", Chain({Arc(kOrigin, 10, kPi / 2), Line({0, 10, 0}, {0, 10, 20})}), false},
      {"skew polyline", Polyline({{10, 0, 0}, {10, 20, 0}, {-5, 30, 12}, {-5, 50, 30}}), true},
  };
  for (const auto& [name, guide, is_straight] : guides) {
    const VekMathPoint start = CurveOf(guide).GetStartPoint();
    const VekMathVector ahead = CurveOf(guide).EvalTangent(CurveOf(guide).GetLimits().low);
    const VekMathPlane plane(start, ahead);
    {
      SCOPED_TRACE(VekText(name, ", ellipse"));
      ExpectOneTube(Ellipse(plane, 3, 1.5), guide, Length(guide));
    }
    {
      // Its straight edges sweep planes along the arc, whose rails are circles of their parameter planes.
      SCOPED_TRACE(VekText(name, ", slot"));
      const VekMathVector u = plane.GetFirstDirection(), v = plane.GetSecondDirection();
      const auto at = [&](double x, double y) { return start + y * u + x * v; };
      ExpectOneTube(Chain({Line(at(-1.5, 1), at(1.5, 1)), ArcThrough(at(1.5, 1), at(2.5, 0), at(1.5, -1)),
                           Line(at(1.5, -1), at(-1.5, -1)), ArcThrough(at(-1.5, -1), at(-2.5, 0), at(-1.5, 1))}),
                    guide, Length(guide));
    }
    if (is_straight) {
      SCOPED_TRACE(VekText(name, ", rectangle"));
      const VekMathVector a = std::cos(0.5) * plane.GetFirstDirection() + std::sin(0.5) * plane.GetSecondDirection();
      ExpectOneTube(CenteredRectangle(start, 2 * a, ahead.Cross(a)), guide, Length(guide));
    }
  }
}

/// A line that runs into a spline at a corner out of plane: where the plane that halves the corner meets the sections
/// of the two sides in pieces that do not join up, the tubes are crossed instead, with the area of a straight tube.
TEST_F(CurvedCornerSweep, ALineIntoASplineIsCrossedWhereTheMitreBreaksUp) {
  const struct {
    const char* name;
    VekMathPoint start;
    Points spline;
    double radius;
    bool is_circle;
  } cases[] = {
      {"circle r0.876",
       {-13.0876, -10.5116, -7.8731},
       {{0, 0, 0},
        {16.0321, 12.8765, 9.6444},
        {38.4484, 13.2491, 10.4694},
        {43.6597, 7.2040, 9.1268},
        {50.4685, 4.2100, 7.8335}},
       0.876,
       true},
      {"circle r1.62",
       {-4.4879, 1.4507, -2.7683},
       {{0, 0, 0}, {24.0098, -7.7613, 14.8101}, {32.9143, -5.4257, 12.4182}, {55.9241, -1.3634, -5.7529}},
       1.622,
       true},
      {"ellipse 2.68 x 1.34",
       {-11.9348, -1.0685, -2.8154},
       {{0, 0, 0}, {13.7280, 1.2291, 3.2384}, {16.2287, 0.9550, 3.7430}, {27.0406, -15.8427, 11.2845}},
       2.682,
       false},
  };
  for (const auto& [name, start, spline, radius, is_circle] : cases) {
    SCOPED_TRACE(name);
    VekBody& guide = Chain({Line(start, spline.front()), Spline(spline)});
    const VekMathVector ahead = (spline.front() - start).Normalized();
    ExpectOneTube(is_circle ? Circle(start, ahead, radius) : Ellipse(VekMathPlane(start, ahead), radius, radius / 2),
                  guide, Length(guide));
  }
}

/// A rectangle from a line into a spline out of plane: the faces along the spline are fitted and end at the profile's
/// edges, so where a rail of the line's tube passes outside them, they are run on past those edges to close the notch.
/// The rectangle is centred on the guide, so the tube has the area and, for a face profile, the volume of a straight
/// one of the guide's length: the corner takes inside what it adds outside.
TEST_F(CurvedCornerSweep, ARectangleIntoASplineRunsTheSplinesFacesOn) {
  const struct {
    const char* name;
    VekMathPoint start;
    Points spline;
    double radius;
  } cases[] = {
      {"r1.14",
       {-5.9226, 4.1708, -0.4445},
       {{0, 0, 0}, {11.0315, -7.7687, 0.8280}, {16.9720, -11.0785, 0.7734}, {20.1397, -11.1345, 3.2728}},
       1.144},
      {"r2.09",
       {-12.4124, -13.8918, 0.1270},
       {{0, 0, 0}, {17.2306, 19.2843, -0.1763}, {20.3798, 35.8294, -11.7427}, {15.0003, 47.9125, -18.2040}},
       2.086},
      {"r2.51",
       {-2.8351, -1.9309, 2.0308},
       {{0, 0, 0},
        {19.2309, 13.0977, -13.7749},
        {25.5779, 15.9142, -41.0301},
        {46.2488, 9.7034, -58.1785},
        {67.1476, 3.6550, -75.3752}},
       2.513},
  };
  for (const auto& [name, start, spline, radius] : cases) {
    SCOPED_TRACE(name);
    VekBody& guide = Chain({Line(start, spline.front()), Spline(spline)});
    const VekMathVector ahead = (spline.front() - start).Normalized();
    const VekMathPlane plane(start, ahead);
    const double half = radius * std::sqrt(0.5);
    VekBody& profile = CenteredRectangle(start, half * plane.GetFirstDirection(), half * plane.GetSecondDirection());
    ExpectOneTube(profile, guide, Length(guide));
    VekBody& solid = Run(Sweep(Face(profile), guide));
    const double volume = 4 * half * half * Length(guide);
    EXPECT_THAT(Volume(solid), DoubleNear(volume, 1e-3 * volume));
  }
}

/// A closed polyline out of plane: its corners mirror each side in the other, and the tube closes up.
TEST_F(CurvedCornerSweep, ATubeClosesRoundAPolylineOutOfPlane) {
  VekBody& guide = Polygon({{0, 0, 0}, {40, 0, 0}, {40, 40, 20}, {0, 40, 20}});
  const double length = Length(guide);
  VekBody& tube = Run(Sweep(Circle(kOrigin, kX, 5), guide));
  EXPECT_THAT(tube, IsValidShell(factory.GetResolution()));
  EXPECT_EQ(tube.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(tube), 0);
  EXPECT_THAT(Area(tube), DoubleNear(10 * kPi * length, 1e-3 * 10 * kPi * length));
}

/// The same cusp through the whole operator: its cusp mode reaches the kernel, and the fold is reported, not returned.
TEST_F(CurvedCornerSweep, TheCuspModeReportsTheFoldAtTheJunction) {
  VekBody& guide = Chain({Arc(kOrigin, 2, kPi / 2), Line({0, 2, 0}, {-10, 2, 0})});
  VekBody& profile = Circle({2, 0, 0}, kY, 5);
  // A tube of radius 5 round a bend of radius 2 runs through itself, and is refused.
  EXPECT_TRUE(FailsCleanly([&] { Run(Sweep(profile, guide)); }, "TopOpInSweepTopologicalTwist_ERR_7027"));
  SweepPtr sweep = Sweep(profile, guide);
  sweep->SetCuspTreatment(1);
  const VekRef<VekError> error = VekCatch([&] { Run(sweep); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "TopOpInSweepTopologicalTwist_ERR_7027");
  ASSERT_FALSE(error->GetDiagnoses().empty());
  EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty());
}

/// Drives the kernel's sweep with an extruder, without the operator that prepares its inputs and retries.
class CurvedCornerKernelSweep : public KernelTest, public VekExtruderOwner {
 protected:
  VekSweep2& SetUpFor(const VekBody& profile, const VekBody& center) {
    VekCrvUnspecSweepInput input;
    input.guide = CreateKVXCompositeCurve(&quiet, &center, true);
    input.profile = CreateKVXCompositeCurve(&quiet, &profile, true);
    geometry = CreateCanonicCrvUnspecSweep(factory, std::move(input));
    extruder = std::make_unique<VekExtruderBySweep>(&factory, &top_data, this, geometry.get());
    extruder->SpineContinuityDifferError();
    extruder->SetInitialProfileBody(&profile);
    extruder->SetInitialCenterBody(&center);
    sweep.SetOperands(&profile, &center, extruder.get());
    return sweep;
  }

  void AppendExtruderWarning(VekRef<VekNoxDiagnosis>) override {}
  void TraceExtruder(std::string_view) override {}
  VekBody* CreateProfileBodyAt(double) override { return nullptr; }

  const VekTopData quiet;
  std::unique_ptr<VekGeneralizedSweepSurface> geometry;
  std::unique_ptr<VekExtruderBySweep> extruder;
  VekSweep2 sweep{factory, top_data};
};

TEST_F(CurvedCornerKernelSweep, CrossesASkewCornerOfAClosedProfile) {
  const VekBody& center = Chain({Arc(kOrigin, 10, kPi / 2), Line({0, 10, 0}, {0, 10, 20})});
  const VekBody& profile = Circle({10, 0, 0}, kY, 2);
  journal.Clear();
  const VekBody& tube = Run(SetUpFor(profile, center));
  EXPECT_THAT(tube, IsValidShell(factory.GetResolution()));
  EXPECT_TRUE(sweep.GetAllExtrudedCellsInError().empty());
  // The pieces of the crossing and the vertices where the rails end on it come from the corner and the profile.
  EXPECT_TRUE(AccountsFor(journal, tube, {&profile, &center}));
}

/// An open profile has no tube for the crossing to run round: where its ends' paths are skew, each outer rail stops
/// where it meets the other side's surface, and the crossing between the two points borders the face that reaches
/// further alone. One shell with no gap at the corner, free only along its ends, its outer rails and those pieces.
TEST_F(CurvedCornerKernelSweep, ASkewCornerOfAnOpenProfileEndsItsOuterRailsOnTheOtherSide) {
  const VekBody& center = Chain({Arc(kOrigin, 10, kPi / 2), Line({0, 10, 0}, {0, 10, 20})});
  const VekBody& profile = Line({8, 0, 0}, {12, 0, 1});
  journal.Clear();
  const VekBody& ribbon = Run(SetUpFor(profile, center));
  EXPECT_THAT(ribbon, IsValidShell(factory.GetResolution()));
  EXPECT_EQ(ribbon.GetNbDomains(), 1);
  EXPECT_TRUE(sweep.GetAllExtrudedCellsInError().empty());
  // The rails of the end in the plane of the arc meet; those of the end above it are skew.
  EXPECT_EQ(CountFreeEdges(ribbon), 2 + 4 + 1);
  EXPECT_TRUE(AccountsFor(journal, ribbon, {&profile, &center}));
  // A sharp open profile: its inner vertex's rails cross as a closed profile's do, and each outer rail as above.
  const VekBody& bent = Polyline({{8, 0, 0}, {10, 0, 2}, {12, 0, 1}});
  journal.Clear();
  const VekBody& fold = Run(SetUpFor(bent, center));
  EXPECT_THAT(fold, IsValidShell(factory.GetResolution()));
  EXPECT_EQ(fold.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(fold), 4 + 4 + 1);  // Two stretches at each end, and as above.
  EXPECT_TRUE(AccountsFor(journal, fold, {&bent, &center}));
}

/// Along an arc, the paths of the vertices of a sharp profile curve away from the other tube's edges, by about the
/// square of their distance from the bend's plane over twice its radius: where a rail passes outside the other tube,
/// a face of that tube runs on past its edge to meet it and close the notch, and where a rail enters the other tube
/// through both faces about a vertex, it ends where it first reaches it. Closed but for its ends, and for a face
/// profile a solid. Area and volume are those of the straight part and of the turned one, by Pappus (a quarter turn
/// about the arc's axis of each side at its midpoint's radius, and of the profile's area at its centroid's, which lies
/// on the guide), less what a mitre of the right corner takes: twice each side's length times its midpoint's offset
/// towards the turn, nothing from the volume, whose centroid is on the guide.
TEST_F(CurvedCornerKernelSweep, SharpProfilesWhoseRailsMissTheOtherTubeAreCrossedWithNotches) {
  const struct {
    const char* name;
    bool arc_first;
    double angle;  ///< Of the profile in its plane.
    std::vector<std::pair<double, double>> outline;
  } cases[] = {
      {"rectangle at 0.5, arc then line", true, 0.5, {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}},
      {"rectangle at 0.3, arc then line", true, 0.3, {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}},
      {"rectangle at 1.0, arc then line", true, 1.0, {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}},
      {"rectangle at 0.5, line then arc", false, 0.5, {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}},
      {"rectangle at 0.2, line then arc", false, 0.2, {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}},
      {"thin rectangle at 2.0, line then arc", false, 2.0, {{-1.5, -0.5}, {1.5, -0.5}, {1.5, 0.5}, {-1.5, 0.5}}},
      {"square at 0.3, arc then line", true, 0.3, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
      {"large square at 1.1, arc then line", true, 1.1, {{-1.5, -1.5}, {1.5, -1.5}, {1.5, 1.5}, {-1.5, 1.5}}},
      {"triangle at 0.3, arc then line", true, 0.3, {{-2, -1}, {2, -1}, {0, 2}}},
  };
  constexpr double kRadius = 10, kStraight = 20;
  for (const auto& [name, arc_first, angle, outline] : cases) {
    SCOPED_TRACE(name);
    // The arc about the z axis, from (10, 0, 0) to (0, 10, 0), and the line along z after it or along x before it.
    const VekBody& center = arc_first ? Chain({Arc(kOrigin, kRadius, kPi / 2), Line({0, 10, 0}, {0, 10, kStraight})})
                                      : Chain({Line({10, 0, -kStraight}, {10, 0, 0}), Arc(kOrigin, kRadius, kPi / 2)});
    const VekMathPoint start = arc_first ? VekMathPoint{10, 0, 0} : VekMathPoint{10, 0, -kStraight};
    const VekMathVector normal = arc_first ? kY : kZ;
    const VekMathVector other = arc_first ? kZ : -kY;  // So that (x, other) spans the profile's plane.
    const VekMathVector u = std::cos(angle) * kX + std::sin(angle) * other;
    const VekMathVector v = normal.Cross(u);
    Points corners;
    for (const auto& [x, y] : outline) corners.push_back(start + x * u + y * v);
    const VekBody& profile = Polygon(corners);
    double turned_area = 0, straight_area = 0, mitre_area = 0, section = 0;
    for (std::size_t k = 0; k < outline.size(); ++k) {
      const auto& [x0, y0] = outline[k];
      const auto& [x1, y1] = outline[(k + 1) % outline.size()];
      const double side = std::hypot(x1 - x0, y1 - y0);
      const double radius = kRadius + ((x0 + x1) / 2 * u + (y0 + y1) / 2 * v).Dot(kX);
      turned_area += kPi / 2 * radius * side;
      mitre_area += 2 * side * ((x0 + x1) / 2 * u + (y0 + y1) / 2 * v).Dot(arc_first ? kZ : kY);
      straight_area += kStraight * side;
      section += (x0 * y1 - x1 * y0) / 2;
    }
    extruder.reset();
    journal.Clear();
    const VekBody& tube = Run(SetUpFor(profile, center));
    EXPECT_THAT(tube, IsValidShell(factory.GetResolution()));
    EXPECT_TRUE(sweep.GetAllExtrudedCellsInError().empty());
    EXPECT_TRUE(AccountsFor(journal, tube, {&profile, &center}));
    EXPECT_EQ(CountFreeEdges(tube), 2 * std::ssize(outline));
    const double area = turned_area + straight_area - mitre_area;
    EXPECT_THAT(Area(tube), DoubleNear(area, 1e-3 * area));
    extruder.reset();
    const VekBody& solid = Run(SetUpFor(Face(profile), center));
    EXPECT_EQ(CountFreeEdges(solid), 0);
    const double volume = std::abs(section) * (kPi / 2 * kRadius + kStraight);
    EXPECT_THAT(Volume(solid), DoubleNear(volume, 1e-3 * volume));
  }
}

/// An arc of radius 2 that runs on tangentially into a line, swept by a circle of radius 5: the points of the section
/// beyond the arc's axis move back before the junction and forward after it. With a cusp treatment the faces that
/// hold the cusps on both sides of the junction are the cells of a fold error there; without one the sweep is as it
/// was, and a junction at which nothing reverses is swept as before.
TEST_F(CurvedCornerKernelSweep, ACuspTreatmentRefusesTheFoldWhereTheSectionReverses) {
  const VekBody& center = Chain({Arc(kOrigin, 2, kPi / 2), Line({0, 2, 0}, {-10, 2, 0})});
  const VekBody& profile = Circle({2, 0, 0}, kY, 5);
  const VekVertex& junction = *center.GetSingleWire()->GetVertex(1);

  VekSweep2& untreated = SetUpFor(profile, center);
  const VekRef<VekError> plain = VekCatch([&] { Run(untreated); });
  EXPECT_FALSE(plain) << plain->GetKey();

  extruder.reset();
  VekSweep2& treated = SetUpFor(profile, center);
  extruder->SetCuspTreatment(1);
  const VekRef<VekError> error = VekCatch([&] { Run(treated); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "TopOpInSweepTopologicalTwist_ERR_7027");
  EXPECT_THAT(sweep.GetAllExtrudedCellsInError(), ElementsAre(&junction));
  ASSERT_FALSE(error->GetDiagnoses().empty());
  const auto& location = error->GetDiagnoses().front()->GetLocation();
  // A face along the arc and one along the line, at least, each reaching the junction.
  EXPECT_GE(location.size(), 2u);
  for (const auto& body : location)
    EXPECT_TRUE(body->GetBoundingBox().IsContaining({0, 2, 0}, factory.GetResolution()));
}

TEST_F(CurvedCornerKernelSweep, ACuspTreatmentKeepsASmoothJunctionWhereNothingReverses) {
  const VekBody& center = Chain({Arc(kOrigin, 10, kPi / 2), Line({0, 10, 0}, {-10, 10, 0})});
  const VekBody& profile = Circle({10, 0, 0}, kY, 2);
  const double plain = Area(Run(SetUpFor(profile, center)));
  extruder.reset();
  VekSweep2& treated = SetUpFor(profile, center);
  extruder->SetCuspTreatment(1);
  const VekBody& tube = Run(treated);
  EXPECT_THAT(tube, IsValidShell(factory.GetResolution()));
  EXPECT_TRUE(sweep.GetAllExtrudedCellsInError().empty());
  EXPECT_THAT(Area(tube), DoubleNear(plain, 1e-9 * plain));
  EXPECT_THAT(Area(tube), DoubleNear(4 * kPi * (5 * kPi + 10), 1e-3 * plain));
}

}  // namespace
