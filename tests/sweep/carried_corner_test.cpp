#include <korvex/sweep/sweep_adapter.h>
#include <vek/base/error.h>
#include <vek/modeling/tessellation/tess_body.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corner_fixture.h"
#include "kit/journal.h"
#include "kit/replay.h"
#include "sweep_fixture.h"

namespace {

/// Corners whose take-back runs past other vertices of the guide: where these are smooth, the patches beyond them
/// belong to one tube, and the cut runs on across them.
class CarriedCornerSweep : public CornerSweep {
 protected:
  /// The mitre takes from the inside of a corner of straight tubes what it adds outside.
  struct Case {
    const char* name;
    VekBody& profile;
    VekBody& guide;
    double area;
  };

  /// Ramanujan's second approximation, far closer than the tests need for this ratio of axes.
  static double EllipsePerimeter(double a, double b) {
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return std::numbers::pi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
  }
};

// An arc of 350 degrees must be carried on by twice the tube's radius past the corner into a line out of its plane, but
// has only 10 degrees of its circle left: it stops at the full turn, and the corner is crossed all the same.
TEST_F(CarriedCornerSweep, AnArcCarriedOnPastAFullTurnStopsThere) {
  const double angle = 350.0 / 180 * std::numbers::pi;
  const VekMathPoint end(10 * std::cos(angle), 10 * std::sin(angle), 0);
  VekBody& guide = Chain({Arc(VekMathPlane(kOrigin, kX, kY), 10, 0, angle), Line(end, end + VekMathVector(0, 0, 20))});
  ASSERT_LT(10 * (2 * std::numbers::pi - angle), 2 * 1.0);
  const double length = 10 * angle + 20;
  const Case cases[] = {
      {"a circle", Circle({10, 0, 0}, kY, 1), guide, 2 * std::numbers::pi * length},
      {"an ellipse", Ellipse(VekMathPlane({10, 0, 0}, kY), 1, 0.5), guide, EllipsePerimeter(1, 0.5) * length},
  };
  for (const auto& [name, profile, along, area] : cases) {
    SCOPED_TRACE(name);
    VekBody& tube = Run(Sweep(profile, along));
    EXPECT_THAT(tube, IsValidShell());
    EXPECT_EQ(tube.GetNbDomains(), 1);
    EXPECT_THAT(Area(tube), IsAbout(area));
  }
}

// An arc of a circle or an ellipse short of a full turn by less than the tube needs past the corner with a line out of
// its plane, after the arc or before it, is carried on to the full turn. The line then passes the arc's start at the
// chord of the missing piece: a tube narrower than that is crossed and mitred exactly; a wider one must run through the
// start of the tube, and is refused.
TEST_F(CarriedCornerSweep, AnArcShortOfAFullTurnIsCrossedUnlessTheTubeMeetsItsStart) {
  const struct {
    double first;  // The radii of the guide's conic, along x and y.
    double second;
    double degrees;
    double tube;
  } cases[] = {{10, 10, 355, 0.5}, {10, 10, 355, 0.8}, {10, 10, 358, 0.2}, {10, 10, 355, 1.0}, {10, 10, 358, 0.5},
               {10, 6, 356, 0.3},  {10, 6, 355, 0.5},  {10, 6, 358, 0.2},  {10, 6, 355, 0.8}};
  for (const auto& [first, second, degrees, tube] : cases) {
    SCOPED_TRACE(testing::Message() << first << " x " << second << ", " << degrees << " degrees, tube of " << tube);
    const double angle = degrees / 180 * std::numbers::pi;
    const auto point = [&](double at) { return VekMathPoint(first * std::cos(at), second * std::sin(at), 0); };
    // Arc lengths by the midpoint rule, far finer than the tests need.
    const auto length = [&](double from, double to) {
      constexpr int kSteps = 100000;
      double sum = 0;
      for (int i = 0; i < kSteps; ++i) {
        const double at = from + (to - from) * (i + 0.5) / kSteps;
        sum += std::hypot(first * std::sin(at), second * std::cos(at));
      }
      return sum * (to - from) / kSteps;
    };
    const VekMathPlane plane(kOrigin, kX, kY);
    VekCurve& conic = first == second ? static_cast<VekCurve&>(*factory.CreateCircle(plane, first, 0, angle))
                                      : *factory.CreateEllipse(plane, first, second);
    if (first != second) conic.SetLimits({0, static_cast<VekEllipse&>(conic).GetParamOfAngle(angle)});
    const VekMathVector up(0, 0, 20);
    // The mitre takes at least the tube's radius from the arc past the corner, and the extension twice that.
    ASSERT_LT(length(angle, 2 * std::numbers::pi), 2 * tube);
    for (const bool line_first : {false, true}) {
      SCOPED_TRACE(line_first ? "the line first" : "the arc first");
      // Before the arc, the line comes down onto its start and the arc is carried on back before it.
      VekBody& guide = line_first ? Chain({Line(point(0) + up, point(0)), Wire(conic)})
                                  : Chain({Wire(conic), Line(point(angle), point(angle) + up)});
      VekBody& profile = line_first ? Circle(point(0) + up, kZ, tube) : Circle(point(0), kY, tube);
      VekBody* swept = nullptr;
      const VekRef<VekError> error = VekCatch([&] { swept = &Run(Sweep(profile, guide)); });
      if (tube >= point(angle).DistanceTo(point(0))) {
        ASSERT_NE(error, nullptr) << "a tube that runs through its own start came back";
        ASSERT_FALSE(error->GetDiagnoses().empty()) << error->GetKey();
        continue;
      }
      ASSERT_EQ(error, nullptr) << error->GetKey();
      EXPECT_THAT(*swept, IsValidShell());
      EXPECT_EQ(swept->GetNbDomains(), 1);
      EXPECT_THAT(Area(*swept), IsAbout(2 * std::numbers::pi * tube * (length(0, angle) + 20)));
    }
  }
}

TEST_F(CarriedCornerSweep, TheCutRunsOnAcrossSmoothVertices) {
  const double tube = 2 * std::numbers::pi * 8;
  const Case cases[] = {
      {"a smooth middle vertex", Circle(kOrigin, kX, 8), Polyline({{0, 0, 0}, {15, 0, 0}, {20, 0, 0}, {20, 20, 0}}),
       tube * 40},
      {"several short smooth pieces", Circle(kOrigin, kX, 8),
       Polyline({{0, 0, 0}, {14, 0, 0}, {16, 0, 0}, {18, 0, 0}, {20, 0, 0}, {20, 20, 0}}), tube * 40},
      {"two patches ahead", Circle(kOrigin, kX, 8),
       Polyline({{0, 0, 0}, {20, 0, 0}, {20, 3, 0}, {20, 6, 0}, {20, 20, 0}}), tube * 40},
      {"both sides", Circle(kOrigin, kX, 8), Polyline({{0, 0, 0}, {14, 0, 0}, {20, 0, 0}, {20, 5, 0}, {20, 20, 0}}),
       tube * 40},
      {"both sides across one point", Circle(kOrigin, kX, 8),
       Polyline({{0, 0, 0}, {15, 0, 0}, {20, 0, 0}, {20, 5, 0}, {20, 20, 0}}), tube * 40},
      {"two cuts across one smooth vertex", Circle(kOrigin, kX, 8),
       Polyline({{0, 0, 0}, {20, 0, 0}, {20, 5, 0}, {20, 12, 0}, {40, 12, 0}}), tube * 52},
      // The mitres of two right angles that turn back the same way are parallel: each cut runs past the other
      // corner's section, but never past its cut.
      {"a cut past the next corner's section", Circle(kOrigin, kX, 5),
       Polyline({{0, 0, 0}, {20, 0, 0}, {20, 3, 0}, {40, 3, 0}}), 10 * std::numbers::pi * 43},
      {"out of plane", Circle(kOrigin, kX, 8), Polyline({{0, 0, 0}, {15, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}}),
       tube * 60},
      {"an ellipse", Ellipse(VekMathPlane(kOrigin, kX), 8, 4),
       Polyline({{0, 0, 0}, {15, 0, 0}, {20, 0, 0}, {20, 20, 0}}), EllipsePerimeter(8, 4) * 40},
      {"a square whose side the cut takes whole", CenteredRectangle(kOrigin, 5 * kY, 5 * kZ),
       Polyline({{0, 0, 0}, {17, 0, 0}, {20, 0, 0}, {20, 20, 0}}), 40 * 40},
  };
  for (const auto& [name, profile, guide, area] : cases) {
    SCOPED_TRACE(name);
    VekBody* result = nullptr;
    const VekRef<VekError> error = VekCatch([&] { result = &Run(Sweep(profile, guide)); });
    if (error) {
      ADD_FAILURE() << error->GetKey();
      continue;
    }
    VekBody& swept = *result;
    EXPECT_THAT(swept, IsValidShell());
    EXPECT_EQ(swept.GetNbDomains(), 1);
    EXPECT_EQ(CountFreeEdges(swept), 2 * std::ssize(profile.GetEdges()));
    EXPECT_THAT(Area(swept), IsAbout(area));
    EXPECT_TRUE(AccountsForBorders(journal, swept, {&profile, &guide}));
  }
}

TEST_F(CarriedCornerSweep, TheSameShapeWithoutTheMiddleVertexHasTheSameArea) {
  VekBody& plain = Run(Sweep(Circle(kOrigin, kX, 8), Polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}})));
  const SweepPtr carried = Sweep(Circle(kOrigin, kX, 8), Polyline({{0, 0, 0}, {15, 0, 0}, {20, 0, 0}, {20, 20, 0}}));
  EXPECT_TRUE(RunsAndReplays(*carried));
  const VekBody& split = *carried->GetResult();
  EXPECT_THAT(split, IsValidShell());
  EXPECT_THAT(Area(split), IsAbout(Area(plain)));
  // A ribbon in the plane of the turn: the band of half-width 8 about the guide.
  VekBody& ribbon = Run(Sweep(Line({0, -8, 0}, {0, 8, 0}), Polyline({{0, 0, 0}, {15, 0, 0}, {20, 0, 0}, {20, 20, 0}})));
  EXPECT_THAT(ribbon, IsValidShell());
  EXPECT_THAT(Area(ribbon), IsAbout(16 * 40));
}

