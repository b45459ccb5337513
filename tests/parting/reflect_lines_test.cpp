#include <vek/geometry/curves.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"

namespace {

constexpr double kPi = std::numbers::pi;

class ReflectLines : public KernelTest {
 protected:
  static double Length(const VekBody& body) {
    double length = 0;
    for (const VekEdge* edge : body.GetEdges()) length += edge->GetLength();
    return length;
  }
  /// The half of a cylinder of radius 5 and height 10 about z on the side of +y, as an open shell.
  VekBody& HalfCylinder() {
    return Extrude(Wire(*factory.CreateCircle(VekMathPlane(kOrigin, kZ), 5, 0, kPi)), {0, 0, 10});
  }
};

TEST_F(ReflectLines, EndsAreSharedAndEdgesOrientedByFacingOnRequest) {
  // From an eye 26 from its centre along y, a sphere's outline is a circle of radius 120 / 13, in two edges.
  const VekMathPoint centre(1, 2, 3);
  const VekBody& sphere = Sphere(centre, 10);
  for (const VekMathPoint& eye : {VekMathPoint(1, 28, 3), VekMathPoint(1, -24, 3)}) {
    for (const bool share : {false, true}) {
      const bool orient = true;
      SCOPED_TRACE(testing::Message() << "eye y " << eye.y << ", share " << share);
      VekTopReflectLineCx engine(factory, sphere, VekReflectView::From(eye));
      if (share) engine.ShareEndVertices();
      if (orient) engine.OrientByFacing();
      const VekBody& lines = *engine.Run();
      EXPECT_NEAR(Length(lines), 2 * kPi * 120 / 13, 1e-6 * 58);
      EXPECT_EQ(lines.GetVertices().size(), 2 * lines.GetEdges().size() / (share ? 2 : 1));
      // The cap toward the eye lies left of each edge, seen from outside the sphere.
      for (const VekEdge* edge : lines.GetEdges()) {
        const VekMathPoint middle = edge->GetMidPoint();
        const VekMathVector tangent =
            edge->GetPoint(edge->GetLimits().At(0.51)) - edge->GetPoint(edge->GetLimits().At(0.49));
        const VekMathVector left = (middle - centre).Cross(tangent);
        EXPECT_GT(left.Dot(eye - centre), 0);
      }
    }
  }
  // Seen along z the lower half faces the observer, who stands below, and the other way round.
  for (const double z : {1.0, -1.0}) {
    VekTopReflectLineCx along(factory, sphere, VekReflectView::Along({0, 0, z}));
    along.OrientByFacing();
    for (const VekEdge* edge : along.Run()->GetEdges()) {
      const VekMathVector tangent =
          edge->GetPoint(edge->GetLimits().At(0.51)) - edge->GetPoint(edge->GetLimits().At(0.49));
      EXPECT_LT((edge->GetMidPoint() - centre).Cross(tangent).z * z, 0) << z;
    }
  }
}

TEST_F(ReflectLines, CurvesAlongTheEdgesOfTheirFaceCanBeLeftOut) {
  // Seen along y, the half cylinder's outline is its two straight edges.
  const VekBody& shell = HalfCylinder();
  VekTopReflectLineCx all(factory, shell, VekReflectView::Along({0, 1, 0}));
  EXPECT_NEAR(Length(*all.Run()), 20, 1e-6 * 20);
  VekTopReflectLineCx inner(factory, shell, VekReflectView::Along({0, 1, 0}));
  inner.SkipCurvesOnEdges();
  EXPECT_THAT([&] { inner.Run(); }, ThrowsKey("TopOpIntDraftInitialization"));
  // Seen along x, the ruling at the top of the arch stays.
  VekTopReflectLineCx across(factory, shell, VekReflectView::Along({1, 0, 0}));
  across.SkipCurvesOnEdges();
  const VekBody& ruling = *across.Run();
  EXPECT_NEAR(Length(ruling), 10, 1e-6 * 10);
  for (const VekVertex* vertex : ruling.GetVertices()) EXPECT_NEAR(vertex->GetPosition().y, 5, 1e-6);
}

TEST_F(ReflectLines, CurvesWithinTheResolutionOfTheEdgesOfTheirFaceAreLeftOutAsAlongThem) {
  // A cylinder about z of radius 5 from angle -a to pi + a, seen along y: its outline is the rulings at 0 and pi, which
  // lie 10 sin(a / 2), about the offset 5 sin a, beside its edges. Within the resolution (0.001) of them they are them.
  struct Case {
    double offset;
    bool left_out;
  };
  for (const Case& c : {Case{3e-4, true}, Case{9e-4, true}, Case{3e-3, false}, Case{0.5, false}}) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset);
    const double a = std::asin(c.offset / 5);
    const VekBody& arch = Extrude(Wire(*factory.CreateCircle(VekMathPlane(kOrigin, kZ), 5, -a, kPi + a)), {0, 0, 10});
    VekTopReflectLineCx all(factory, arch, VekReflectView::Along({0, 1, 0}));
    EXPECT_NEAR(Length(*all.Run()), 20, 1e-6 * 20);
    VekTopReflectLineCx inner(factory, arch, VekReflectView::Along({0, 1, 0}));
    inner.SkipCurvesOnEdges();
    if (c.left_out) {
      EXPECT_THAT([&] { inner.Run(); }, ThrowsKey("TopOpIntDraftInitialization"));
      continue;
    }
    const VekBody& rulings = *inner.Run();
    EXPECT_NEAR(Length(rulings), 20, 1e-6 * 20);
    for (const VekVertex* vertex : rulings.GetVertices()) EXPECT_NEAR(vertex->GetPosition().y, 0, 1e-9);
  }
}

