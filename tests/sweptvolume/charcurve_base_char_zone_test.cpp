#include <korvex/sweptvolume/characteristic_zone.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "sweptvolume/charcurve/base/char_zone.h"

namespace {

using korvex::sweptvolume::VolumetricSweepCheckCharWire;
using korvex::sweptvolume::VolumetricSweepFindCoveredZoneCorners;
using korvex::sweptvolume::VolumetricSweepHasWrongOrientation;
using korvex::sweptvolume::VolumetricSweepUsePartingLine;
using korvex::sweptvolume::VswpCoveredCorner;

constexpr double kT = 1e-3;

class CharZoneTest : public KernelTest {
 protected:
  // The tool of revolution about x of a half profile with its corners rounded.
  VekBody& Tool(const std::vector<VekMathPoint2D>& points, double radius) {
    std::vector<double> radii = {radius};
    const auto definition = VolumetricSweepConvertProfileData(points, radii, kT, factory.GetTolerance());
    VekBody* tool = VolumetricSweepCreateAxiSym(factory, top_data, *definition->surface, true, kT);
    EXPECT_NE(tool, nullptr);
    return *tool;
  }
  // K, the capsule of length 30 and radius 5 along x.
  VekBody& Capsule() { return Tool({{0, 0}, {0, 5}, {30, 5}, {30, 0}}, 5); }
  // A ball of radius 5 centred at (5, 0, 0).
  VekBody& Ball() { return Tool({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 5); }

  // The translation along the cubic Bezier path with these control points.
  VekBodyMotion Along(const std::vector<VekMathPoint>& points) {
    auto motion = VekMakeRef<VekBodyMotionImpl>();
    VekCurve& path = *factory.CreateNurbsCurve({VekKnotVector::Bezier(3), points});
    motion->AddCurveTranslation(path, path.GetLimits());
    return VekBodyMotion(motion);
  }

  static VekBodyMotion Translation(const VekMathVector& vector) {
    auto motion = VekMakeRef<VekBodyMotionImpl>();
    motion->AddTranslation(vector);
    return VekBodyMotion(motion);
  }

  VekBody* Zone(const VekBody& tool, const VekBodyMotion& motion, double t, int kind) {
    const std::unique_ptr<VekTopCharacteristicZone> op(
        VekCreateTopCharacteristicZone(&factory, &top_data, &tool, motion, t, kind));
    op->Run();
    return op->GetResult();
  }
};

// Every sampled point of the body, its vertices and edges included, passes the test.
template <class Test>
bool Everywhere(const VekBody& body, Test&& test) {
  for (const VekMathPoint& p : SamplePoints(body)) {
    if (!test(p)) return false;
  }
  for (const VekMathPoint& p : SampleEdges(body)) {
    if (!test(p)) return false;
  }
  return true;
}

TEST_F(CharZoneTest, CapsuleAcrossItsAxisKeepsItsTrailingHalfAtTheStart) {
  const VekBody& capsule = Capsule();
  const VekBodyMotion along_y = Translation({0, 40, 0});
  // Ingress: the half behind the motion, half of the capsule's 300 pi.
  VekBody* ingress = Zone(capsule, along_y, 0, -1);
  ASSERT_NE(ingress, nullptr);
  EXPECT_NEAR(Area(*ingress), 150 * VekPI, 1e-3 * 150 * VekPI);
  EXPECT_TRUE(Everywhere(*ingress, [](const VekMathPoint& p) { return p.y <= 1e-3; }));
  EXPECT_TRUE(CheckWithOcct(*ingress, false).valid);
  // Egress at the start: the half ahead.
  VekBody* egress = Zone(capsule, along_y, 0, 1);
  ASSERT_NE(egress, nullptr);
  EXPECT_NEAR(Area(*egress), 150 * VekPI, 1e-3 * 150 * VekPI);
  EXPECT_TRUE(Everywhere(*egress, [](const VekMathPoint& p) { return p.y >= -1e-3; }));
  // At the end of the motion the egress zone is carried 40 along.
  VekBody* end = Zone(capsule, along_y, 1, 1);
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(Everywhere(*end, [](const VekMathPoint& p) { return p.y >= 40 - 1e-3; }));
}

TEST_F(CharZoneTest, BallAlongADiagonalGrazesOnAGreatCircle) {
  const VekBody& ball = Ball();
  const VekBodyMotion diagonal = Translation({20, 20, 0});
  VekBody* wire = Zone(ball, diagonal, 0, 0);
  ASSERT_NE(wire, nullptr);
  ASSERT_EQ(wire->GetNbDomains(), 1);
  const auto* circle = dynamic_cast<const VekWire*>(wire->GetDomain(1));
  ASSERT_NE(circle, nullptr);
  EXPECT_TRUE(circle->IsClosed());
  EXPECT_NEAR(Length(*wire), 10 * VekPI, 1e-3 * 10 * VekPI);
  // On the sphere, in the plane through its centre square to the motion.
  EXPECT_TRUE(Everywhere(*wire, [](const VekMathPoint& p) {
    return std::abs((p - VekMathPoint(5, 0, 0)).Norm() - 5) < 1e-3 && std::abs(p.x - 5 + p.y) < 1e-3 * std::sqrt(2.0);
  }));
  // The zones on either side are the two hemispheres, cut by the reflect line.
  VekBody* ingress = Zone(ball, diagonal, 0, -1);
  ASSERT_NE(ingress, nullptr);
  EXPECT_NEAR(Area(*ingress), 50 * VekPI, 1e-3 * 50 * VekPI);
  EXPECT_TRUE(Everywhere(*ingress, [](const VekMathPoint& p) { return p.x - 5 + p.y <= 1e-3; }));
}

TEST_F(CharZoneTest, RotationsGrazeWhereTheFieldRunsAlongTheTool) {
  // K turned about the line through (0, 30, 0) along x: the field w x (x - c) runs along -z near the tool, whose
  // normal is square to it on the plane z = 0. At the start the zone behind the motion is the half z >= 0.
  auto about_x = VekMakeRef<VekBodyMotionImpl>();
  about_x->AddRotation(VekMathLine({0, 30, 0}, VekMathDirection(1, 0, 0), 1), VekPIBY2);
  const VekBody& capsule = Capsule();
  VekBody* ingress = Zone(capsule, VekBodyMotion(about_x), 0, -1);
  ASSERT_NE(ingress, nullptr);
  EXPECT_NEAR(Area(*ingress), 150 * VekPI, 1e-3 * 150 * VekPI);
  EXPECT_TRUE(Everywhere(*ingress, [](const VekMathPoint& p) { return p.z >= -1e-3; }));
  // A ball turned about the axis (1, 0, 1) through (5, -20, 0): its normal (x - m) / 5 is square to w x (x - c) where
  // (x - m) . (w x (m - c)) = 0, on the plane z = x - 5.
  auto tilted = VekMakeRef<VekBodyMotionImpl>();
  tilted->AddRotation(VekMathLine({5, -20, 0}, VekMathDirection(1, 0, 1), 1), 0.5);
  VekBody* wire = Zone(Ball(), VekBodyMotion(tilted), 0, 0);
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->GetNbDomains(), 1);
  EXPECT_NEAR(Length(*wire), 10 * VekPI, 1e-3 * 10 * VekPI);
  EXPECT_TRUE(Everywhere(*wire, [](const VekMathPoint& p) { return std::abs(p.z - p.x + 5) < 1e-3 * std::sqrt(2.0); }));
}

TEST_F(CharZoneTest, GrazingCircleAlongTheToolsOwnEdges) {
  // Along z the ball grazes on the circle z = 0 and along x on x = 5, where its faces meet: both faces there find the
  // circle, which is one closed wire all the same.
  struct Case {
    VekMathVector along;
    std::function<double(const VekMathPoint&)> plane;
  };
  VekBody& ball = Ball();
  for (const Case& c : {Case{{0, 0, 20}, [](const VekMathPoint& p) { return p.z; }},
                        Case{{20, 0, 0}, [](const VekMathPoint& p) { return p.x - 5; }}}) {
    VekBody* wire = Zone(ball, Translation(c.along), 0, 0);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->GetNbDomains(), 1);
    EXPECT_NEAR(Length(*wire), 10 * VekPI, 1e-3 * 10 * VekPI);
    EXPECT_TRUE(Everywhere(*wire, [&](const VekMathPoint& p) { return std::abs(c.plane(p)) < 1e-3; }));
  }
}