/// A cut imposed on the guide near a corner is a smooth vertex within the corner's take-back: the tube is the one
/// without it, of the area of its girth times the guide's length.
TEST_F(CarriedCornerSweep, ACutImposedNearACornerOnlyDividesTheTube) {
  const GuideOfLength guides[] = {
      {"a right angle", Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}}), 40},
      {"out of plane", Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}}), 60},
  };
  for (const auto& [name, guide, length] : guides) {
    for (const bool detection : {false, true}) {
      for (const double past : {0.04, 1.0, 2.0, 4.0, -1.0, -3.0}) {
        SCOPED_TRACE(testing::Message() << name << ", " << past << " past the corner"
                                        << (detection ? ", detection" : ""));
        SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), guide);
        if (detection) sweep->SetTwistDetection(1);
        const double ratio = (20 + past) / length;
        Adapter(sweep).AddSimuNonC2Parameters(1, &ratio);
        VekBody& tube = Run(sweep);
        EXPECT_THAT(tube, IsValidShell());
        EXPECT_EQ(tube.GetNbDomains(), 1);
        EXPECT_THAT(Area(tube), IsAbout(2 * std::numbers::pi * 2 * length));
      }
    }
  }
}

TEST_F(CarriedCornerSweep, AClosedGuideAndASolidCarryTheCutToo) {
  VekBody& ring = Run(Sweep(Circle({5, 0, 0}, kX, 4),
                            Polyline({{0, 0, 0}, {17, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}})));
  EXPECT_THAT(ring, IsValidShell());
  EXPECT_EQ(CountFreeEdges(ring), 0);
  EXPECT_THAT(Area(ring), IsAbout(2 * std::numbers::pi * 4 * 80));

  VekBody& bar = Run(Sweep(Face(CenteredRectangle(kOrigin, 5 * kY, 5 * kZ)),
                           Polyline({{0, 0, 0}, {17, 0, 0}, {20, 0, 0}, {20, 20, 0}})));
  EXPECT_THAT(bar, IsValidSolid());
  EXPECT_THAT(Area(bar), IsAbout(40 * 40 + 2 * 100));
  EXPECT_THAT(Volume(bar), IsAbout(100 * 40));
}

TEST_F(CarriedCornerSweep, AnArcIntoAShortLineGivesOneShell) {
  // Where the cut reaches onto the arc, the mitre is no longer area-neutral; the shell must still close up.
  VekBody& guide = Chain({Arc(kOrigin, 40, kPi / 2), Polyline({{0, 40, 0}, {-5, 40, 0}, {-5, 60, 0}})});
  VekBody& profile = Circle({40, 0, 0}, kY, 8);
  VekBody& swept = Run(Sweep(profile, guide));
  EXPECT_THAT(swept, IsValidShell());
  EXPECT_EQ(swept.GetNbDomains(), 1);
  EXPECT_EQ(CountFreeEdges(swept), 2 * std::ssize(profile.GetEdges()));
}