TEST_F(ReflectLines, EachEdgeTellsTheFaceItWasFoundOn) {
  // A torus along a slant is traced, a cylinder gives rulings and a sphere's circle is cut in two edges.
  const VekBody& torus = Torus(kOrigin, {0, 0.3, 1}, 30, 10);
  const VekBody& cylinder = Cylinder({1, 2, 3}, {0, 4, 10}, 3);
  const VekBody& sphere = Sphere(kOrigin, 10);
  for (const VekBody* body : {&torus, &cylinder, &sphere}) {
    for (const bool some : {false, true}) {
      VekTopReflectLineCx engine(factory, *body, VekReflectView::Along({1, 2, 3}));
      std::vector<const VekFace*> faces;
      for (const VekFace* face : body->GetFaces()) faces.push_back(face);
      if (some) faces.erase(faces.begin());
      engine.SetFaces(faces);
      engine.OrientByFacing();
      const VekBody& lines = *engine.Run();
      const std::vector<const VekFace*>& found_on = engine.GetSourceFaces();
      ASSERT_EQ(found_on.size(), lines.GetEdges().size());
      for (size_t i = 0; i < found_on.size(); ++i) {
        ASSERT_NE(found_on[i], nullptr);
        EXPECT_NE(std::find(faces.begin(), faces.end(), found_on[i]), faces.end());
        VekFace& face = *const_cast<VekFace*>(found_on[i]);
        for (const double fraction : {0.2, 0.5, 0.8}) {
          const VekEdge& edge = *lines.GetEdges()[i];
          EXPECT_LT(Distance(edge.GetPoint(edge.GetLimits().At(fraction)), *VekBody::Create(face)), 1e-6);
        }
      }
    }
  }
}

TEST_F(ReflectLines, FacesGrazedEverywhereAreSolutionsThroughTheirEdges) {
  // Along z the walls of a box are grazed all over, and nothing else is.
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  VekTopReflectLineCx curves(factory, box, VekReflectView::Along({0, 0, 1}));
  EXPECT_THAT([&] { curves.Run(); }, ThrowsKey("TopOpIntDraftInitialization"));
  VekTopReflectLineCx surfaces(factory, box, VekReflectView::Along({0, 0, 1}));
  surfaces.EnableSurfaceSolutions();
  surfaces.SkipCurvesOnEdges();  // the edges of a solution face are no curves of it
  surfaces.ShareEndVertices();
  const VekBody& edges = *surfaces.Run();
  EXPECT_EQ(edges.GetEdges().size(), 12u);
  EXPECT_EQ(edges.GetVertices().size(), 8u);
  EXPECT_NEAR(Length(edges), 4 * (10 + 20 + 30), 1e-9);
  // They bound two faces each, and so were found on none.
  EXPECT_EQ(surfaces.GetSourceFaces(), std::vector<const VekFace*>(12, nullptr));
  // A plane through the eye is grazed too; one that is not gives nothing.
  VekTopReflectLineCx from_eye(factory, box, VekReflectView::From({5, 10, 100}));
  from_eye.EnableSurfaceSolutions();
  EXPECT_THAT([&] { from_eye.Run(); }, ThrowsKey("TopOpIntDraftInitialization"));
  VekTopReflectLineCx on_wall(factory, box, VekReflectView::From({0, 10, 100}));
  on_wall.EnableSurfaceSolutions();
  EXPECT_NEAR(Length(*on_wall.Run()), 2 * (20 + 30), 1e-9);
}