TEST_F(CharZoneTest, FreeFormSpheroidGrazesInAPlane) {
  // A prolate spheroid x^2/100 + (y^2 + z^2)/25 = 1, revolved from a NURBS half ellipse about x.
  const double w = std::sqrt(0.5);
  VekCurve& half = *factory.CreateNurbsCurve({VekKnotVector::Clamped(2, {0, 1, 2}, 2),
                                              {{10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {-10, 5, 0}, {-10, 0, 0}},
                                              {1, w, 1, w, 1}});
  const VekBody& profile = Face(Chain({Wire(half), Line({-10, 0, 0}, {10, 0, 0})}));
  const VekBody& spheroid = Revolve(profile, kOrigin, kX);
  const VekBodyMotion diagonal = Translation({20, 20, 0});
  // The normal (x/100, y/25, z/25) is square to (1, 1, 0) on the plane x + 4y = 0; half the area lies behind.
  const double e = std::sqrt(0.75);
  const double area = 2 * VekPI * 25 * (1 + 10 / (5 * e) * std::asin(e));
  VekBody* ingress = Zone(spheroid, diagonal, 0, -1);
  ASSERT_NE(ingress, nullptr);
  EXPECT_NEAR(Area(*ingress), area / 2, 1e-3 * area / 2);
  EXPECT_NEAR(area / 2, 268.480, 1e-3);
  VekBody* wire = Zone(spheroid, diagonal, 0, 0);
  ASSERT_NE(wire, nullptr);
  EXPECT_TRUE(
      Everywhere(*wire, [](const VekMathPoint& p) { return std::abs(p.x + 4 * p.y) / std::sqrt(17.0) < 0.01; }));
}

TEST_F(CharZoneTest, SharpToolIsRefused) {
  const VekBody& cylinder = Cylinder(kOrigin, {10, 0, 0}, 5);
  testing::internal::CaptureStdout();
  VekBody* zone = Zone(cylinder, Translation({0, 40, 0}), 0, -1);
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_EQ(zone, nullptr);
  EXPECT_NE(trace.find("\tSwept body is not smooth\n"), std::string::npos);
  // An open shell is not a volume.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Zone(SkinOf(Capsule()), Translation({0, 40, 0}), 0, -1), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\tSwept body is not a volume\n"), std::string::npos);
}

TEST_F(CharZoneTest, GrazingWireMustRunWithTheGrazingFunctionOnItsLeft) {
  VekBody& ball = Ball();
  const VekMathVector linear(1, 1, 0);
  // The grazing circle with the faces its edges lie on, run so that the side ahead of the motion is on its left.
  VekTopReflectLineCx reflect(factory, ball, VekReflectView::Along(-linear));
  reflect.SetVelocityField(-linear, {});
  reflect.ShareEndVertices();
  reflect.OrientByFacing();
  VekBody* wire = reflect.Run();
  ASSERT_NE(wire, nullptr);
  const std::vector<const VekFace*>& faces = reflect.GetSourceFaces();
  EXPECT_FALSE(VolumetricSweepHasWrongOrientation(ball, linear, {}, *wire, 1, faces, factory, top_data));
  // The same circle run the other way: n . v grows on its right.
  VekBody& reversed = *VekBody::Create(factory);
  VekCreateTopToolsDuplicateDomains(*wire, reversed, true);
  reversed.Complete();
  const std::vector<VekEdge*> edges = wire->GetEdges();
  std::vector<const VekFace*> reversed_faces;
  for (const VekEdge* edge : reversed.GetEdges()) {
    reversed_faces.push_back(faces[std::find(edges.begin(), edges.end(), edge) - edges.begin()]);
  }
  testing::internal::CaptureStdout();
  EXPECT_TRUE(VolumetricSweepHasWrongOrientation(ball, linear, {}, reversed, 1, reversed_faces, factory, top_data));
  EXPECT_FALSE(VolumetricSweepCheckCharWire(ball, linear, {}, reversed, reversed_faces, factory, top_data));
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(trace.find("\tChar zone wire incorrect orientation. < Grad, GradF > = -0.9"), std::string::npos) << trace;
}

TEST_F(CharZoneTest, OpenGrazingWireFailsWithTheRunsLabels) {
  const VekBody& ball = Ball();
  const VekBody& open = Line({0, 0, 5}, {10, 0, 5});
  const auto gap = [&] {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(VolumetricSweepCheckCharWire(ball, {0, 1, 0}, {}, open, {}, factory, top_data));
    return testing::internal::GetCapturedStdout();
  };
  setenv("VSWP_MOVE_INDEX", "2", 1);
  setenv("VSWP_SWEEP_INDEX", "5", 1);
  EXPECT_EQ(gap(), "\tGap at ends of characteristic zone wire. ( Move 2 Sweep 5 ).\n");
  unsetenv("VSWP_SWEEP_INDEX");
  EXPECT_EQ(gap(), "\tGap at ends of characteristic zone wire.\n");
  unsetenv("VSWP_MOVE_INDEX");
}

TEST_F(CharZoneTest, PartingLineServesMotionsAlongOrAcrossTheAxis) {
  struct Case {
    const char* name;
    VekMathVector linear;
    VekMathVector omega;
    bool parting;
  };
  VekBodyMotionImpl motion;
  motion.AddTranslation({1, 0, 0});
  const double e = 1e-6;
  for (const Case& c : {Case{"along", {3, 0, 0}, {}, true}, Case{"across", {0, 2, -1}, {}, true},
                        Case{"slant", {1, 1, 0}, {}, false}, Case{"spin across", {0, 1, 0}, {2, 0, 0}, true},
                        Case{"screw", {1, 1, 0}, {2, 0, 0}, false}, Case{"tilted spin", {0, 0, 1}, {1, 1, 0}, false}}) {
    EXPECT_EQ(VolumetricSweepUsePartingLine(motion, VekMotionSide::kRight, c.linear, kOrigin, c.omega, 0.5, e),
              c.parting)
        << c.name;
  }
}

TEST_F(CharZoneTest, DiscsThatTheMotionSlidesAlongTakeTheSideTheyTurnTo) {
  // The bull nose N along a cubic path whose velocity at one end, along -y or +y, lies in the end discs' planes, the
  // axial part of its acceleration leaving the disc at x = 0 behind just after the start and ahead just before the end
  // of the reversed path. The ingress zone is the half of the tori and the cylinder behind the motion, the egress zone
  // the half ahead, both on the side y < 0, each with the disc at x = 0: 16 pi + (4 pi^2 + 2 pi) + 40 pi.
  const VekBody& tool = Tool({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1);
  const VekBodyMotion forward = Along({{0, 0, 0}, {0, 20, 0}, {20, 30, 15}, {40, 50, -15}});
  const VekBodyMotion backward = Along({{40, 50, -15}, {20, 30, 15}, {0, 20, 0}, {0, 0, 0}});
  const double area = 58 * VekPI + 4 * VekPI * VekPI;
  const struct {
    const char* name;
    const VekBodyMotion& motion;
    double t;
    int kind;
    VekMathPoint origin;  // where the motion has the tool's origin then
  } cases[] = {
      {"ingress at the start", forward, 0, -1, {0, 0, 0}},
      {"egress at the end", backward, 1, 1, {-40, -50, 15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VekBody* zone = Zone(tool, c.motion, c.t, c.kind);
    ASSERT_NE(zone, nullptr);
    EXPECT_NEAR(Area(*zone), area, 1e-3 * area);
    EXPECT_TRUE(Everywhere(
        *zone, [&](const VekMathPoint& p) { return p.y - c.origin.y <= 1e-3 || std::abs(p.x - c.origin.x) <= 1e-3; }));
  }
  // Along a path in the discs' planes they slide all the way: neither zone keeps them.
  const VekBodyMotion in_plane = Along({{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}});
  VekBody* ingress = Zone(tool, in_plane, 0, -1);
  ASSERT_NE(ingress, nullptr);
  EXPECT_NEAR(Area(*ingress), area - 16 * VekPI, 1e-3 * area);
}

TEST_F(CharZoneTest, CornersThatTheToolCoversAtOnceLieWhereADiscItSlidesAlongTurnsLeading) {
  // The bull nose N along cubic paths whose velocity at one end lies in the end discs' planes. The disc whose outward
  // normal the acceleration points along leaves its plane outwards to the second order, so the tool covers it and
  // the zone's corners on its rim at once, where the rim meets the meridians of the tori that the zone's border runs
  // on: (x, 0, +-4) about the tool's origin then. The other disc is left behind, and a path that stays in the discs'
  // planes or does not start in them covers no corner.
  const VekBody& tool = Tool({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, 1);
  const struct {
    const char* name;
    VekBodyMotion motion;
    double t;
    int kind;
    std::vector<VekMathPoint> corners;  // by z
  } cases[] = {
      {"ingress, the disc at x = 10 ahead",
       Along({{0, 0, 0}, {0, 20, 0}, {20, 30, 15}, {40, 50, -15}}),
       0,
       -1,
       {{10, 0, -4}, {10, 0, 4}}},
      {"ingress, the disc at x = 0 ahead",
       Along({{0, 0, 0}, {0, 20, 0}, {-20, 30, 15}, {-40, 50, -15}}),
       0,
       -1,
       {{0, 0, -4}, {0, 0, 4}}},
      {"egress, the disc at x = 10 trailed before the end",
       Along({{40, 50, -15}, {20, 30, 15}, {0, 20, 0}, {0, 0, 0}}),
       1,
       1,
       {{-30, -50, 11}, {-30, -50, 19}}},
      {"a path in the discs' planes", Along({{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}), 0, -1, {}},
      {"a path leaving the discs' planes", Along({{0, 0, 0}, {2, 20, 0}, {20, 30, 15}, {40, 50, -15}}), 0, -1, {}},
      {"a uniform motion", Translation({0, 40, 0}), 0, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VekBody* zone = Zone(tool, c.motion, c.t, c.kind);
    ASSERT_NE(zone, nullptr);
    std::vector<VswpCoveredCorner> corners =
        VolumetricSweepFindCoveredZoneCorners(factory, top_data, tool, c.motion.Get(), c.t, c.kind, *zone);
    std::sort(corners.begin(), corners.end(),
              [](const VswpCoveredCorner& a, const VswpCoveredCorner& b) { return a.point.z < b.point.z; });
    ASSERT_EQ(corners.size(), c.corners.size());
    const VekTopContext context(*zone);
    for (std::size_t k = 0; k < corners.size(); ++k) {
      SCOPED_TRACE(k);
      const VswpCoveredCorner& corner = corners[k];
      EXPECT_LT(corner.point.DistanceTo(c.corners[k]), 1e-3);
      ASSERT_NE(corner.face, nullptr);
      ASSERT_NE(corner.meridian, nullptr);
      ASSERT_NE(corner.rim, nullptr);
      // Both are free edges of the zone that end at the corner and bound its face, a torus face: the rim runs in the
      // disc's plane, the meridian in the plane of the corner and the tool's axis, along x.
      const std::vector<VekEdge*> edges = corner.face->GetEdges();
      EXPECT_NE(dynamic_cast<const VekTorus*>(corner.face->GetSurface()), nullptr);
      for (const VekEdge* edge : {corner.meridian, corner.rim}) {
        EXPECT_TRUE(edge->IsFree(context));
        EXPECT_NE(std::find(edges.begin(), edges.end(), edge), edges.end());
        const auto ends = edge->GetVertices();
        EXPECT_TRUE(ends[0]->GetPosition().DistanceTo(corner.point) < 1e-6 ||
                    ends[1]->GetPosition().DistanceTo(corner.point) < 1e-6);
      }
      const VekMathPoint rim = corner.rim->GetMidPoint(), meridian = corner.meridian->GetMidPoint();
      EXPECT_NEAR(rim.x, corner.point.x, 1e-6);
      EXPECT_GT(std::abs(meridian.x - corner.point.x), 0.1);
      EXPECT_NEAR(meridian.y, corner.point.y, 1e-6);
    }
  }
}

}  // namespace