TEST_F(CarriedCornerSweep, CutsThatOverlapAreLocatedErrors) {
  // The side between two turns is shorter than both take-backs together: the tubes truly cross there.
  for (VekBody* guide : {&Polyline({{0, 0, 0}, {20, 0, 0}, {20, 2.5, 0}, {20, 5, 0}, {0, 5, 0}}),
                         &Polyline({{0, 0, 0}, {20, 0, 0}, {20, 5, 0}, {0, 5, 0}})}) {
    SweepPtr sweep = Sweep(Circle(kOrigin, kX, 8), *guide);
    const VekRef<VekError> error = VekCatch([&] { Run(sweep); });
    ASSERT_TRUE(error);
    EXPECT_THAT(error->GetKey(), testing::AnyOf("TopOpInSweepC0Point_ERR_7053", "TopOpInSweepC0MeridianCurve_ERR_7054",
                                                "TopOpInSweepEdgeCurveCreation_ERR_7055"));
    ASSERT_FALSE(error->GetDiagnoses().empty());
    EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty());
  }
}

}  // namespace

namespace {

using Points = std::vector<VekMathPoint>;

constexpr double kTau = 2 * std::numbers::pi;

/// The distance from `point` to the polyline through `axis`.
double DistanceToPolyline(const VekMathPoint& point, const Points& axis) {
  double nearest = std::numeric_limits<double>::max();
  for (size_t i = 0; i + 1 < axis.size(); ++i) {
    const VekMathVector along = axis[i + 1] - axis[i];
    const double t = std::clamp((point - axis[i]).Dot(along) / along.Dot(along), 0.0, 1.0);
    nearest = std::min(nearest, point.DistanceTo(axis[i] + t * along));
  }
  return nearest;
}

/// Sweeps whose corners cut across smooth vertices of the guide, and the shells they must give.
class CarriedCornerReview : public SweepFixture {
 protected:
  /// One sweep to try. A tube of radius `radius` about `axis` never comes nearer to the axis than its radius: a face
  /// that a wrong trim leaves inside another tube shows there.
  struct Case {
    std::string name;
    VekBody& profile;
    VekBody& guide;
    std::optional<double> area = {};    ///< An independent figure, where there is one.
    std::optional<double> volume = {};  ///< For a face profile.
    Points axis = {};
    double radius = 0;
    bool detection = false;
    std::optional<double> imposed = {};  ///< The ratio of an imposed cut on the guide.
    int free_edges = -1;                 ///< -1: twice the profile's edges; -2: not counted.
    /// The cut dips past the section of a smooth vertex by about a hundredth of the radius or less, and leaves it at a
    /// grazing angle. The cut is not carried, and the run fails with a corner's key, located; it never builds a shell
    /// that its own soundness check has to catch.
    bool grazes = false;
  };

  /// A circle of `radius` at the start of `guide`, square to it.
  VekBody& StartCircle(VekBody& guide, double radius) {
    const auto* wire = dynamic_cast<const VekEdgeChain*>(guide.GetDomains().front());
    return Circle(wire->GetStartPoint(), wire->GetStartTangent(), radius);
  }

  SweepPtr Make(const Case& c) {
    SweepPtr sweep = Sweep(c.profile, c.guide);
    if (c.detection) sweep->SetTwistDetection(1);
    if (c.imposed) Adapter(sweep).AddSimuNonC2Parameters(1, &*c.imposed);
    return sweep;
  }

  /// A circle of `radius` at the origin, square to x, swept along the polyline `points`: a tube of `area`.
  void CheckTube(std::string name, const Points& points, double radius, double area, bool grazes = false) {
    Check({.name = std::move(name),
           .profile = Circle(kOrigin, kX, radius),
           .guide = Polyline(points),
           .area = area,
           .volume = {},
           .axis = points,
           .radius = radius,
           .grazes = grazes});
  }

  /// A valid shell that meets every figure of the case, or an error located at a corner; never anything else.
  void Check(const Case& c, bool error_allowed = false) {
    SCOPED_TRACE(c.name);
    const std::vector<VekGeometry*> before = factory.GetObjects();
    SweepPtr sweep = Make(c);
    VekBody* result = nullptr;
    bool failed = false;
    {
      const VekRef<VekError> error = VekCatch([&] {
        sweep->Run();
        result = sweep->GetResult();
      });
      if (error && c.grazes) {
        failed = true;
        EXPECT_THAT(error->GetKey(),
                    testing::AnyOf("TopOpInSweepC0Point_ERR_7053", "TopOpInSweepTopologicalTwist_ERR_7027"))
            << error->GetMessage();
        ASSERT_FALSE(error->GetDiagnoses().empty());
        EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty());
      } else if (error) {
        failed = true;
        EXPECT_TRUE(error_allowed) << error->GetKey() << ": " << error->GetMessage();
        EXPECT_THAT(
            error->GetKey(),
            testing::AnyOf("TopOpInSweepC0Point_ERR_7053", "TopOpInSweepC0MeridianCurve_ERR_7054",
                           "TopOpInSweepEdgeCurveCreation_ERR_7055", "TopOpInSweepInvalidCenterCurve_ERR_7003"));
        EXPECT_FALSE(error->GetDiagnoses().empty());
        if (!error->GetDiagnoses().empty()) {
          EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty());
        }
      }
    }
    if (failed) {
      // The factory as it was, once the operator and the error (which holds the cells in error) are gone.
      sweep.reset();
      EXPECT_EQ(factory.GetObjectCount(), before.size()) << "the failed run left the factory changed";
      return;
    }
    ASSERT_NE(result, nullptr);
    VekBody& swept = *result;
    EXPECT_THAT(swept, c.volume ? IsValidSolid() : IsValidShell());
    EXPECT_EQ(swept.GetNbDomains(), 1);
    if (!c.volume && c.free_edges != -2) {
      EXPECT_EQ(CountFreeEdges(swept), c.free_edges >= 0 ? c.free_edges : 2 * std::ssize(c.profile.GetEdges()));
    }
    const double area = Area(swept);
    if (c.area) {
      EXPECT_THAT(area, IsAbout(*c.area));
    }
    if (c.volume) {
      EXPECT_THAT(Volume(swept), IsAbout(*c.volume));
    }
    EXPECT_TRUE(AccountsForBorders(journal, swept, {&c.profile, &c.guide}));
    if (!c.axis.empty()) {
      const VekNoxTessBody tessellation(swept, {.sag = 0.01 * c.radius});
      double nearest = std::numeric_limits<double>::max();
      for (const VekMathPoint& point : tessellation.GetMesh()->GetPositions()) {
        nearest = std::min(nearest, DistanceToPolyline(point, c.axis));
      }
      EXPECT_GT(nearest, c.radius * (1 - 2e-3)) << "a face runs inside the tube";
    }
    // A second run of the same input gives the same shell, and the run replays.
    SweepPtr again = Make(c);
    VekBody& second = Run(again);
    EXPECT_EQ(second.GetFaces().size(), swept.GetFaces().size());
    EXPECT_DOUBLE_EQ(Area(second), area);
    EXPECT_TRUE(RunsAndReplays(*Make(c)));
  }
};