// A spline face that keeps within a hundredth of the resolution of a plane along the view (a plane written as a
// spline, seen edge-on) is grazed: its image lies on that of its border, and the zero set of n.w on it is noise. The
// same face with bumps that the view sees has its three reflect lines, across it where the slope along x vanishes.
TEST_F(ReflectLines, ASplineFaceSeenEdgeOnWithinTheResolutionIsGrazed) {
  for (const double height : {1e-5, 1.0}) {
    SCOPED_TRACE(height);
    const VekBody& sheet = HeightField(10, [&](double x, double) { return height * std::sin(x); });
    VekTopReflectLineCx curves(factory, sheet, VekReflectView::Along({1, 0, 0}));
    if (height < 1e-3) {
      EXPECT_THAT([&] { curves.Run(); }, ThrowsKey("TopOpIntDraftInitialization"));
      VekTopReflectLineCx surfaces(factory, sheet, VekReflectView::Along({1, 0, 0}));
      surfaces.EnableSurfaceSolutions();
      EXPECT_NEAR(Length(*surfaces.Run()), 40, 1e-6);
      continue;
    }
    const VekBody& lines = *curves.Run();
    EXPECT_NEAR(Length(lines), 30, 1e-6);
    for (const VekEdge* edge : lines.GetEdges()) {
      const double x = edge->GetMidPoint().x;
      EXPECT_LT(std::abs(std::remainder(x - kPi / 2, kPi)), 0.2);  // pi / 2, 3 pi / 2, 5 pi / 2
    }
  }
}

TEST_F(ReflectLines, AVelocityFieldReplacesTheView) {
  // A sphere moving along z, whatever the view it was made with, turns at its equator; spinning about its own axis
  // it slides along itself everywhere and has no line.
  const VekBody& sphere = Sphere({0, 0, 4}, 10);
  VekTopReflectLineCx moving(factory, sphere, VekReflectView::Along({1, 0, 0}));
  moving.SetVelocityField({0, 0, 2}, {});
  const VekBody& equator = *moving.Run();
  EXPECT_NEAR(Length(equator), 2 * kPi * 10, 1e-6 * 62.83185);
  for (const VekEdge* edge : equator.GetEdges()) {
    EXPECT_NEAR(edge->GetMidPoint().z, 4, 1e-9);
    // A motion that does not turn is a fixed view: its curves on quadrics are exact.
    EXPECT_TRUE(edge->GetCurve()->GetLeafCurve().AsCircle());
  }
  // Turning about an axis beside it, it turns at the great circle across the velocity of its centre, here z = 0.
  VekTopReflectLineCx orbiting(factory, Sphere({0, 5, 0}, 2), VekReflectView::Along({1, 0, 0}));
  orbiting.SetVelocityField({}, {1, 0, 0});
  const VekBody& meridian = *orbiting.Run();
  EXPECT_NEAR(Length(meridian), 4 * kPi, 1e-6 * 4 * kPi);
  for (const VekEdge* edge : meridian.GetEdges()) {
    EXPECT_NEAR(edge->GetMidPoint().z, 0, 1e-9);
    EXPECT_TRUE(edge->GetCurve()->GetLeafCurve().AsCircle());
  }
  VekTopReflectLineCx spinning(factory, sphere, VekReflectView::Along({1, 0, 0}));
  spinning.SetVelocityField({}, {0, 0, 1});
  EXPECT_THAT([&] { spinning.Run(); }, ThrowsKey("TopOpIntDraftInitialization"));
}