/// The length of a polyline.
double LengthOf(const Points& points) {
  double length = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) length += points[i].DistanceTo(points[i + 1]);
  return length;
}

/// Points along the arc about `center` in the plane z = 0, from `from` radians to `to`.
Points ArcPoints(const VekMathPoint& center, double radius, double from, double to, int count = 400) {
  Points points;
  for (int k = 0; k <= count; ++k) {
    const double angle = from + (to - from) * k / count;
    points.push_back(center + VekMathVector(radius * std::cos(angle), radius * std::sin(angle), 0));
  }
  return points;
}

Points Joined(Points first, const Points& then) {
  first.insert(first.end(), then.begin() + 1, then.end());
  return first;
}

/// A right angle of 20 and 20 swept by a circle of radius 8, a smooth vertex `d` before the corner: the cut, which
/// takes 8 back, is carried across it whenever d < 8, except where it only grazes the section (8 - d of a hundredth
/// of the radius or less), where the corner is refused. Just beyond 8, the cut ends a rail within a tenth of the
/// resolution of the smooth vertex's section: that rail shrinks to a point.
TEST_F(CarriedCornerReview, ASmoothVertexAtAnyDistanceFromTheCorner) {
  for (const double d : {0.002, 0.01, 0.5, 3.0, 7.9, 7.999, 8.0, 8.00005, 8.0001, 8.001, 8.5, 12.0, 19.99}) {
    for (const bool detection : {false, true}) {
      for (const bool after : {false, true}) {
        const Points points = after ? Points{kOrigin, {20, 0, 0}, {20, d, 0}, {20, 20, 0}}
                                    : Points{kOrigin, {20 - d, 0, 0}, {20, 0, 0}, {20, 20, 0}};
        Check({.name = VekText(after ? "after " : "before ", d, detection ? " detection" : ""),
               .profile = Circle(kOrigin, kX, 8),
               .guide = Polyline(points),
               .area = kTau * 8 * 40,
               .volume = {},
               .axis = points,
               .radius = 8,
               .detection = detection,
               .grazes = d < 8 && 8 - d <= 0.01 * 8});
      }
    }
  }
}

TEST_F(CarriedCornerReview, SeveralSmoothVerticesInARowOnBothSidesAndOutOfPlane) {
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  const VekMathPoint apex(40, 0, 0);
  const VekMathVector back(-c, s, 0);
  struct Row {
    const char* name;
    Points points;
    double radius;
    bool grazes = false;  // A smooth vertex a hundredth of the radius short of the take-back.
  };
  const Row rows[] = {
      {"several on both sides",
       {kOrigin, {13, 0, 0}, {16, 0, 0}, {19, 0, 0}, {20, 0, 0}, {20, 1, 0}, {20, 4, 0}, {20, 7.99, 0}, {20, 20, 0}},
       8,
       true},
      // Each take-back is 5 tan 75.
      {"a 30 degree inner angle",
       {kOrigin, {25, 0, 0}, {30, 0, 0}, apex, apex + 5 * back, apex + 12 * back, apex + 40 * back},
       5},
      {"the stair, smooth vertices on both sides of both corners",
       {kOrigin, {18, 0, 0}, {20, 0, 0}, {20, 2, 0}, {20, 18, 0}, {20, 20, 0}, {20, 20, 2}, {20, 20, 20}},
       5},
      {"skew corners out of any axis plane",
       {kOrigin, {10, 5, 3}, {20, 10, 6}, {21, 16, 10}, {22, 22, 14}, {10, 30, 30}, {5, 33, 40}},
       8},
  };
  for (const auto& [name, points, radius, grazes] : rows) {
    for (const bool detection : {false, true}) {
      VekBody& guide = Polyline(points);
      Check({.name = VekText(name, detection ? ", detection" : ""),
             .profile = StartCircle(guide, radius),
             .guide = guide,
             .area = kTau * radius * LengthOf(points),
             .volume = {},
             .axis = points,
             .radius = radius,
             .detection = detection,
             .grazes = grazes});
    }
  }
}

TEST_F(CarriedCornerReview, ClosedGuidesWhoseCutCrossesTheClosure) {
  const Points rows[] = {
      {{17, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}, {17, 0, 0}},
      {{19.9, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}, {19.9, 0, 0}},
      {{20, 1, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}, {20, 0, 0}, {20, 1, 0}},
      {{20, 1, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}, {18, 0, 0}, {20, 0, 0}, {20, 1, 0}},
      {{17, 0, 0}, {20, 0, 0}, {20, 20, 0}, {20, 20, 20}, {0, 20, 20}, {0, 0, 20}, {0, 0, 0}, {17, 0, 0}},
  };
  int row = 0;
  for (const Points& points : rows) {
    for (const bool detection : {false, true}) {
      VekBody& guide = Polyline(points);
      Check({.name = VekText("row ", row, detection ? " detection" : ""),
             .profile = StartCircle(guide, 4),
             .guide = guide,
             .area = kTau * 4 * LengthOf(points),
             .volume = {},
             .axis = points,
             .radius = 4,
             .detection = detection,
             .imposed = {},
             .free_edges = 0});
    }
    ++row;
  }
}

TEST_F(CarriedCornerReview, ProfilesOfEveryKind) {
  const Points guide = {kOrigin, {17, 0, 0}, {19, 0, 0}, {20, 0, 0}, {20, 3, 0}, {20, 20, 0}};
  const VekMathVector a = 5 * (kY + kZ) / std::sqrt(2.0), b = 3 * (kZ - kY) / std::sqrt(2.0);
  // Straight tubes mitred: each generator's length changes with its offset in the plane of the turn, linearly, so
  // the area is the girth times the length of the line through the profile curve's centroid.
  // Ramanujan's second approximation of the perimeter, far closer than the figures need.
  const double h = 25.0 / 169;
  const double ellipse = std::numbers::pi * 13 * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h))) * 40;
  Check({"an ellipse across", Ellipse(VekMathPlane(kOrigin, kX), 4, 9), Polyline(guide), ellipse});
  Check({"a rectangle at an angle", CenteredRectangle(kOrigin, a, b), Polyline(guide), 32.0 * 40});
  Check({"a circle off the guide, inside",
         Circle({0, 3, 0}, kX, 4),
         Polyline(guide),
         kTau * 4 * 34,
         {},
         {{0, 3, 0}, {17, 3, 0}, {17, 20, 0}},
         4});
  Check({"a circle off the guide, outside",
         Circle({0, -3, 0}, kX, 4),
         Polyline(guide),
         kTau * 4 * 46,
         {},
         {{0, -3, 0}, {23, -3, 0}, {23, 20, 0}},
         4});
  Check({"a circle off the plane",
         Circle({0, 0, 5}, kX, 6),
         Polyline(guide),
         kTau * 6 * 40,
         {},
         {{0, 0, 5}, {20, 0, 5}, {20, 20, 5}},
         6});
  Check({"a segment across the plane",
         Line({0, 0, -8}, {0, 0, 8}),
         Polyline(guide),
         16.0 * 40,
         {},
         {},
         0,
         false,
         {},
         -2});
  Check({"a tilted segment",
         Line({0, -6, -6}, {0, 6, 6}),
         Polyline(guide),
         12 * std::sqrt(2.0) * 40,
         {},
         {},
         0,
         false,
         {},
         -2});
}

TEST_F(CarriedCornerReview, OpenArcProfilesAddUpToTheTube) {
  const Points guide = {kOrigin, {17, 0, 0}, {19, 0, 0}, {20, 0, 0}, {20, 3, 0}, {20, 20, 0}};
  double total = 0;
  for (const auto& [from, to] : {std::pair{0.0, std::numbers::pi}, std::pair{std::numbers::pi, kTau}}) {
    SCOPED_TRACE(from);
    SweepPtr sweep = Sweep(Arc(VekMathPlane(kOrigin, kX), 8, from, to), Polyline(guide));
    VekBody* half = nullptr;
    const VekRef<VekError> error = VekCatch([&] { half = &Run(sweep); });
    ASSERT_FALSE(error) << error->GetKey();
    EXPECT_THAT(*half, IsValidShell());
    total += Area(*half);
  }
  EXPECT_THAT(total, IsAbout(kTau * 8 * 40));
}

TEST_F(CarriedCornerReview, FaceProfilesGiveSolids) {
  const Points guide = {kOrigin, {17, 0, 0}, {19, 0, 0}, {20, 0, 0}, {20, 3, 0}, {20, 20, 0}};
  const VekMathVector a = 5 * (kY + kZ) / std::sqrt(2.0), b = 3 * (kZ - kY) / std::sqrt(2.0);
  Check(
      {"a disc", Face(Circle(kOrigin, kX, 5)), Polyline(guide), kTau * 5 * 40 + kTau * 25, 25 * std::numbers::pi * 40});
  Check({"a rectangle at an angle", Face(CenteredRectangle(kOrigin, a, b)), Polyline(guide), 32.0 * 40 + 2 * 60,
         60.0 * 40});
  VekBody& square = Polyline({{17, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}, {17, 0, 0}});
  Check(
      {"a disc round a closed guide", Face(StartCircle(square, 4)), square, kTau * 4 * 80, 16 * std::numbers::pi * 80});
}

TEST_F(CarriedCornerReview, ImposedCutsNearACornerWithASmoothVertex) {
  const Points guide = {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 20, 0}};
  for (const double at : {13.0, 16.0, 17.0, 17.5, 19.0, 20.0, 20.5, 22.0, 23.9, 24.0}) {
    for (const bool detection : {false, true}) {
      Check({.name = VekText("at ", at, detection ? " detection" : ""),
             .profile = Circle(kOrigin, kX, 4),
             .guide = Polyline(guide),
             .area = kTau * 4 * 40,
             .volume = {},
             .axis = guide,
             .radius = 4,
             .detection = detection,
             .imposed = at / 40});
    }
  }
}

TEST_F(CarriedCornerReview, ArcsAndSplinesMeetLinesWithASmoothVertexClose) {
  // A line into an arc that leaves at a right angle: centre (40, 0), radius 20, up to (40, 20).
  for (const double d : {0.5, 2.0, 4.9}) {
    const Points line = {kOrigin, {20 - d, 0, 0}, {20, 0, 0}};
    Check({VekText("a line into an arc, ", d),
           Circle(kOrigin, kX, 5),
           Chain({Polyline(line),
                  ArcThrough({20, 0, 0}, {40 - 20 / std::sqrt(2.0), 20 / std::sqrt(2.0), 0}, {40, 20, 0})}),
           {},
           {},
           Joined(line, ArcPoints({40, 0, 0}, 20, std::numbers::pi, std::numbers::pi / 2)),
           5});
  }
  // A quarter arc into a short line and a right angle: below about 1, the cut lies mostly on the torus.
  for (const double d : {0.05, 0.3, 1.0, 2.0, 7.0}) {
    Check({VekText("an arc into a line of ", d, " and a corner"),
           Circle({40, 0, 0}, kY, 8),
           Chain({Arc(kOrigin, 40, std::numbers::pi / 2), Polyline({{0, 40, 0}, {-d, 40, 0}, {-d, 60, 0}})}),
           {},
           {},
           Joined(ArcPoints(kOrigin, 40, 0, std::numbers::pi / 2), {{0, 40, 0}, {-d, 40, 0}, {-d, 60, 0}}),
           8});
  }
  // A quarter arc, a corner, and a smooth vertex just past it.
  for (const double d : {0.5, 3.0}) {
    const Points line = {{0, 40, 0}, {0, 40 + d, 0}, {0, 60, 0}};
    Check({VekText("an arc, a corner and a smooth vertex ", d, " on"),
           Circle({40, 0, 0}, kY, 8),
           Chain({Arc(kOrigin, 40, std::numbers::pi / 2), Polyline(line)}),
           {},
           {},
           Joined(ArcPoints(kOrigin, 40, 0, std::numbers::pi / 2), line),
           8});
  }
  // A spline that leaves a line at an angle, the line with a smooth vertex close before.
  Check({"a line into a spline", Circle(kOrigin, kX, 4),
         Chain({Polyline({kOrigin, {18, 0, 0}, {20, 0, 0}}),
                Spline({{20, 0, 0}, {24, 10, 0}, {20, 20, 0}, {24, 30, 0}})})});
  VekBody& spline_first =
      Chain({Spline({{0, 0, 0}, {10, 4, 0}, {20, 0, 0}}), Polyline({{20, 0, 0}, {20, 2, 0}, {20, 20, 0}})});
  Check({"a spline into a line", StartCircle(spline_first, 4), spline_first});
}

}  // namespace