TEST_F(ReflectLines, AMotionThatTurnsCutsEachWallAlongOneLine) {
  // Moving along x at 1 while turning about z at 1, P moves at (1 - y, x, 0): the walls x = +-5 turn at y = 1, the
  // walls y = +-5 at x = 0; top and bottom slide in their own planes.
  const VekBody& box = Box({-5, -5, 0}, {5, 5, 4});
  VekTopReflectLineCx turning(factory, box, VekReflectView::Along({1, 0, 0}));
  turning.SetVelocityField({1, 0, 0}, {0, 0, 1});
  const VekBody& lines = *turning.Run();
  EXPECT_EQ(lines.GetEdges().size(), 4u);
  EXPECT_NEAR(Length(lines), 16, 1e-6 * 16);
  for (const VekEdge* edge : lines.GetEdges()) {
    const VekMathPoint middle = edge->GetMidPoint();
    EXPECT_NEAR(middle.z, 2, 1e-9);
    EXPECT_NEAR(std::abs(middle.x) == 5 ? middle.y : middle.x, std::abs(middle.x) == 5 ? 1 : 0, 1e-9);
  }
  // Turning about x, the walls x = +-5 slide in their own planes all over and give no line.
  VekTopReflectLineCx rolling(factory, box, VekReflectView::Along({1, 0, 0}));
  rolling.SetVelocityField({0, 0, 0}, {1, 0, 0});
  const VekBody& rolled = *rolling.Run();
  for (const VekEdge* edge : rolled.GetEdges()) EXPECT_LT(std::abs(edge->GetMidPoint().x), 5 - 1e-9);
}

// A cylinder (slope 0) or a cone about z through the origin, of radius r0 - slope z for z in [0, height].
struct RuledFixture {
  const char* name;
  double r0, slope, height;
  VekMathVector linear, angular;
  double length;  // of the lines on the side face; 0 where only the checks below apply
};