namespace {

/// The cut is followed at 65 points of each profile stretch. A smooth vertex a hair short of the take-back lets the
/// cut cross its section over a short arc only; where that arc falls between two followed points, the crossing must
/// still be found (a face whose border runs past its section overlaps the next face). Here it grazes the section, so
/// the corner is refused rather than handed out crossed.
/// The same guide with the leaving leg in the plane sweeps to exactly this tube.
TEST_F(CarriedCornerReview, ACutThatCrossesASectionBetweenFollowedPoints) {
  const double alpha = 0.025;  // Puts the deepest point of the cut between two followed points.
  for (const double d : {79.98, 79.99, 79.995}) {
    const Points points = {kOrigin, {200 - d, 0, 0}, {200, 0, 0}, {200, 200 * std::cos(alpha), 200 * std::sin(alpha)}};
    CheckTube(VekText("d ", d), points, 80, kTau * 80 * 400, /*grazes=*/true);
  }
}

}  // namespace

namespace {

/// A carried cut that reaches into a side whose far end the next corner trims out of plane: the two cuts on that
/// side come within 7 - 5 sqrt 2 of each other where the side is 7.5 or 7.1 long, and cross where it is 7.
TEST_F(CarriedCornerReview, ACarriedCutAndTheNextCornersTrimOnOneSide) {
  for (const double side : {7.5, 7.1}) {
    const Points points = {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, side, 0}, {20, side, 20}};
    CheckTube(VekText("side ", side), points, 5, kTau * 5 * LengthOf(points));
  }
  SweepPtr sweep = Sweep(Circle(kOrigin, kX, 5), Polyline({kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 7, 0}, {20, 7, 20}}));
  const VekRef<VekError> error = VekCatch([&] { Run(sweep); });
  ASSERT_TRUE(error) << "the tubes cross on the short side";
  EXPECT_THAT(error->GetKey(),
              testing::AnyOf("TopOpInSweepC0Point_ERR_7053", "TopOpInSweepC0MeridianCurve_ERR_7054",
                             "TopOpInSweepEdgeCurveCreation_ERR_7055", "TopOpInSweepInvalidCenterCurve_ERR_7003"));
}

}  // namespace

namespace {

/// A chain of many short smooth stretches runs on until it covers the corner's take-back.
TEST_F(CarriedCornerReview, ManyShortSmoothStretchesBeforeACorner) {
  Points points = {kOrigin};
  for (double x = 12.5; x <= 17; x += 0.5) points.push_back({x, 0, 0});
  points.insert(points.end(), {{20, 0, 0}, {20, 20, 0}});
  CheckTube("ten stretches within the take-back", points, 8, kTau * 8 * 40);
}

/// The mitres of a Z are parallel, so each corner's cut runs past the other's section onto the short side's tube run
/// on, and never meets the other cut. Smooth vertices on the legs carry a cut into that side, or the other corner's cut
/// into it.
TEST_F(CarriedCornerReview, AZWithSmoothVerticesOnItsLegsIsMitred) {
  const double q = 1 / std::sqrt(2.0);
  const std::pair<const char*, Points> rows[] = {
      {"on every leg", {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 1.5, 0}, {20, 3, 0}, {23, 3, 0}, {40, 3, 0}}},
      {"on the first leg", {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 3, 0}, {40, 3, 0}}},
      {"on the short side", {kOrigin, {20, 0, 0}, {20, 1.5, 0}, {20, 3, 0}, {40, 3, 0}}},
      {"on the last leg", {kOrigin, {20, 0, 0}, {20, 3, 0}, {23, 3, 0}, {40, 3, 0}}},
      {"a longer short side", {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 1.5, 0}, {20, 4, 0}, {23, 4, 0}, {40, 4, 0}}},
      {"near one end of the short side",
       {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 0.5, 0}, {20, 3, 0}, {23, 3, 0}, {40, 3, 0}}},
      {"two on the short side",
       {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 1, 0}, {20, 2, 0}, {20, 3, 0}, {23, 3, 0}, {40, 3, 0}}},
      {"a second corner of 45 degrees",
       {kOrigin,
        {17, 0, 0},
        {20, 0, 0},
        {20, 1.5, 0},
        {20, 3, 0},
        {20 + 3 * q, 3 + 3 * q, 0},
        {20 + 17 * q, 3 + 17 * q, 0}}},
  };
  for (const auto& [name, points] : rows) {
    for (const bool detection : {false, true}) {
      Check({.name = VekText(name, detection ? ", detection" : ""),
             .profile = Circle(kOrigin, kX, 5),
             .guide = Polyline(points),
             .area = kTau * 5 * LengthOf(points),
             .volume = {},
             .axis = points,
             .radius = 5,
             .detection = detection});
    }
  }
}

/// Where the second corner turns back, or out of the plane, the two cuts that run past each other's section onto the
/// short side cross there: the tubes overlap, and the error names a corner.
TEST_F(CarriedCornerReview, CutsThatRunPastEachOtherAndCrossAreLocatedErrors) {
  const Points rows[] = {
      {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 1.5, 0}, {20, 3, 0}, {17, 3, 0}, {0, 3, 0}},
      {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 3, 0}, {0, 3, 0}},
      {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 1.5, 0}, {20, 3, 0}, {20, 3, 3}, {20, 3, 20}},
  };
  for (const Points& points : rows) {
    SCOPED_TRACE(points.size());
    VekBody& profile = Circle(kOrigin, kX, 5);
    VekBody& guide = Polyline(points);
    const std::size_t before = factory.GetObjectCount();
    {
      SweepPtr sweep = Sweep(profile, guide);
      const VekRef<VekError> error = VekCatch([&] { Run(sweep); });
      ASSERT_TRUE(error) << "the tubes cross on the short side";
      EXPECT_THAT(error->GetKey(),
                  testing::AnyOf("TopOpInSweepC0Point_ERR_7053", "TopOpInSweepC0MeridianCurve_ERR_7054",
                                 "TopOpInSweepEdgeCurveCreation_ERR_7055", "TopOpInSweepInvalidCenterCurve_ERR_7003"));
      ASSERT_FALSE(error->GetDiagnoses().empty());
      EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty());
    }
    EXPECT_EQ(factory.GetObjectCount(), before) << "the failed run left the factory changed";
  }
}

}  // namespace

namespace {

/// A square 10 x 10 along a right angle with a smooth vertex d before it: the inner face's cut lies 5 back, so the
/// inner face of the short stretch keeps a strip d - 5 wide, or the cut is carried across (d < 5). A diamond's vertex
/// reaches 5 sqrt 2 back.
TEST_F(CarriedCornerReview, AFlatProfileWhoseFaceTheCutJustMisses) {
  for (const double d : {4.0, 4.9, 4.999, 6.0}) {
    Check({.name = VekText("square, d ", d),
           .profile = CenteredRectangle(kOrigin, 5 * kY, 5 * kZ),
           .guide = Polyline({kOrigin, {20 - d, 0, 0}, {20, 0, 0}, {20, 20, 0}}),
           .area = 40.0 * 40});
  }
  const double q = 5 * std::sqrt(2.0);
  Check({.name = "diamond at its take-back",
         .profile = Polygon({{0, -q, 0}, {0, 0, -q}, {0, q, 0}, {0, 0, q}}),
         .guide = Polyline({kOrigin, {20 - q, 0, 0}, {20, 0, 0}, {20, 20, 0}}),
         .area = 40.0 * 40});
}

/// A strip only a little wider than the resolution that a mitre leaves is a sound face, not a fold.
TEST_F(CarriedCornerReview, AStripNarrowerThanTheCoarseLengthIsNoFold) {
  for (const double d : {5.002, 5.01, 5.1}) {
    Check({.name = VekText("square, d ", d),
           .profile = CenteredRectangle(kOrigin, 5 * kY, 5 * kZ),
           .guide = Polyline({kOrigin, {20 - d, 0, 0}, {20, 0, 0}, {20, 20, 0}}),
           .area = 40.0 * 40});
  }
}

}  // namespace

namespace {

/// Two corners whose cuts both reach across smooth vertices of the side between them, in a U and out of plane; where
/// the side is shorter than the inner take-backs together, the tubes cross and the error names a corner.
TEST_F(CarriedCornerReview, TwoCornersShareASideWithSmoothVertices) {
  struct Row {
    const char* name;
    Points points;
    double radius;
  };
  const Row rows[] = {
      {"out of plane", {kOrigin, {20, 0, 0}, {20, 5, 0}, {20, 12, 0}, {20, 12, 20}}, 8},
      {"a U", {kOrigin, {20, 0, 0}, {20, 5, 0}, {20, 12, 0}, {0, 12, 0}}, 5},
      {"a U with smooth vertices on every leg",
       {kOrigin, {17, 0, 0}, {20, 0, 0}, {20, 3, 0}, {20, 9, 0}, {20, 12, 0}, {17, 12, 0}, {0, 12, 0}},
       5},
  };
  for (const auto& [name, points, radius] : rows) {
    for (const bool detection : {false, true}) {
      Check({.name = VekText(name, detection ? ", detection" : ""),
             .profile = Circle(kOrigin, kX, radius),
             .guide = Polyline(points),
             .area = kTau * radius * LengthOf(points),
             .volume = {},
             .axis = points,
             .radius = radius,
             .detection = detection});
    }
  }
  Check({.name = "a U too narrow for the tube",
         .profile = Circle(kOrigin, kX, 8),
         .guide = Polyline({kOrigin, {20, 0, 0}, {20, 5, 0}, {20, 12, 0}, {0, 12, 0}})},
        true);
}

}  // namespace

namespace {

/// A circle of radius 2 three off the guide, inside the turn: its cut lies between 15 and 19 along, and reaches 19 at
/// the circle's vertex. Where the smooth vertex lies a little inside that, the cut leaves a thin lens on the stretch
/// next to the corner; one no wider than the resolution is no face, and the cut runs on over it.
TEST_F(CarriedCornerReview, AnOffCentreCircleWhoseCutJustPassesASmoothVertex) {
  for (const double x : {18.9, 18.99, 18.999, 18.9995, 19.0}) {
    const Points points = {kOrigin, {x, 0, 0}, {20, 0, 0}, {20, 20, 0}};
    Check({.name = VekText("smooth vertex at ", x),
           .profile = Circle({0, 3, 0}, kX, 2),
           .guide = Polyline(points),
           .area = kTau * 2 * 34,
           .volume = {},
           .axis = {{0, 3, 0}, {17, 3, 0}, {17, 20, 0}},
           .radius = 2});
  }
}

/// An imposed cut close to a corner of a square leaves a narrow strip, which is a sound face and no fold.
TEST_F(CarriedCornerReview, AnImposedCutNearACornerOfASquareOnlyDividesTheTube) {
  for (const double at : {14.95, 14.9}) {
    Check({.name = VekText("imposed at ", at),
           .profile = CenteredRectangle(kOrigin, 5 * kY, 5 * kZ),
           .guide = Polyline({kOrigin, {20, 0, 0}, {20, 20, 0}}),
           .area = 40.0 * 40,
           .volume = {},
           .axis = {},
           .radius = 0,
           .detection = false,
           .imposed = at / 40});
  }
}

}  // namespace

namespace {

/// Open profiles round a closed guide whose closure is a smooth vertex next to a corner: the halves of a circle add
/// up to its tube, a segment across the plane gives its band.
TEST_F(CarriedCornerReview, OpenProfilesRoundAClosure) {
  VekBody& square = Polyline({{17, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}, {0, 0, 0}, {17, 0, 0}});
  double total = 0;
  for (const auto& [from, to] : {std::pair{0.0, std::numbers::pi}, std::pair{std::numbers::pi, kTau}}) {
    SCOPED_TRACE(from);
    SweepPtr sweep = Sweep(Arc(VekMathPlane({17, 0, 0}, kX), 4, from, to), square);
    VekBody* half = nullptr;
    const VekRef<VekError> error = VekCatch([&] { half = &Run(sweep); });
    ASSERT_FALSE(error) << error->GetKey();
    EXPECT_THAT(*half, IsValidShell());
    total += Area(*half);
  }
  EXPECT_THAT(total, IsAbout(kTau * 4 * 80));
  Check({.name = "a segment across the plane",
         .profile = Line({17, 0, -4}, {17, 0, 4}),
         .guide = square,
         .area = 8.0 * 80,
         .volume = {},
         .axis = {},
         .radius = 0,
         .detection = false,
         .imposed = {},
         .free_edges = -2});
}

}  // namespace