TEST_F(ReflectLines, TurningCylindersAndConesHaveExactLines) {
  const double cone_cos = 1 / std::sqrt(1 + 0.16);
  const RuledFixture fixtures[] = {
      // P moves at (2, -z, y): n.v = 2 cos u - z sin u, z = 2 cot u on two branches between asymptotes.
      {"cylinder beside its line", 5, 0, 20, {2, 0, 0}, {1, 0, 0}, 0},
      {"cylinder, slanted motion", 5, 0, 20, {1, 2, 0.5}, {0.3, -0.2, 1}, 0},
      // Rolling about the line z = 5 along y: the rulings in x = 0 and the parallel z = 5.
      {"cylinder rolling", 5, 0, 20, {-5, 0, 0}, {0, 1, 0}, 2 * 20 + 2 * kPi * 5},
      // Spinning about its axis while sliding along x: the rulings at x = 0.
      {"cylinder spinning", 5, 0, 20, {1, 0, 0}, {0, 0, 1}, 2 * 20},
      // Nearly so: z = 1e6 cot u, two curves within 2e-5 of those rulings.
      {"cylinder spinning on a slightly tilted axis", 5, 0, 20, {1, 0, 0}, {1e-6, 0, 1}, 0},
      {"cone, slanted motion", 6, 0.4, 10, {1, 0, 0.5}, {0, 1, 0.2}, 0},
      {"cone up to its apex", 6, 0.4, 15, {1, 0, 0.5}, {0, 1, 0.2}, 0},
      // Turning about the line through (3, 0, 30) along (0.2, 1, 0.1).
      {"cone about a far axis", 6, 0.4, 10, {-30, 5.7, 3}, {0.2, 1, 0.1}, 0},
      // The ruling in x = 0 on the side of +y turns as a whole: its normal (0, 1, 0.4) meets P moving at L + (z, 0, 0).
      {"cone, one ruling turning", 6, 0.4, 10, {0.5, -0.4, 1}, {0, 1, 0}, 0},
      // Rolling about y: cos u (r sin a - z cos a) = 0, the rulings in x = 0 and the parallel at z = 2.4 / 1.16.
      {"cone rolling", 6, 0.4, 10, {0, 0, 0}, {0, 1, 0}, 2 * 10 / cone_cos + 2 * kPi * (6 - 0.4 * 2.4 / 1.16)},
  };
  for (const RuledFixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    const double top = fixture.r0 - fixture.slope * fixture.height;
    const VekBody& body = fixture.slope == 0 ? Cylinder(kOrigin, {0, 0, fixture.height}, fixture.r0)
                                             : Cone(kOrigin, {0, 0, fixture.height}, fixture.r0, top);
    std::vector<const VekFace*> side;
    for (const VekFace* face : body.GetFaces()) {
      if (!dynamic_cast<const VekPlane*>(face->GetSurface())) side.push_back(face);
    }
    ASSERT_FALSE(side.empty());
    VekTopReflectLineCx engine(factory, body, VekReflectView::Along({1, 0, 0}));
    engine.SetVelocityField(fixture.linear, fixture.angular);
    engine.SetFaces(side);
    const VekBody& lines = *engine.Run();
    const auto radius = [&](double z) { return fixture.r0 - fixture.slope * z; };
    // n.(L + W x P) at a point of the side, with the unit normal there.
    const auto value = [&](const VekMathPoint& p) {
      const double u = std::atan2(p.y, p.x);
      VekMathVector normal(std::cos(u), std::sin(u), fixture.slope);
      normal = normal * (1 / normal.Norm());
      const VekMathVector velocity = fixture.linear + fixture.angular.Cross(p - kOrigin);
      return normal.Dot(velocity);
    };
    const double scale = fixture.linear.Norm() + fixture.angular.Norm() * (fixture.r0 + fixture.height);
    for (const VekEdge* edge : lines.GetEdges()) {
      const VekCurve& curve = edge->GetCurve()->GetLeafCurve();
      const auto* spline = dynamic_cast<const VekNurbsCurve*>(&curve);
      // A rational spline, or a plain one where its weights agree to rounding.
      EXPECT_TRUE(curve.AsLine() || curve.AsCircle() || spline);
      for (int k = 0; k <= 100; ++k) {
        const VekMathPoint p = edge->GetPoint(edge->GetLimits().At(k / 100.0));
        ASSERT_NEAR(std::hypot(p.x, p.y), std::abs(radius(p.z)), 1e-9 * fixture.r0);
        if (std::abs(radius(p.z)) > 1e-6 * fixture.r0) {  // no normal at the apex
          ASSERT_LE(std::abs(value(p)), 1e-9 * scale) << k;
        }
      }
    }
    // Every root of n.v along the parallels of the side lies on a line.
    int roots = 0;
    double worst = 0;
    for (int j = 1; j < 40; ++j) {
      const double z = fixture.height * j / 40;
      const auto at = [&](double u) { return VekMathPoint(radius(z) * std::cos(u), radius(z) * std::sin(u), z); };
      constexpr int kSteps = 720;
      for (int i = 0; i < kSteps; ++i) {
        double a = 2 * kPi * i / kSteps, b = 2 * kPi * (i + 1) / kSteps;
        double fa = value(at(a));
        if ((fa > 0) == (value(at(b)) > 0)) continue;
        for (int k = 0; k < 60; ++k) {
          const double m = (a + b) / 2, fm = value(at(m));
          if ((fm > 0) == (fa > 0)) {
            a = m;
            fa = fm;
          } else {
            b = m;
          }
        }
        ++roots;
        worst = std::max(worst, Distance(at((a + b) / 2), lines));
      }
    }
    EXPECT_GT(roots, 0);
    EXPECT_LT(worst, 1e-6 * fixture.r0);
    if (fixture.length > 0) {
      EXPECT_NEAR(Length(lines), fixture.length, 1e-6 * fixture.length);
    }
  }
  // The length of z = 2 cot u over |z| <= 20 on both branches, by Simpson's rule: the integrand is smooth there.
  const VekBody& cylinder = Cylinder({0, 0, -20}, {0, 0, 40}, 5);
  std::vector<const VekFace*> side;
  for (const VekFace* face : cylinder.GetFaces()) {
    if (!dynamic_cast<const VekPlane*>(face->GetSurface())) side.push_back(face);
  }
  VekTopReflectLineCx engine(factory, cylinder, VekReflectView::Along({1, 0, 0}));
  engine.SetVelocityField({2, 0, 0}, {1, 0, 0});
  engine.SetFaces(side);
  const double low = std::atan(0.1), high = kPi - low;
  constexpr int kIntervals = 20000;
  double integral = 0;
  for (int k = 0; k <= kIntervals; ++k) {
    const double u = low + (high - low) * k / kIntervals, sine = std::sin(u);
    const double weight = k == 0 || k == kIntervals ? 1 : k % 2 ? 4 : 2;
    integral += weight * std::sqrt(25 + 4 / std::pow(sine, 4));
  }
  integral *= (high - low) / kIntervals / 3;
  EXPECT_NEAR(Length(*engine.Run()), 2 * integral, 1e-7 * integral);
}

}  // namespace