namespace {

/// Two smooth vertices 0.02 apart inside the take-back: between two followed points the cut passes both sections,
/// and the step is halved until each part passes one.
TEST_F(CarriedCornerReview, AVeryShortSmoothStretchInsideTheTakeBack) {
  for (const double gap : {0.02, 0.1}) {
    const Points points = {kOrigin, {17 - gap, 0, 0}, {17, 0, 0}, {20, 0, 0}, {20, 20, 0}};
    CheckTube(VekText("gap ", gap), points, 8, kTau * 8 * 40);
  }
}

}  // namespace

namespace {

/// Found by a seeded random run out of plane: one corner of 38 degrees, r 1.1655, a smooth vertex 0.195 before it,
/// sides long enough for the tube: a valid tube of the exact area.
TEST_F(CarriedCornerReview, ASmallTubeRoundASkewCornerWithASmoothVertexClose) {
  const Points points = {kOrigin,
                         {3.1525, 0, 0},
                         {3.3475, 0, 0},
                         {4.2159, -0.2572, 0.6255},
                         {5.7362, -0.7076, 1.7205},
                         {6.5845, -0.9589, 2.3315}};
  CheckTube("random case", points, 1.1655, kTau * 1.1655 * LengthOf(points));
}

}  // namespace

namespace {

/// A line into an arc that rises out of the plane of the corner: the paths of a point of the section on the two sides
/// are skew, and the leaving section meets each point of the arriving one a little further along. A smooth vertex
/// within the take-back of 2, on the line or on the arc, carries that cut across; the shell is the one without it.
TEST_F(CarriedCornerReview, ACarriedCutAcrossSkewSections) {
  const double s = 5 * std::sqrt(2.0);
  const auto on_arc = [](double angle) {
    return VekMathPoint(10 + 10 * std::sin(angle), 0, 10 - 10 * std::cos(angle));
  };
  Points axis = {{10, -20, 0}};
  for (int k = 0; k <= 400; ++k) axis.push_back(on_arc(std::numbers::pi / 2 * k / 400));
  const double plain = Area(
      Run(Sweep(Circle({10, -20, 0}, kY, 2),
                Chain({Line({10, -20, 0}, {10, 0, 0}), ArcThrough({10, 0, 0}, {10 + s, 0, 10 - s}, {20, 0, 10})}))));
  const double length = 20 + 5 * std::numbers::pi;
  EXPECT_NEAR(plain, 4 * std::numbers::pi * length, 0.005 * 4 * std::numbers::pi * length);
  std::vector<std::pair<std::string, VekBody*>> guides;
  for (const double d : {0.3, 1.0, 1.9}) {
    guides.emplace_back(VekText("on the line, ", d, " before"),
                        &Chain({Polyline({{10, -20, 0}, {10, -d, 0}, {10, 0, 0}}),
                                ArcThrough({10, 0, 0}, {10 + s, 0, 10 - s}, {20, 0, 10})}));
  }
  for (const double a : {0.1, 0.2}) {
    guides.emplace_back(VekText("on the arc, ", a, " rad on"),
                        &Chain({Line({10, -20, 0}, {10, 0, 0}), ArcThrough({10, 0, 0}, on_arc(a / 2), on_arc(a)),
                                ArcThrough(on_arc(a), on_arc((a + std::numbers::pi / 2) / 2), {20, 0, 10})}));
  }
  for (const auto& [name, guide] : guides) {
    Check({.name = name,
           .profile = Circle({10, -20, 0}, kY, 2),
           .guide = *guide,
           .area = plain,
           .volume = {},
           .axis = axis,
           .radius = 2});
  }
}

}  // namespace

namespace {

/// Found by a seeded random run: both sides' cuts pass a smooth vertex between the same two followed points, each at
/// its own point, so a point between on one side's next patch and the other's last is followed first.
TEST_F(CarriedCornerReview, BothSidesPassASectionWithinOneStep) {
  const std::pair<double, Points> rows[] = {
      {4.5,
       {kOrigin,
        {15.4587, 0, 0},
        {16.949, 0, 0},
        {17.2027, -4.0991, 0},
        {17.3467, -6.4274, 0},
        {17.8656, -14.8122, 0},
        {17.9258, -15.7862, 0},
        {18.5793, -15.3128, 0},
        {23.8555, -11.4904, 0},
        {33.4382, -4.5481, 0}}},
      {3.9257,
       {kOrigin,
        {1.123, 0, 0},
        {2.6668, 0, 0},
        {13.1757, 0, 0},
        {15.0326, 0, 0},
        {14.1865, 1.5277, 0},
        {11.9402, 5.5831, 0},
        {12.0787, 6.9869, 0},
        {12.4544, 10.7932, 0}}},
  };
  for (const auto& [radius, points] : rows)
    CheckTube(VekText("r ", radius), points, radius, kTau * radius * LengthOf(points));
}

}  // namespace

namespace {

/// A circle of 8 round a right corner, a smooth vertex 8 - e before it: the cut dips e past that vertex's section and
/// crosses it at a slope of about sqrt(2 e / 8). Down to about 4 degrees it is carried into a valid tube; below, the
/// corner is refused with a located corner error, and the factory is left as it was.
TEST_F(CarriedCornerReview, ACutIsCarriedAcrossASectionUnlessItGrazesIt) {
  for (const double e : {0.5, 0.2, 0.05, 0.01, 0.001}) {
    const bool grazes = std::sqrt(2 * e / 8) < 0.07;
    const Points points = {kOrigin, {12 + e, 0, 0}, {20, 0, 0}, {20, 20, 0}};
    SCOPED_TRACE(VekText("e ", e));
    VekBody& profile = Circle(kOrigin, kX, 8);
    VekBody& guide = Polyline(points);
    const std::size_t before = factory.GetObjectCount();
    SweepPtr sweep = Sweep(profile, guide);
    VekBody* result = nullptr;
    VekRef<VekError> error = VekCatch([&] {
      sweep->Run();
      result = sweep->GetResult();
    });
    if (grazes) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->GetKey(), "TopOpInSweepC0Point_ERR_7053");
      ASSERT_FALSE(error->GetDiagnoses().empty());
      EXPECT_FALSE(error->GetDiagnoses().front()->GetLocation().empty());
      error = nullptr;
      sweep.reset();
      EXPECT_EQ(factory.GetObjectCount(), before);
      continue;
    }
    ASSERT_FALSE(error) << error->GetKey() << ": " << error->GetMessage();
    ASSERT_NE(result, nullptr);
    EXPECT_THAT(*result, IsValidShell());
    EXPECT_THAT(Area(*result), IsAbout(kTau * 8 * 40));
    EXPECT_EQ(CountFreeEdges(*result), 2 * std::ssize(profile.GetEdges()));
  }
}

}  // namespace