namespace {

// The characteristic curve of a surface through seed points, under a rigid velocity field. Each piece is checked
// against the closed form of the curve (points on it, the whole length of the part through the seed) and its
// orientation against the field: the side that the motion leaves behind lies left of an orientation-1 piece.
class SweepCharacteristicCurve : public KernelTest {
 protected:
  struct Traced {
    double length = 0;
    double worst = 0;  // the largest value of `off` along the pieces
  };
  // Samples every piece; `off` measures how far a point is from the expected curve.
  template <typename Off>
  Traced Check(const std::vector<VekSweepCharacteristicPiece>& pieces, const VekMathVector& linear,
               const VekMathVector& angular, Off off) {
    Traced traced;
    for (const VekSweepCharacteristicPiece& piece : pieces) {
      EXPECT_TRUE(piece.orientation == 1 || piece.orientation == -1);
      const VekCrvLimits limits = piece.curve->GetLimits();
      constexpr int kSamples = 400;
      VekMathPoint previous = piece.curve->EvalPoint(limits.low);
      for (int k = 0; k <= kSamples; ++k) {
        const double t = limits.At(static_cast<double>(k) / kSamples);
        const VekCrvEvalResult at = piece.curve->Eval(t, 1);
        traced.worst = std::max(traced.worst, off(at.point));
        traced.length += (at.point - previous).Norm();
        previous = at.point;
        if (k == 0 || k == kSamples) continue;
        const VekMathVector normal = piece.curve->GetSurface().EvalNormal(piece.curve->EvalUV(t));
        const VekMathVector velocity = linear + angular.Cross(at.point - kOrigin);
        const double left = normal.Cross(at.d1).Dot(velocity);
        if (std::abs(left) > 1e-6) {
          EXPECT_LT(left * piece.orientation, 0) << "at t = " << t;
        }
      }
    }
    return traced;
  }
};

TEST_F(SweepCharacteristicCurve, ACylinderMovedAcrossItsAxisGivesTheRulingThroughTheSeed) {
  // A cylinder of radius 5 about z moved along x: n.x = 0 on the rulings at y = 5 and y = -5.
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin, kX, kY, kZ), 5, {0, 10});
  const VekMathVector linear(1, 0, 0), angular(0, 0, 0);
  for (const double angle : {std::numbers::pi / 2, 3 * std::numbers::pi / 2}) {
    SCOPED_TRACE(testing::Message() << "seed at angle " << angle);
    const auto pieces = VekCreateSweepCharacteristicCurve(factory, cylinder, linear, angular, {{5 * angle, 3}});
    const double y = 5 * std::sin(angle);
    const Traced traced =
        Check(pieces, linear, angular, [&](const VekMathPoint& p) { return std::hypot(p.x, p.y - y); });
    EXPECT_LT(traced.worst, 1e-9);
    EXPECT_NEAR(traced.length, 10, 1e-6);
  }
}

TEST_F(SweepCharacteristicCurve, ASphereInAnyMotionGivesTheGreatCircleAcrossItsCentresVelocity) {
  // A sphere of radius 5 about c: the great circle in the plane through c across L + W x c.
  const VekMathPoint centre(1, 2, 3);
  VekSphere& sphere = *factory.CreateSphere(VekMathAxis(centre), 5);
  const struct {
    VekMathVector linear, angular;
  } motions[] = {{{1, 1, 0}, {0, 0, 0}}, {{0, 0, 2}, {0.3, 0, 0.1}}};  // the first circle passes both poles
  for (const auto& motion : motions) {
    const VekMathVector across = motion.linear + motion.angular.Cross(centre - kOrigin);
    const VekMathVector axis = across / across.Norm();
    // A seed on the great circle: the surface point whose normal is square to the centre's velocity.
    VekSurParam seed;
    bool found = false;
    const VekSurLimits limits = sphere.GetLimits();
    for (int i = 0; i < 400 && !found; ++i) {
      const VekSurParam uv{limits.u.At(i / 400.0), limits.v.At(0.5)};
      const VekSurParam next{limits.u.At((i + 1) / 400.0), limits.v.At(0.5)};
      const double a = sphere.EvalNormal(uv).Dot(axis), b = sphere.EvalNormal(next).Dot(axis);
      if (a * b > 0) continue;
      // Bisection on the equator of the parameters.
      VekSurParam lo = uv, hi = next;
      for (int k = 0; k < 60; ++k) {
        const VekSurParam mid{(lo.u + hi.u) / 2, lo.v};
        (sphere.EvalNormal(mid).Dot(axis) * a > 0 ? lo : hi) = mid;
      }
      seed = lo;
      found = true;
    }
    ASSERT_TRUE(found);
    const auto pieces = VekCreateSweepCharacteristicCurve(factory, sphere, motion.linear, motion.angular, {seed});
    const Traced traced = Check(pieces, motion.linear, motion.angular, [&](const VekMathPoint& p) {
      return std::abs((p - centre).Norm() - 5) + std::abs((p - centre).Dot(axis));
    });
    EXPECT_LT(traced.worst, 1e-6);
    EXPECT_NEAR(traced.length, 2 * std::numbers::pi * 5, 1e-2);
  }
}

TEST_F(SweepCharacteristicCurve, LimitsAcrossASeamGivePiecesWithinThem) {
  // A torus about z (major radius 4, minor 1) moved along (1, 0, 1): n.L = 0 where tan v = -cos u on the outer half,
  // a closed curve between v = -pi/4 and pi/4 that crosses the outer equator, the seam of v, at u = pi/2 and 3 pi/2.
  // With limits of v across that seam each piece keeps within them, and the pieces make up the whole curve.
  VekTorus& torus = *factory.CreateTorus(VekMathAxis(kOrigin), 4, 1);
  const double su = torus.GetScale(VekSurDirection::kU), sv = torus.GetScale(VekSurDirection::kV);
  const VekMathVector linear(1, 0, 1), angular(0, 0, 0);
  const auto off = [](const VekMathPoint& p) {
    const double rho = std::hypot(p.x, p.y), u = std::atan2(p.y, p.x), v = std::atan2(p.z, rho - 4);
    return std::abs(std::hypot(rho - 4, p.z) - 1) + std::abs(std::tan(v) + std::cos(u));
  };
  // The curve's length from its closed form, as that of a fine polygon on it.
  const auto point_at = [](double u) {
    const double v = std::atan(-std::cos(u));
    return VekMathPoint((4 + std::cos(v)) * std::cos(u), (4 + std::cos(v)) * std::sin(u), std::sin(v));
  };
  double length = 0;
  constexpr int kSteps = 20000;
  for (int k = 0; k < kSteps; ++k)
    length += (point_at(2 * std::numbers::pi * (k + 1) / kSteps) - point_at(2 * std::numbers::pi * k / kSteps)).Norm();
  for (const double low : {-1.0, 2 * std::numbers::pi - 1}) {
    SCOPED_TRACE(testing::Message() << "v from " << low);
    torus.SetLimits({{0, 2 * std::numbers::pi * su}, {low * sv, (low + 2) * sv}});
    const auto pieces = VekCreateSweepCharacteristicCurve(factory, torus, linear, angular,
                                                          {{su * std::numbers::pi / 2, (low + 1) * sv}});
    const VekSurLimits limits = torus.GetLimits();
    for (const VekSweepCharacteristicPiece& piece : pieces) {
      for (int k = 0; k <= 64; ++k) {
        const VekSurParam uv = piece.curve->EvalUV(piece.curve->GetLimits().At(k / 64.0));
        EXPECT_TRUE(limits.Contains(uv, 1e-9)) << "(" << uv.u << ", " << uv.v << ")";
      }
    }
    const Traced traced = Check(pieces, linear, angular, off);
    EXPECT_LT(traced.worst, 1e-6);
    EXPECT_NEAR(traced.length, length, 1e-4 * length);
  }
}

TEST_F(SweepCharacteristicCurve, ASeedOffTheCurveAndAGrazedSurfaceAreRefused) {
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin, kX, kY, kZ), 5, {0, 10});
  // The seed at angle 0 lies on the front of the cylinder, where n.x = 1; along z the field grazes it everywhere.
  EXPECT_THAT(
      [&] {
        VekCreateSweepCharacteristicCurve(factory, cylinder, {1, 0, 0}, {0, 0, 0}, {{0, 3}});
      },
      ThrowsKey("TopOpIntVswpNoCharacteristicCurve"));
  EXPECT_THAT(
      [&] {
        VekCreateSweepCharacteristicCurve(factory, cylinder, {0, 0, 1}, {0, 0, 0}, {{0, 3}});
      },
      ThrowsKey("TopOpIntVswpNoCharacteristicCurve"));
}

}  // namespace
