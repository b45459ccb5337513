#include <korvex/corner/topological_corner.h>

#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/freeform/corner/corner_circles.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/constants.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/replay.h"
#include "kit/scratch_folder.h"

VEK_LOADER(TopologicalCornerBiTgtRad);
VEK_LOADER(TopologicalCornerCrvPocCx2);
VEK_LOADER(TopologicalCornerTriTgtCx2);

namespace {

/// What sampling an arc body shows: its length, the circle through three of its points, its ends and its turn.
struct SampledArc {
  double length = 0;
  VekMathPoint center;
  double radius = 0;
  VekMathPoint start;
  VekMathPoint end;
  double turn = 0;  ///< Signed angle swept about +Z.
};

SampledArc Sample(const VekBody& body) {
  std::vector<VekMathPoint> points;
  for (const VekWire* wire : body.GetWires()) {
    for (const auto [edge, sign] : wire->GetOrientedEdges()) {
      const auto span = edge->GetSpan(sign);
      for (int i = points.empty() ? 0 : 1; i <= 4000; ++i) points.push_back(edge->GetPoint(span.At(i / 4000.0)));
    }
  }
  SampledArc arc;
  for (std::size_t i = 1; i < points.size(); ++i) arc.length += points[i].DistanceTo(points[i - 1]);
  const VekMathPoint a = points.front();
  const VekMathPoint b = points[points.size() / 3];
  const VekMathPoint c = points[2 * points.size() / 3];
  // The circumcentre of a, b, c in z = 0.
  const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
  arc.center = {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d, 0};
  arc.radius = arc.center.DistanceTo(a);
  arc.start = points.front();
  arc.end = points.back();
  for (std::size_t i = 1; i < points.size(); ++i) {
    const VekMathVector u = points[i - 1] - arc.center;
    const VekMathVector v = points[i] - arc.center;
    arc.turn += std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
  }
  return arc;
}

class CornerTest : public KernelTest {
 protected:
  /// Top data at a level, reporting to the journal.
  VekTopData AtLevel(short level) {
    configurations_.push_back(GetNoxSoftwareConfiguration(level));
    return VekTopData(configurations_.back().Get(), &journal);
  }

  /// Every corner of a run, sampled, in order.
  std::vector<SampledArc> Corners(VekTopCorner& corner) {
    EXPECT_EQ(corner.Run(), 0);
    std::vector<SampledArc> arcs;
    for (corner.BeginningCorner(); corner.NextCorner();) arcs.push_back(Sample(*corner.GetCorner(nullptr)));
    return arcs;
  }

  static std::unique_ptr<VekTopCorner> Own(VekTopCorner* corner) { return std::unique_ptr<VekTopCorner>(corner); }

  static bool IsOwn(const VekTopCorner& corner, const char* id) {
    return corner.GetOperatorId() && *corner.GetOperatorId() == std::string(id);
  }

  VekBody& plane = Face(Rectangle({-50, -50, 0}, 100, 100));
  VekBody& x_axis = Line({-10, 0, 0}, {10, 0, 0});
  VekBody& y_axis = Line({0, -10, 0}, {0, 10, 0});
  // y = x^2 on x in [0.5, 1.9], and its mirror.
  VekBody& right_parabola = Bezier({{0.5, 0.25, 0}, {1.2, 0.95, 0}, {1.9, 3.61, 0}});
  VekBody& left_parabola = Bezier({{-0.5, 0.25, 0}, {-1.2, 0.95, 0}, {-1.9, 3.61, 0}});
  const short below_unified = VekNoxVersionLevel_Corner_Unified_Algorithm - 10;

 private:
  std::vector<VekRef<VekSoftwareConfiguration>> configurations_;
};

TEST_F(CornerTest, BiTangentCornersOfTwoAxesAtBothLevels) {
  for (const short level : {kVekNewestLevel, below_unified}) {
    SCOPED_TRACE(level);
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
    // Below the unified algorithm the library's own corner runs; at the newest level the kernel's.
    EXPECT_EQ(IsOwn(*corner, "TopologicalCornerBiTgtRad"), level == below_unified);
    corner->SetCurvatureOrientations(0, 0);
    const std::vector<SampledArc> arcs = Corners(*corner);
    ASSERT_EQ(arcs.size(), 4u);
    // In the order of the orientation pairs (-1, -1), (-1, 1), (1, -1), (1, 1): +1 puts the centre on the left.
    const VekMathPoint centers[4] = {{2, -2, 0}, {-2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_THAT(arcs[i].center, IsAt(centers[i], 1e-3));
      EXPECT_NEAR(arcs[i].radius, 2, 1e-3);
      EXPECT_NEAR(arcs[i].length, kPi, 1e-3);
      EXPECT_NEAR(arcs[i].turn, kPi / 2, 0.5_deg);  // counter-clockwise
    }
    corner->SetCircleMode(VekCircleMode::kComplementary, 0, 0);
    for (const SampledArc& arc : Corners(*corner)) {
      EXPECT_NEAR(arc.length, 3 * kPi, 1e-3);
      EXPECT_NEAR(arc.turn, 3 * kPi / 2, 0.5_deg);
    }
    corner->SetCircleMode(VekCircleMode::kComplete, 0, 0);
    for (const SampledArc& arc : Corners(*corner)) EXPECT_NEAR(arc.length, 4 * kPi, 1e-3);
    // The assembled result holds the corners not taken: after a fresh run with one of them taken, three circles.
    corner->Run();
    corner->BeginningCorner();
    corner->NextCorner();
    corner->GetCorner(nullptr);
    const VekBody* rest = corner->GetResult();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetNbDomains(), 3);
  }
}

TEST_F(CornerTest, ArcsTurnAboutTheSupportsOrientedNormal) {
  // On the support turned over, the normal is -Z: the arcs turn clockwise seen from +Z, and left and right change.
  VekBody& turned = Reversed(plane);
  for (const short level : {kVekNewestLevel, below_unified}) {
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &turned, 2));
    corner->SetCurvatureOrientations(1, 1);
    const std::vector<SampledArc> arcs = Corners(*corner);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_THAT(arcs[0].center, IsAt({2, -2, 0}, 1e-3));
    EXPECT_NEAR(arcs[0].turn, -kPi / 2, 0.5_deg);
  }
}

TEST_F(CornerTest, BiTangentCornerBetweenTwoParabolas) {
  for (const short level : {kVekNewestLevel, below_unified}) {
    SCOPED_TRACE(level);
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &left_parabola, &right_parabola, &plane, 1.5));
    corner->SetCurvatureOrientations(0, 0);
    int matches = 0;
    for (const SampledArc& arc : Corners(*corner)) {
      if (arc.center.DistanceTo({0, 2.5, 0}) > 1e-3) continue;
      ++matches;
      EXPECT_NEAR(arc.radius, 1.5, 1e-3);
      // Counter-clockwise, below its centre: from the left contact to the right one.
      EXPECT_THAT(arc.start, IsAt({-std::sqrt(2.0), 2, 0}, 1e-3));
      EXPECT_THAT(arc.end, IsAt({std::sqrt(2.0), 2, 0}, 1e-3));
      EXPECT_GT(arc.turn, 0);
    }
    EXPECT_EQ(matches, 1);
  }
}

TEST_F(CornerTest, OrientationsChooseTheQuadrantAndTheJournalNamesTheAxes) {
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
  // +1: the centre on the left of the x axis (y > 0); -1: on the right of the y axis (x > 0).
  corner->SetCurvatureOrientations(1, -1);
  ASSERT_EQ(corner->Run(), 0);
  corner->BeginningCorner();
  ASSERT_TRUE(corner->NextCorner());
  VekMathPoint center;
  double radius = 0;
  EXPECT_EQ(corner->GetCurCircle(center, radius), 0);
  EXPECT_THAT(center, IsAt({2, 2, 0}, 1e-6));
  short orientations[3];
  corner->GetCurOrients(orientations[0], orientations[1], orientations[2]);
  EXPECT_EQ(orientations[0], 1);
  EXPECT_EQ(orientations[1], -1);
  VekNoxJournalList history;
  const VekBody* arc = corner->GetCorner(&history);
  const std::vector<VekGeometry*> origins = history.FindFirsts(*arc->GetEdges().front());
  EXPECT_THAT(origins, testing::UnorderedElementsAre(x_axis.GetEdges().front(), y_axis.GetEdges().front(),
                                                     plane.GetFaces().front()));
  EXPECT_FALSE(corner->NextCorner());
  EXPECT_THAT([&] { corner->GetCurCircle(center, radius); }, ThrowsId(0x20007));
}

TEST_F(CornerTest, SupportFaceRelimitsTheArc) {
  // A hole in the support across the middle of the corner centred at (2, 2) cuts its arc in two.
  VekBody& holed = Face(Rectangle({-50, -50, 0}, 100, 100), {Rectangle({0.3, 0.3, 0}, 0.6, 0.6)});
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &holed, 2));
  corner->SetCurvatureOrientations(1, -1);
  ASSERT_EQ(corner->Run(), 0);
  ASSERT_EQ(corner->GetNumberOfCorners(), 1);
  corner->BeginningCorner();
  corner->NextCorner();
  const VekBody& arcs = *corner->GetCorner(nullptr);
  ASSERT_EQ(arcs.GetNbDomains(), 2);
  // The hole holds the angles from pi + asin(0.55) to pi + acos(0.55) of the circle of radius 2.
  double length = 0;
  for (const VekWire* wire : arcs.GetWires()) length += wire->GetLength();
  EXPECT_NEAR(length, 2 * (kPi / 2 - (std::acos(0.55) - std::asin(0.55))), 1e-3);
  // A corner of two wires is not put into the assembled result.
  EXPECT_EQ(corner->GetResult(), nullptr);
}

TEST_F(CornerTest, TrimmingJoinsTheCornerWithTheInputsItContinues) {
  for (const short level : {kVekNewestLevel, below_unified}) {
    SCOPED_TRACE(level);
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
    corner->SetCurvatureOrientations(1, -1);
    // The arc runs down from (0, 2) to (2, 0): it continues the y axis from above and goes on along the x axis.
    for (const auto& [first, second, length] : {std::tuple{1, 1, 16 + kPi}, std::tuple{1, 0, 8 + kPi}}) {
      corner->SetSupportTrim(1, first);
      corner->SetSupportTrim(2, second);
      EXPECT_EQ(corner->SetCircleMode(VekCircleMode::kComplete, 0, 0), 1);  // refused while trimming
      const std::vector<SampledArc> arcs = Corners(*corner);
      ASSERT_EQ(arcs.size(), 1u);
      corner->BeginningCorner();
      corner->NextCorner();
      const VekBody& wire = *corner->GetCorner(nullptr);
      EXPECT_EQ(wire.GetNbDomains(), 1);
      EXPECT_NEAR(wire.GetSingleWire()->GetLength(), length, 1e-3);
    }
    // A V across the x axis meets it twice: one pass gives two corners inside the V, which cannot both be trimmed.
    VekBody& vee = Polyline({{-4, 4, 0}, {0, -4, 0}, {4, 4, 0}});
    const auto two = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &vee, &plane, 0.5));
    two->SetCurvatureOrientations(1, 1);
    EXPECT_EQ(Corners(*two).size(), 2u);
    two->SetSupportTrimmingMode(1);
    EXPECT_TRUE(FailsCleanly([&] { two->Run(); }, "TopOpInTrimmedCorner_ERR_6300"));
    // The failed run keeps neither of its corners.
    EXPECT_EQ(two->GetNumberOfCorners(), 0);
  }
}

TEST_F(CornerTest, TrimmedCornerWithoutJournalIsKept) {
  const VekRef<VekSoftwareConfiguration> older = GetNoxSoftwareConfiguration(below_unified);
  VekTopData quiet(older.Get());
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &quiet, &x_axis, &y_axis, &plane, 2));
  corner->SetCurvatureOrientations(1, -1);
  corner->SetSupportTrimmingMode(1);
  ASSERT_EQ(corner->Run(), 0);
  ASSERT_EQ(corner->GetNumberOfCorners(), 1);
  corner->BeginningCorner();
  corner->NextCorner();
  EXPECT_NEAR(corner->GetCorner(nullptr)->GetSingleWire()->GetLength(), 16 + kPi, 1e-3);
}

TEST_F(CornerTest, OrientationsOfInputsBeyondTheOperatorsAreRefused) {
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
  EXPECT_THAT([&] { corner->SetCurvatureOrientation(1, 3); }, ThrowsId(0x20003));
  EXPECT_THAT([&] { corner->SetTangentOrientation(1, 0); }, ThrowsId(0x20003));
  // Trimming has two sides.
  for (const int side : {0, 3}) EXPECT_THAT([&] { corner->SetSupportTrim(side, 1); }, ThrowsId(0x20003));
  EXPECT_EQ(corner->GetSupportTrim(1) + corner->GetSupportTrim(2), 0);
  corner->SetCurvatureOrientation(7, 2);  // neither 1 nor -1: both sides
  EXPECT_EQ(corner->GetCurvatureOrientation(2), 0);
}

TEST_F(CornerTest, TangentOrientationKeepsTheArcsThatFollowTheInput) {
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
  corner->SetCurvatureOrientations(0, 0);
  // Run counter-clockwise, an arc follows the x axis at its contact only when it lies above it.
  corner->SetTangentOrientation(1, 1);
  const std::vector<SampledArc> arcs = Corners(*corner);
  EXPECT_EQ(arcs.size(), 2u);
  for (const SampledArc& arc : arcs) EXPECT_GT(arc.center.y, 0);
}

TEST_F(CornerTest, FactoriesRefuseTheSameBodyAndBadInputs) {
  VekTopData data = AtLevel(below_unified);
  VekBody& q = Point({3, 1, 0});
  EXPECT_THAT([&] { Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &x_axis, &plane, 2)); },
              ThrowsKey("TopOpIntInvalidInput"));
  EXPECT_THAT([&] { Own(CreateTopCornerTgtByPoint(&factory, &x_axis, &x_axis, &q, &plane, &data)); },
              ThrowsKey("TopOpIntInvalidInput"));
  EXPECT_THAT([&] { Own(CreateTopCornerTriTangent(&factory, &x_axis, &y_axis, &x_axis, &plane, &data)); },
              ThrowsKey("TopOpIntInvalidInput"));
  EXPECT_THAT([&] { Own(CreateTopCornerBiTgt(&factory, &data, nullptr, &y_axis, &plane, 2)); }, ThrowsId(0x20007));
  EXPECT_THAT([&] { Own(CreateTopCornerTgtByPoint(nullptr, &x_axis, &y_axis, &q, &plane, &data)); }, ThrowsId(0x20002));
  EXPECT_EQ(CreateTopCornerBiTgt(nullptr, &data, &x_axis, &y_axis, &plane, 2), nullptr);
  // A support that is no planar shell fails in the factory.
  VekBody& tube = Cylinder({0, 0, -5}, {0, 0, 10}, 3);
  EXPECT_THAT([&] { Own(CreateTopCornerTriTangent(&factory, &x_axis, &y_axis, &q, &tube, &data)); },
              ThrowsKernelError());
  // A radius that is not finite, or within the resolution, gives no arc at either level.
  for (const short level : {kVekNewestLevel, below_unified}) {
    VekTopData at_level = AtLevel(level);
    for (const double radius : {std::numeric_limits<double>::infinity(), 1e-6, -1e-6}) {
      const auto corner = Own(CreateTopCornerBiTgt(&factory, &at_level, &x_axis, &y_axis, &plane, radius));
      EXPECT_THAT([&] { corner->Run(); }, ThrowsKey("TopOpIntInvalidInput")) << level << " " << radius;
    }
  }
  // An input off the support.
  VekBody& high = Line({-10, 0, 1}, {10, 0, 1});
  const auto off = Own(CreateTopCornerBiTgt(&factory, &data, &high, &y_axis, &plane, 2));
  EXPECT_THAT([&] { off->Run(); }, ThrowsKey("TopOpInNotLyingOn"));
}

TEST_F(CornerTest, TwoPointsGoToTheKernelCorner) {
  VekTopData data = AtLevel(below_unified);
  VekBody& a = Point({0, 0, 0});
  VekBody& b = Point({2, 0, 0});
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &a, &b, &plane, std::sqrt(2.0)));
  EXPECT_FALSE(IsOwn(*corner, "TopologicalCornerBiTgtRad"));
  const std::vector<SampledArc> arcs = Corners(*corner);
  ASSERT_EQ(arcs.size(), 2u);
  for (const SampledArc& arc : arcs) {
    EXPECT_NEAR(std::abs(arc.center.y), 1, 1e-3);
    EXPECT_NEAR(arc.center.x, 1, 1e-3);
    EXPECT_NEAR(arc.length, std::sqrt(2.0) * kPi / 2, 1e-3);
  }
}

/// The points of a corner's edges, densely.
std::vector<VekMathPoint> DensePoints(const VekBody& body) {
  std::vector<VekMathPoint> points;
  for (const VekWire* wire : body.GetWires()) {
    for (const auto [edge, sign] : wire->GetOrientedEdges()) {
      const auto span = edge->GetSpan(sign);
      for (int i = points.empty() ? 0 : 1; i <= 2000; ++i) points.push_back(edge->GetPoint(span.At(i / 2000.0)));
    }
  }
  return points;
}

double LengthOf(const std::vector<VekMathPoint>& points) {
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i) length += points[i].DistanceTo(points[i - 1]);
  return length;
}

/// The largest turn in degrees from one chord of the points to the next: where curves join at an angle, that angle.
double LargestTurn(const std::vector<VekMathPoint>& points) {
  double turn = 0;
  for (std::size_t i = 2; i < points.size(); ++i) {
    const VekMathVector a = points[i - 1] - points[i - 2], b = points[i] - points[i - 1];
    if (a.Norm() > 1e-9 && b.Norm() > 1e-9) turn = std::max(turn, VekRadiansToDegrees(a.GetAngleTo(b)));
  }
  return turn;
}

TEST_F(CornerTest, KernelCornerOnACylinderIsAGeodesicCircle) {
  // A quarter of the cylinder of radius 10 about z, 10 high. Unrolled, (10 phi, z) is a plane in which the ruling at
  // phi = 0.8 and the circle z = 5 are two axes: the corners of radius 2 are circles round (8 +- 2, 5 +- 2) there.
  VekBody& cylinder = Extrude(Arc(kOrigin, 10, kPi / 2), 10 * kZ);
  VekBody& ruling = Line({10 * std::cos(0.8), 10 * std::sin(0.8), 0}, {10 * std::cos(0.8), 10 * std::sin(0.8), 10});
  VekBody& ring = Arc(VekMathPlane({0, 0, 5}, kZ), 10, 0, kPi / 2);
  VekTopData data = AtLevel(kVekNewestLevel);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &ruling, &ring, &cylinder, 2));
  corner->SetCurvatureOrientations(0, 0);
  for (const bool complementary : {false, true}) {
    SCOPED_TRACE(complementary);
    corner->SetCircleMode(complementary ? VekCircleMode::kComplementary : VekCircleMode::kDirect, 0, 0);
    ASSERT_EQ(corner->Run(), 0);
    std::vector<std::pair<double, double>> centers;
    for (corner->BeginningCorner(); corner->NextCorner();) {
      VekMathPoint center;
      double radius = 0;
      EXPECT_EQ(corner->GetCurCircle(center, radius), 1);  // no circle of a plane
      const std::vector<VekMathPoint> points = DensePoints(*corner->GetCorner(nullptr));
      const auto unrolled = [](const VekMathPoint& p) { return std::pair{10 * std::atan2(p.y, p.x), p.z}; };
      const auto [u0, z0] = unrolled(points[points.size() / 2]);
      const std::pair<double, double> c{u0 < 8 ? 6 : 10, z0 < 5 ? 3 : 7};
      centers.push_back(c);
      for (const VekMathPoint& p : points) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 10, 1e-6);  // on the support
        const auto [u, z] = unrolled(p);
        EXPECT_NEAR(std::hypot(u - c.first, z - c.second), 2, 1e-3);
      }
      EXPECT_NEAR(LengthOf(points), complementary ? 3 * kPi : kPi, 1e-3);
      // One end on each input.
      const auto [us, zs] = unrolled(points.front());
      const auto [ue, ze] = unrolled(points.back());
      EXPECT_NEAR(std::min(std::abs(us - 8) + std::abs(ze - 5), std::abs(ue - 8) + std::abs(zs - 5)), 0, 1e-3);
    }
    EXPECT_THAT(centers, testing::UnorderedElementsAre(std::pair{6.0, 3.0}, std::pair{6.0, 7.0}, std::pair{10.0, 3.0},
                                                       std::pair{10.0, 7.0}));
  }
  // By the begin of corner: two arcs leave the ruling, two come to it.
  corner->SetCircleMode(VekCircleMode::kDirect, 0, 0);
  for (const int begin : {1, 2}) {
    corner->SetBeginOfCorner(begin);
    ASSERT_EQ(corner->Run(), 0);
    EXPECT_EQ(corner->GetNumberOfCorners(), 2);
    for (corner->BeginningCorner(); corner->NextCorner();) {
      const std::vector<VekMathPoint> points = DensePoints(*corner->GetCorner(nullptr));
      const VekMathPoint on_ruling = begin == 1 ? points.front() : points.back();
      EXPECT_NEAR(10 * std::atan2(on_ruling.y, on_ruling.x), 8, 1e-3);
    }
  }
  corner->SetBeginOfCorner(0);
  // What is not built there throws.
  corner->SetCircleMode(VekCircleMode::kComplete, 0, 0);
  EXPECT_TRUE(FailsCleanly([&] { corner->Run(); }, "TopOpIntCornerOnCurvedSupport"));
  // Radii small against the inputs' lengths: still the four circles round (8 +- r, 5 +- r).
  for (const double r : {0.1, 0.05}) {
    SCOPED_TRACE(r);
    const auto small = Own(CreateTopCornerBiTgt(&factory, &data, &ruling, &ring, &cylinder, r));
    small->SetCurvatureOrientations(0, 0);
    ASSERT_EQ(small->Run(), 0);
    EXPECT_EQ(small->GetNumberOfCorners(), 4);
    for (small->BeginningCorner(); small->NextCorner();) {
      const std::vector<VekMathPoint> points = DensePoints(*small->GetCorner(nullptr));
      const VekMathPoint middle = points[points.size() / 2];
      const double u0 = 10 * std::atan2(middle.y, middle.x);
      const std::pair<double, double> c{u0 < 8 ? 8 - r : 8 + r, middle.z < 5 ? 5 - r : 5 + r};
      for (const VekMathPoint& p : points)
        EXPECT_NEAR(std::hypot(10 * std::atan2(p.y, p.x) - c.first, p.z - c.second), r, 1e-4);
    }
  }
}

TEST_F(CornerTest, KernelCornerOnACurvedSupportTrimsTheInputsAtItsContacts) {
  // The quarter cylinder again: unrolled, the ruling is u = 8 for z in [0, 10] and the ring z = 5 for u in [0, 5 pi].
  // Each corner round (8 +- 2, 5 +- 2) goes on along the parts of the inputs away from their crossing: 3 of the
  // ruling, and 6 or 5 pi - 10 of the ring.
  VekBody& cylinder = Extrude(Arc(kOrigin, 10, kPi / 2), 10 * kZ);
  VekBody& ruling = Line({10 * std::cos(0.8), 10 * std::sin(0.8), 0}, {10 * std::cos(0.8), 10 * std::sin(0.8), 10});
  VekBody& ring = Arc(VekMathPlane({0, 0, 5}, kZ), 10, 0, kPi / 2);
  VekTopData data = AtLevel(kVekNewestLevel);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &ruling, &ring, &cylinder, 2));
  corner->SetCurvatureOrientations(0, 0);
  corner->SetSupportTrimmingMode(1);
  ASSERT_EQ(corner->Run(), 0);
  ASSERT_EQ(corner->GetNumberOfCorners(), 4);
  const auto unrolled = [](const VekMathPoint& p) { return std::pair{10 * std::atan2(p.y, p.x), p.z}; };
  std::vector<std::pair<double, double>> ends;
  for (corner->BeginningCorner(); corner->NextCorner();) {
    const VekBody& wire = *corner->GetCorner(nullptr);
    ASSERT_EQ(wire.GetNbDomains(), 1);
    const std::vector<VekMathPoint> points = DensePoints(wire);
    for (const VekMathPoint& p : points) EXPECT_NEAR(std::hypot(p.x, p.y), 10, 1e-6);
    EXPECT_LT(LargestTurn(points), 0.5);
    // One end at an end of the ruling, the other at an end of the ring.
    auto first = unrolled(points.front()), last = unrolled(points.back());
    if (std::abs(first.first - 8) > 1e-3) std::swap(first, last);
    EXPECT_NEAR(first.first, 8, 1e-3);
    EXPECT_NEAR(std::min(first.second, 10 - first.second), 0, 1e-3);
    EXPECT_NEAR(last.second, 5, 1e-3);
    const bool near_start = last.first < 8;
    EXPECT_NEAR(last.first, near_start ? 0 : 5 * kPi, 1e-3);
    EXPECT_NEAR(LengthOf(points), 3 + (near_start ? 6 : 5 * kPi - 10) + kPi, 1e-3);
    ends.emplace_back(std::round(first.second), std::round(last.first));
    const OcctVerdict verdict = CheckWithOcct(wire);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
  }
  EXPECT_THAT(ends, testing::UnorderedElementsAre(std::pair{0.0, 0.0}, std::pair{0.0, 16.0}, std::pair{10.0, 0.0},
                                                  std::pair{10.0, 16.0}));
  // The ruling's side only: the ring does not go on into the wire and is reported deleted.
  corner->SetSupportTrim(2, 0);
  ASSERT_EQ(corner->Run(), 0);
  for (corner->BeginningCorner(); corner->NextCorner();) {
    VekNoxJournalList corner_journal;
    const VekBody& wire = *corner->GetCorner(&corner_journal);
    EXPECT_NEAR(LengthOf(DensePoints(wire)), 3 + kPi, 1e-3);
    // The arc comes from both inputs; of the ring nothing else is left, of the ruling its part in the wire.
    ASSERT_EQ(wire.GetEdges().size(), 2u);
    const std::vector<VekEdge*> from_ring = corner_journal.FindLasts<VekEdge>(*ring.GetEdges().front());
    const std::vector<VekEdge*> from_ruling = corner_journal.FindLasts<VekEdge>(*ruling.GetEdges().front());
    ASSERT_EQ(from_ring.size(), 1u);
    ASSERT_EQ(from_ruling.size(), 2u);
    for (const VekEdge* edge : from_ruling) EXPECT_TRUE(wire.Contains(*edge));
    EXPECT_TRUE(std::ranges::find(from_ruling, from_ring.front()) != from_ruling.end());
  }

  // On the half sphere the great circles run 5 from their crossing each way and the contacts lie 5 lambda from it,
  // lambda = asin(tan 0.2) (the right spherical triangle of the crossing, a foot and the centre): the trimmed wire
  // holds 10 (1 - lambda) of the inputs and the arc.
  VekBody& sphere = Revolve(ArcThrough({0, 0, -5}, {5, 0, 0}, {0, 0, 5}), kOrigin, kZ, kPi);
  const double c1 = 5 * std::cos(1.0), s1 = 5 * std::sin(1.0);
  VekBody& equator = ArcThrough({-s1, c1, 0}, {0, 5, 0}, {s1, c1, 0});
  VekBody& meridian = ArcThrough({0, c1, -s1}, {0, 5, 0}, {0, c1, s1});
  const auto on_sphere = Own(CreateTopCornerBiTgt(&factory, &data, &equator, &meridian, &sphere, 1));
  on_sphere->SetCurvatureOrientations(0, 0);
  on_sphere->SetSupportTrimmingMode(1);
  ASSERT_EQ(on_sphere->Run(), 0);
  ASSERT_EQ(on_sphere->GetNumberOfCorners(), 4);
  const double lambda = std::asin(std::tan(0.2));
  const double arc = 2 * std::atan(std::tan(lambda) / std::sin(0.2)) * 5 * std::sin(0.2);
  const VekMathPoint input_ends[] = {{-s1, c1, 0}, {s1, c1, 0}, {0, c1, -s1}, {0, c1, s1}};
  for (on_sphere->BeginningCorner(); on_sphere->NextCorner();) {
    const VekBody& wire = *on_sphere->GetCorner(nullptr);
    const std::vector<VekMathPoint> points = DensePoints(wire);
    for (const VekMathPoint& p : points) EXPECT_NEAR(p.DistanceTo(kOrigin), 5, 1e-6);
    EXPECT_LT(LargestTurn(points), 0.5);
    EXPECT_NEAR(LengthOf(points), 10 * (1 - lambda) + arc, 1e-3);
    for (const VekMathPoint& end : {points.front(), points.back()}) {
      double nearest = VekMathInfinite;
      for (const VekMathPoint& input_end : input_ends) nearest = std::min(nearest, end.DistanceTo(input_end));
      EXPECT_LT(nearest, 1e-3);
    }
    const OcctVerdict verdict = CheckWithOcct(wire);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
  }
}

TEST_F(CornerTest, KernelCornerOnASphereIsAGeodesicCircle) {
  // Two great circles of the sphere of radius 5 crossing at right angles at (0, 5, 0). A corner of geodesic radius 1
  // has its centre at 1 from both: |x| = |z| = 5 sin 0.2. In the right triangle of the crossing, a foot and the centre,
  // the legs are lambda = asin(tan 0.2) along a circle and 0.2 to the centre: the arc turns by 2 atan(tan lambda /
  // sin 0.2) on a circle of radius 5 sin 0.2.
  // Half the sphere, y >= 0, as one face.
  VekBody& sphere = Revolve(ArcThrough({0, 0, -5}, {5, 0, 0}, {0, 0, 5}), kOrigin, kZ, kPi);
  const double c1 = 5 * std::cos(1.0), s1 = 5 * std::sin(1.0);
  VekBody& equator = ArcThrough({-s1, c1, 0}, {0, 5, 0}, {s1, c1, 0});
  VekBody& meridian = ArcThrough({0, c1, -s1}, {0, 5, 0}, {0, c1, s1});
  VekTopData data = AtLevel(kVekNewestLevel);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &equator, &meridian, &sphere, 1));
  corner->SetCurvatureOrientations(0, 0);
  ASSERT_EQ(corner->Run(), 0);
  EXPECT_EQ(corner->GetNumberOfCorners(), 4);
  const double offset = 5 * std::sin(0.2);
  const double lambda = std::asin(std::tan(0.2));
  const double turn = 2 * std::atan(std::tan(lambda) / std::sin(0.2));
  for (corner->BeginningCorner(); corner->NextCorner();) {
    const std::vector<VekMathPoint> points = DensePoints(*corner->GetCorner(nullptr));
    const VekMathPoint middle = points[points.size() / 2];
    const VekMathPoint center{std::copysign(offset, middle.x), std::sqrt(25 - 2 * offset * offset),
                              std::copysign(offset, middle.z)};
    for (const VekMathPoint& p : points) {
      EXPECT_NEAR(p.DistanceTo(kOrigin), 5, 1e-6);
      const double cosine = (p.x * center.x + p.y * center.y + p.z * center.z) / 25;
      EXPECT_NEAR(5 * std::acos(std::clamp(cosine, -1.0, 1.0)), 1, 1e-3);
    }
    EXPECT_NEAR(LengthOf(points), turn * offset, 1e-3);
  }
}

TEST_F(CornerTest, PointOnCurveCorners) {
  VekTopData data = AtLevel(below_unified);
  {
    VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
    VekBody& q = Point({3, 1, 0});
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &q, &plane, &data));
    const std::vector<SampledArc> arcs = Corners(*corner);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_THAT(arcs[0].center, IsAt({3, 3, 0}, 1e-3));
    EXPECT_NEAR(arcs[0].radius, 3, 1e-3);
    // It touches the x axis at the foot of Q.
    EXPECT_NEAR(std::min(arcs[0].start.DistanceTo({3, 0, 0}), arcs[0].end.DistanceTo({3, 0, 0})), 0, 1e-3);
  }
  {
    VekBody& c2 = Line({-3, 4, 0}, {3, 4, 0});
    VekBody& q = Point({0, 5, 0});
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &right_parabola, &c2, &q, &plane, &data));
    const std::vector<SampledArc> arcs = Corners(*corner);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_THAT(arcs[0].center, IsAt({0, 2.5, 0}, 1e-3));
    EXPECT_NEAR(arcs[0].radius, 1.5, 1e-3);
  }
  {
    VekBody& c1 = Line({-10, 8, 0}, {-2, 8, 0});
    VekBody& c2 = Polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    VekBody& q = Point({6, -1, 0});
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &c1, &c2, &q, &plane, &data));
    EXPECT_TRUE(FailsCleanly([&] { corner->Run(); }, "TopOpInPointOnVertex_ERR_6312"));
  }
}

TEST_F(CornerTest, PointOnCurveCornersAtTheSeamOfAClosedCurve) {
  // A closed curve is one closed edge however many edges its wire has: at its seam, (5, 0) here, the corner is
  // tangent to it there. The circle through P = (5, 0) centred on the x axis touches x = 8 with r = 1.5 and x = -8
  // with r = 6.5.
  VekTopData data = AtLevel(below_unified);
  VekBody& circle = Circle({0, 0, 0}, kZ, 5);
  Points round;
  for (int k = 0; k < 8; ++k) round.push_back({5 * std::cos(k * kPi / 4), 5 * std::sin(k * kPi / 4), 0});
  // Symmetric about the x axis, so vertical at its first point.
  VekBody& spline = ClosedSpline(round);
  VekBody& right = Line({8, -10, 0}, {8, 10, 0});
  VekBody& left = Line({-8, -10, 0}, {-8, 10, 0});
  const std::tuple<const char*, VekBody*, VekBody*, VekMathPoint, VekMathPoint, double> cases[] = {
      {"circle, on the seam", &circle, &right, {7, 0, 0}, {6.5, 0, 0}, 1.5},
      {"circle, just after the seam", &circle, &right, {7, 1e-7, 0}, {6.5, 0, 0}, 1.5},
      {"circle, just before the seam", &circle, &right, {7, -5e-4, 0}, {6.5, 0, 0}, 1.5},
      {"circle, the other side", &circle, &left, {7, 0, 0}, {-1.5, 0, 0}, 6.5},
      {"reversed circle", &Reversed(circle), &right, {7, 0, 0}, {6.5, 0, 0}, 1.5},
      {"closed spline", &spline, &right, {7, 0, 0}, {6.5, 0, 0}, 1.5},
  };
  for (const auto& [name, c2, c1, at, center, radius] : cases) {
    SCOPED_TRACE(name);
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, c1, c2, &Point(at), &plane, &data));
    const std::vector<SampledArc> arcs = Corners(*corner);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_THAT(arcs[0].center, IsAt(center, 1e-3));
    EXPECT_NEAR(arcs[0].radius, radius, 1e-3);
  }
  // Two arcs that meet smoothly are two edges: their closing vertex is refused, their inner vertex is not.
  VekBody& halves =
      Chain({Arc({0, 0, 0}, 5, kPi), Arc(VekMathPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 5, kPi, 2 * kPi)});
  const auto closing = Own(CreateTopCornerTgtByPoint(&factory, &right, &halves, &Point({7, 0, 0}), &plane, &data));
  EXPECT_TRUE(FailsCleanly([&] { closing->Run(); }, "TopOpInPointOnVertex_ERR_6312"));
  const auto inner = Own(CreateTopCornerTgtByPoint(&factory, &right, &halves, &Point({-7, 0, 0}), &plane, &data));
  const std::vector<SampledArc> arcs = Corners(*inner);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_THAT(arcs[0].center, IsAt({1.5, 0, 0}, 1e-3));
  EXPECT_NEAR(arcs[0].radius, 6.5, 1e-3);
}

TEST_F(CornerTest, TriTangentCorners) {
  VekTopData data = AtLevel(below_unified);
  const auto circle_of = [&](VekBody& a, VekBody& b, VekBody& c) {
    const auto corner = Own(CreateTopCornerTriTangent(&factory, &a, &b, &c, &plane, &data));
    corner->SetCurvatureOrientations(0, 0, 0);
    return Corners(*corner);
  };
  {
    // The sides of the triangle (0, 0), (4, 0), (0, 3): its incircle.
    const std::vector<SampledArc> arcs =
        circle_of(Line({0, 0, 0}, {4, 0, 0}), Line({4, 0, 0}, {0, 3, 0}), Line({0, 3, 0}, {0, 0, 0}));
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_THAT(arcs[0].center, IsAt({1, 1, 0}, 1e-3));
    EXPECT_NEAR(arcs[0].radius, 1, 1e-3);
  }
  {
    const std::vector<SampledArc> arcs = circle_of(Point({0, 0, 0}), Point({4, 0, 0}), Point({0, 3, 0}));
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_THAT(arcs[0].center, IsAt({2, 1.5, 0}, 1e-3));
    EXPECT_NEAR(arcs[0].radius, 2.5, 1e-3);
    // The arc runs from the first point through the second to the third.
    EXPECT_THAT(arcs[0].start, IsAt({0, 0, 0}, 1e-3));
    EXPECT_THAT(arcs[0].end, IsAt({0, 3, 0}, 1e-3));
  }
  {
    int matches = 0;
    for (const SampledArc& arc : circle_of(left_parabola, right_parabola, Line({-3, 4, 0}, {3, 4, 0}))) {
      if (arc.center.DistanceTo({0, 2.5, 0}) < 1e-3 && std::abs(arc.radius - 1.5) < 1e-3) ++matches;
    }
    EXPECT_EQ(matches, 1);
  }
  const auto on_curve = Own(CreateTopCornerTriTangent(&factory, &x_axis, &Point({3, 0, 0}), &y_axis, &plane, &data));
  EXPECT_THAT([&] { on_curve->Run(); }, ThrowsKey("TopOpInTritangentCorner_ERR_6323"));
}

TEST_F(CornerTest, TriTangentRedundancyFollowsTheLevel) {
  // The incircle touches the third side at the vertex (0, 1) between two of its edges, so it is found from both.
  VekBody& a = Polyline({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}});
  VekBody& b = Line({4, 0, 0}, {0, 3, 0});
  VekBody& c = Polyline({{0, 3, 0}, {0, 1, 0}, {0, 0, 0}});
  const auto count_at = [&](short level) {
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerTriTangent(&factory, &a, &b, &c, &plane, &data));
    return Corners(*corner).size();
  };
  EXPECT_EQ(count_at(VekNoxVersionLevel_Corner_TriTgt_Redondancy3Inputs), 1u);
  EXPECT_EQ(count_at(VekNoxVersionLevel_Corner_TriTangent_PosagePtContact), 1u);
  // Below the placing of the contacts nothing is found equal: the incircle comes once per edge that touches it.
  EXPECT_EQ(count_at(VekNoxVersionLevel_Corner_TriTangent_Redondancy), 2u);
}

TEST_F(CornerTest, CornersReplayInANewFactory) {
  VekTopData data = AtLevel(below_unified);
  VekBody& q = Point({3, 1, 0});
  VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
  std::unique_ptr<VekTopCorner> corners[4] = {
      Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2)),
      Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2)),
      Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &q, &plane, &data)),
      Own(CreateTopCornerTriTangent(&factory, &Point({0, 0, 0}), &Point({4, 0, 0}), &Point({0, 3, 0}), &plane, &data))};
  corners[0]->SetCurvatureOrientations(0, 0);
  corners[0]->SetCircleMode(VekCircleMode::kAngular, 0.5, 2);
  corners[1]->SetCurvatureOrientations(1, -1);
  corners[1]->SetSupportTrim(1, 1);
  corners[2]->SetCurvatureOrientations(0, -1);
  for (auto& corner : corners) {
    SCOPED_TRACE(*corner->GetOperatorId());
    EXPECT_TRUE(RunsAndReplays(*corner));
  }
}

TEST_F(CornerTest, PointAndCurveGiveTheSameCornersInEitherOrder) {
  VekTopData data = AtLevel(below_unified);
  VekBody& point = Point({0, 3, 0});
  for (const bool point_first : {true, false}) {
    SCOPED_TRACE(point_first);
    const auto corner = Own(point_first ? CreateTopCornerBiTgt(&factory, &data, &point, &x_axis, &plane, 2)
                                        : CreateTopCornerBiTgt(&factory, &data, &x_axis, &point, &plane, 2));
    ASSERT_EQ(corner->Run(), 0);
    // Through (0, 3) and tangent to the x axis: centres (+-sqrt 3, 2).
    std::vector<double> xs;
    for (corner->BeginningCorner(); corner->NextCorner();) {
      VekMathPoint center;
      double radius = 0;
      corner->GetCurCircle(center, radius);
      EXPECT_NEAR(center.y, 2, 1e-9);
      xs.push_back(center.x);
      // The orientations follow the caller's order; the point's is -1.
      short o[3];
      corner->GetCurOrients(o[0], o[1], o[2]);
      EXPECT_EQ(o[point_first ? 0 : 1], -1);
      EXPECT_EQ(o[point_first ? 1 : 0], 1);
      const std::vector<VekCell*> cells = corner->GetSolutionCells(static_cast<int>(xs.size()));
      ASSERT_EQ(cells.size(), 2u);
      EXPECT_EQ(cells[point_first ? 0 : 1], point.GetVertices().front());
    }
    EXPECT_THAT(xs, testing::UnorderedElementsAre(testing::DoubleNear(std::sqrt(3.0), 1e-9),
                                                  testing::DoubleNear(-std::sqrt(3.0), 1e-9)));
  }
}

TEST_F(CornerTest, StreamsLoadOnlyWholeAndOfKnownVersions) {
  VekTopData data = AtLevel(below_unified);
  VekBody& q = Point({3, 1, 0});
  VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
  const auto bi_tangent = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
  bi_tangent->SetCircleMode(VekCircleMode::kAngular, 0.5, 2);
  ExpectLoadsOnlyWhole(*bi_tangent, VekLoadTopologicalCornerBiTgtRad, 1, 1);
  ExpectLoadsOnlyWhole(*Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &q, &plane, &data)),
                       VekLoadTopologicalCornerCrvPocCx2, 1, 1);
  ExpectLoadsOnlyWhole(*Own(CreateTopCornerTriTangent(&factory, &c1, &x_axis, &q, &plane, &data)),
                       VekLoadTopologicalCornerTriTgtCx2, 1, 1);
}

/// A corner's replay block as written from the fields given, after the common part of a recorded corner.
struct CornerBlock {
  short version = 1;
  std::optional<double> radius;  ///< The bi-tangent corner's, which comes first.
  std::vector<std::int32_t> curvature, tangent;
  std::int32_t begin = 0;
  std::int32_t mode = 0;
  std::vector<std::int32_t> trims{0};

  std::unique_ptr<VekTopCorner> Load(VekTopCorner& recorded, VekLoader* load) const {
    VekNoxStream stream;
    recorded.VekTopOperator::WriteInput(stream);
    stream.OpenWriteStreamHeader(1);
    stream.WriteShort(version);
    if (radius) stream.WriteDouble(*radius);
    for (const std::int32_t value : curvature) stream.WriteLong(value);
    for (const std::int32_t value : tangent) stream.WriteLong(value);
    stream.WriteLong(begin);
    stream.WriteLong(mode);
    if (radius && mode == 2) {
      stream.WriteDouble(0.5);
      stream.WriteDouble(2);
    }
    for (const std::int32_t value : trims) stream.WriteLong(value);
    stream.CloseWriteStreamHeader();
    VekNoxStream written(stream.GetBytes());
    return std::unique_ptr<VekTopCorner>(dynamic_cast<VekTopCorner*>(load(written, 1, 1)));
  }
};

TEST_F(CornerTest, LoadersRefuseOrientationsAndCircleModesOutsideTheirValues) {
  VekTopData data = AtLevel(below_unified);
  VekBody& q = Point({3, 1, 0});
  VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
  struct Kind {
    std::unique_ptr<VekTopCorner> recorded;
    VekLoader* load;
    CornerBlock block;
  };
  Kind kinds[3] = {{Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2)),
                    VekLoadTopologicalCornerBiTgtRad,
                    {3, 2.0, {0, 0}, {0, 0}, 0, 0, {0, 0}}},
                   {Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &q, &plane, &data)),
                    VekLoadTopologicalCornerCrvPocCx2,
                    {1, std::nullopt, {0, 0}, {0, 0}, 0, 0, {0}}},
                   {Own(CreateTopCornerTriTangent(&factory, &c1, &x_axis, &q, &plane, &data)),
                    VekLoadTopologicalCornerTriTgtCx2,
                    {1, std::nullopt, {1, 1, 0}, {0, 0, 0}, 0, 0, {0}}}};
  for (Kind& kind : kinds) {
    SCOPED_TRACE(*kind.recorded->GetOperatorId());
    const std::size_t count = kind.block.curvature.size();
    // Every value of each code loads as itself.
    for (const int side : {-1, 0, 1}) {
      for (const int mode : {0, 1, 2, 3}) {
        CornerBlock known = kind.block;
        known.curvature.assign(count, side);
        known.tangent.assign(count, -side);
        known.mode = mode;
        const std::unique_ptr<VekTopCorner> loaded = known.Load(*kind.recorded, kind.load);
        ASSERT_TRUE(loaded) << side << " " << mode;
        for (int k = 1; k <= static_cast<int>(count); ++k) {
          EXPECT_EQ(loaded->GetCurvatureOrientation(k), side);
          EXPECT_EQ(loaded->GetTangentOrientation(k), -side);
        }
        VekCircleMode loaded_mode;
        double angles[2];
        loaded->GetCircleMode(loaded_mode, angles[0], angles[1]);
        EXPECT_EQ(static_cast<int>(loaded_mode), mode);
      }
    }
    // Any other value of any of them refuses the whole stream, which loads nothing.
    std::vector<CornerBlock> refused;
    for (std::size_t k = 0; k < count; ++k) {
      for (const std::int32_t bad : {2, -2, 1000}) {
        refused.push_back(kind.block);
        refused.back().curvature[k] = bad;
        refused.push_back(kind.block);
        refused.back().tangent[k] = bad;
      }
    }
    for (const std::int32_t bad : {-1, 4, 1 << 30}) {
      refused.push_back(kind.block);
      refused.back().mode = bad;
    }
    for (std::size_t i = 0; i < refused.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(refused[i].Load(*kind.recorded, kind.load));
    }
  }
}

TEST_F(CornerTest, DumpsListTheSettings) {
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerTriTangent(&factory, &x_axis, &y_axis, &Point({5, 5, 0}), &plane, &data));
  corner->SetTangentOrientation(-1, 2);
  std::string text;
  VekNoxOutput output(text);
  corner->Dump(output);
  EXPECT_THAT(text, testing::HasSubstr("Topological Corner Tri Tangent operator\n"));
  EXPECT_THAT(text, testing::HasSubstr("- Curvature Orientation  : 1    1    0\n"));
  EXPECT_THAT(text, testing::HasSubstr("- Tangent Orientation    : 0    -1    0\n"));
  EXPECT_THAT(text, testing::HasSubstr("- Circle Mode : Direct\n"));

  VekTopData older = AtLevel(below_unified);
  const auto bi_tangent = Own(CreateTopCornerBiTgt(&factory, &older, &x_axis, &y_axis, &plane, 2.5));
  bi_tangent->SetCircleMode(VekCircleMode::kAngular, 1, 2);
  bi_tangent->SetSupportTrim(2, -1);
  text.clear();
  bi_tangent->Dump(output);
  EXPECT_THAT(text, testing::HasSubstr("Topological Corner Bi Tangent Radius operator ( planar )\n"));
  EXPECT_THAT(text, testing::HasSubstr("- Radius : 2.5\n"));
  EXPECT_THAT(text, testing::HasSubstr("- Circle Mode : Angular\n- Start Angle : 1\n- End Angle : 2\n\n"));
  EXPECT_THAT(text, testing::HasSubstr("- Trim mode : 0    -1\n"));
}

}  // namespace

namespace {

/// Points of a body's wires, densely along each edge.
std::vector<VekMathPoint> PointsOf(const VekBody& body, int per_edge = 2000) {
  std::vector<VekMathPoint> points;
  for (const VekWire* wire : body.GetWires()) {
    for (const auto [edge, sign] : wire->GetOrientedEdges()) {
      const auto span = edge->GetSpan(sign);
      for (int i = 0; i <= per_edge; ++i) points.push_back(edge->GetPoint(span.At(i / double(per_edge))));
    }
  }
  return points;
}

double DistanceTo(const std::vector<VekMathPoint>& points, const VekMathPoint& at) {
  double best = std::numeric_limits<double>::infinity();
  for (const VekMathPoint& p : points) best = std::min(best, p.DistanceTo(at));
  return best;
}

/// The circle of an arc in space, from three of its points, and its turn about a normal.
struct SpaceArc {
  VekMathPoint center;
  double radius = 0;
  double turn = 0;
  std::vector<VekMathPoint> points;
};

SpaceArc Fit(const VekBody& body, const VekMathVector& normal) {
  SpaceArc arc;
  arc.points = PointsOf(body);
  const VekMathPoint a = arc.points.front(), b = arc.points[arc.points.size() / 3],
                     c = arc.points[2 * arc.points.size() / 3];
  const VekMathVector ab = b - a, ac = c - a;
  const VekMathVector n = ab.Cross(ac);
  const VekMathVector to = (n.Cross(ab) * ac.Dot(ac) + ac.Cross(n) * ab.Dot(ab)) / (2 * n.Dot(n));
  arc.center = a + to;
  arc.radius = to.Norm();
  for (std::size_t i = 1; i < arc.points.size(); ++i)
    arc.turn += std::atan2(normal.Dot((arc.points[i - 1] - arc.center).Cross(arc.points[i] - arc.center)),
                           (arc.points[i - 1] - arc.center).Dot(arc.points[i] - arc.center));
  return arc;
}

}  // namespace

TEST_F(CornerTest, BiTangentCornersTouchBothInputsWhateverTheirShape) {
  struct Case {
    const char* name;
    VekBody* first;
    VekBody* second;
    double radius;
    int count;  ///< From the figure; -1 where it is not worked out.
  };
  VekBody& circle = Circle({0, 0, 0}, kZ, 3);
  // Centre (4, 0): the one circle 4 away from both centres.
  VekBody& apart = Circle({8, 0, 0}, kZ, 3);
  // Touching at (3, 0): centres (3, +-sqrt(3.5^2 - 9)).
  VekBody& touching = Circle({6, 0, 0}, kZ, 3);
  // Below y = 3 and outside the ellipse, on either side of its top.
  VekBody& ellipse = Ellipse(VekMathPlane({0, 0, 0}, kX, kY), 5, 2);
  VekBody& line_above = Line({-10, 3, 0}, {10, 3, 0});
  VekBody& spline = Spline({{-6, -1, 0}, {-2, 2, 0}, {2, -2, 0}, {6, 1, 0}});
  const Case cases[] = {
      {"apart circles", &circle, &apart, 1, 1},
      {"touching circles", &circle, &touching, 0.5, 2},
      {"ellipse and line", &ellipse, &line_above, 0.7, 2},
      {"reversed ellipse and line", &Reversed(ellipse), &Reversed(line_above), 0.7, 2},
      {"spline and axis", &spline, &x_axis, 0.5, -1},
      {"reversed spline and axis", &Reversed(spline), &x_axis, 0.5, -1},
  };
  for (const short level : {kVekNewestLevel, below_unified}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(VekText(c.name, " at level ", level));
      VekTopData data = AtLevel(level);
      const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, c.first, c.second, &plane, c.radius));
      corner->SetCurvatureOrientations(0, 0);
      ASSERT_EQ(corner->Run(), 0);
      const std::vector<VekMathPoint> inputs[2] = {PointsOf(*c.first, 20000), PointsOf(*c.second, 20000)};
      int count = 0;
      for (corner->BeginningCorner(); corner->NextCorner(); ++count) {
        const SpaceArc arc = Fit(*corner->GetCorner(nullptr), kZ);
        EXPECT_NEAR(arc.radius, c.radius, 1e-3);
        EXPECT_GT(arc.turn, 0);
        for (const std::vector<VekMathPoint>& input : inputs) {
          // Tangent: the input keeps the radius from the centre, and one end of the arc lies on it.
          EXPECT_NEAR(DistanceTo(input, arc.center), c.radius, 1e-3);
          EXPECT_LT(std::min(DistanceTo(input, arc.points.front()), DistanceTo(input, arc.points.back())), 2e-3);
        }
      }
      if (c.count >= 0) {
        EXPECT_EQ(count, c.count);
      } else {
        EXPECT_GT(count, 0);
      }
    }
  }
}

TEST_F(CornerTest, BiTangentCornersOnEveryArcOfAWavySpline) {
  // A spline through 41 points that zigzag between y = -1 and 1, and the line y = 1.5: near each of its 20 crests a
  // circle of radius 0.4 under the line touches it on either side. The expected centres are where the wave's offset
  // polylines at 0.4 cross the line's, found by sampling alone; those within 1 of the wave's ends are left out, where
  // the sampled offset is one-sided.
  std::vector<VekMathPoint> zigzag;
  for (int i = 0; i <= 40; ++i) zigzag.emplace_back(0.5 * i, i % 2 ? 1.0 : -1.0, 0);
  VekBody& wave = Spline(zigzag);
  VekBody& line = Line({-1, 1.5, 0}, {21, 1.5, 0});
  const double r = 0.4;
  const std::vector<VekMathPoint> points = PointsOf(wave, 6000);
  std::vector<VekMathPoint> expected;
  // The offset of each sample along the normal there (by its neighbours), joined into a polyline.
  const auto offset = [&](std::size_t i, double side) {
    const VekMathVector step = points[std::min(i + 1, points.size() - 1)] - points[i == 0 ? 0 : i - 1];
    return points[i] + side * r * VekMathVector(-step.y, step.x, 0) / step.Norm();
  };
  for (const double side : {-1.0, 1.0}) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const VekMathPoint a = offset(i, side), b = offset(i + 1, side);
      // Where the offset crosses the line's offset y = 1.1 (the one below it).
      if ((a.y - 1.1) * (b.y - 1.1) > 0 || a.y == b.y) continue;
      const VekMathPoint at = a + (b - a) * ((1.1 - a.y) / (b.y - a.y));
      if (at.x < 1 || at.x > 19) continue;
      if (std::none_of(expected.begin(), expected.end(),
                       [&](const VekMathPoint& e) { return e.DistanceTo(at) < 1e-2; }))
        expected.push_back(at);
    }
  }
  ASSERT_GE(expected.size(), 36u);
  for (const short level : {kVekNewestLevel, below_unified}) {
    SCOPED_TRACE(level);
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &wave, &line, &plane, r));
    corner->SetCurvatureOrientations(0, 0);
    ASSERT_EQ(corner->Run(), 0);
    std::vector<VekMathPoint> centers;
    for (corner->BeginningCorner(); corner->NextCorner();) {
      const SpaceArc arc = Fit(*corner->GetCorner(nullptr), kZ);
      EXPECT_NEAR(arc.radius, r, 1e-3);
      // One end on the wave, the other on the line. Near a crest that bends tighter than the radius the circle may
      // touch the wave from inside the bend, as the offsets cross there too.
      const VekMathPoint ends[2] = {arc.points.front(), arc.points.back()};
      EXPECT_LT(std::min(Distance(ends[0], wave) + std::abs(ends[1].y - 1.5),
                         Distance(ends[1], wave) + std::abs(ends[0].y - 1.5)),
                2e-3);
      centers.push_back(arc.center);
    }
    for (const VekMathPoint& e : expected)
      EXPECT_LT(DistanceTo(centers, e), 2e-2) << "no corner centred near (" << e.x << ", " << e.y << ")";
  }
  // The second attempt (which a begin of corner that the own search keeps nothing for brings about) checks each
  // corner at its contacts, where the wave rises so steeply near its start that the nearest of its samples lies on
  // another slope: it keeps them all the same, as the own search found them.
  VekTopData data = AtLevel(below_unified);
  std::size_t counts[2] = {};
  for (const int begin : {0, 3}) {
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &wave, &line, &plane, r));
    corner->SetCurvatureOrientations(0, 0);
    corner->SetBeginOfCorner(begin);
    ASSERT_EQ(corner->Run(), 0);
    counts[begin == 0 ? 0 : 1] = static_cast<std::size_t>(corner->GetNumberOfCorners());
  }
  EXPECT_GE(counts[0], expected.size());
  EXPECT_EQ(counts[1], counts[0]);
}

TEST_F(CornerTest, ReversedWiresGiveTheSameCorners) {
  VekBody& reversed_axis = Reversed(x_axis);
  for (const short level : {kVekNewestLevel, below_unified}) {
    SCOPED_TRACE(level);
    VekTopData data = AtLevel(level);
    const auto bi_tangent = Own(CreateTopCornerBiTgt(&factory, &data, &reversed_axis, &y_axis, &plane, 2));
    bi_tangent->SetCurvatureOrientations(0, 0);
    std::vector<VekMathPoint> centers;
    for (const SampledArc& arc : Corners(*bi_tangent)) centers.push_back(arc.center);
    EXPECT_THAT(centers, testing::UnorderedElementsAre(IsAt({2, 2, 0}, 1e-3), IsAt({-2, 2, 0}, 1e-3),
                                                       IsAt({2, -2, 0}, 1e-3), IsAt({-2, -2, 0}, 1e-3)));
  }
  // The foot of the point on the reversed axis: tangent there at (3, 0), and to the y axis on either side.
  VekTopData data = AtLevel(below_unified);
  VekBody& q = Point({3, 1, 0});
  const auto on_curve = Own(CreateTopCornerTgtByPoint(&factory, &Reversed(y_axis), &reversed_axis, &q, &plane, &data));
  std::vector<VekMathPoint> centers;
  for (const SampledArc& arc : Corners(*on_curve)) {
    EXPECT_NEAR(arc.radius, 3, 1e-3);
    centers.push_back(arc.center);
  }
  EXPECT_THAT(centers, testing::UnorderedElementsAre(IsAt({3, 3, 0}, 1e-3), IsAt({3, -3, 0}, 1e-3)));
}

TEST_F(CornerTest, FarAnglesOfTheAngularModeGiveTheirArc) {
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
  corner->SetCurvatureOrientations(1, 1);
  // Exact doubles 1.5 apart, some 10^14 turns away.
  corner->SetCircleMode(VekCircleMode::kAngular, 1e15, 1e15 + 1.5);
  const std::vector<SampledArc> arcs = Corners(*corner);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_NEAR(arcs[0].length, 2 * 1.5, 1e-3);
  EXPECT_NEAR(arcs[0].turn, 1.5, 0.5_deg);
  // Angles that give no arc are refused, and the mode stays as it was.
  const double infinite = std::numeric_limits<double>::infinity();
  for (const auto& [start, end] : {std::pair{infinite, 1.0}, {0.5, std::nan("")}, {-infinite, infinite}}) {
    EXPECT_THAT([&] { corner->SetCircleMode(VekCircleMode::kAngular, start, end); }, ThrowsKey("TopOpIntInvalidInput"));
    VekCircleMode mode;
    double angles[2];
    corner->GetCircleMode(mode, angles[0], angles[1]);
    EXPECT_EQ(mode, VekCircleMode::kAngular);
    EXPECT_EQ(angles[0], 1e15);
  }
}

TEST_F(CornerTest, InputsWithoutCornerAreReportedDeleted) {
  // Too far apart for a corner of radius 1.
  VekBody& far_line = Line({-10, 5, 0}, {10, 5, 0});
  VekBody& point = Point({0, 9, 0});
  for (VekBody* second : {&far_line, &point}) {
    for (const int trims : {0, 1, 2}) {
      if (trims > 0 && second == &point) continue;  // a point is not trimmed
      SCOPED_TRACE(VekText(trims, " sides trimmed"));
      journal.Clear();
      VekTopData data = AtLevel(below_unified);
      const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, second, &plane, 1));
      if (trims >= 1) corner->SetSupportTrim(1, 1);
      if (trims == 2) corner->SetSupportTrim(2, 1);
      EXPECT_EQ(corner->Run(), 0);
      EXPECT_EQ(corner->GetNumberOfCorners(), 0);
      // Unless both sides were to be trimmed, every edge and end of both inputs is gone.
      std::vector<const VekGeometry*> cells;
      for (const VekBody* body : {&x_axis, second}) {
        for (const VekEdge* edge : body->GetEdges()) cells.push_back(edge);
        for (const VekVertex* vertex : body->GetVertices()) cells.push_back(vertex);
      }
      for (const VekGeometry* cell : cells) EXPECT_EQ(journal.IsConsumed(*cell), trims < 2);
    }
  }
}

TEST_F(CornerTest, SecondAttemptFindsTheCornersOfInputsOffTheSupportFace) {
  // The own search lays its inputs on the support face; the kernel's corner reads them on the plane and cuts only the
  // arcs by the face, so only it finds these corners.
  const short below_fix = VekNoxVersionLevel_Corner_FixPtOrient - 10;
  // The two axes lie off the square [0.2, 3]^2, which the corner centred at (2, 2) crosses between the angles
  // pi + acos(0.9) and pi + asin(0.9).
  VekBody& square = Face(Rectangle({0.2, 0.2, 0}, 2.8, 2.8));
  const double cut = std::sqrt(1 - 0.81);
  for (const short level : {below_unified, below_fix}) {
    SCOPED_TRACE(level);
    journal.Clear();
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &square, 2));
    ASSERT_TRUE(IsOwn(*corner, "TopologicalCornerBiTgtRad"));
    corner->SetCurvatureOrientations(0, 0);
    // The own search's "TopOpInNotLyingOn" is dropped, since the second attempt finds a corner.
    const std::vector<SampledArc> arcs = Corners(*corner);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].radius, 2, 1e-3);
    EXPECT_THAT(arcs[0].center, IsAt({2, 2, 0}, 1e-3));
    EXPECT_THAT(arcs[0].start, IsAt({0.2, 2 - 2 * cut, 0}, 1e-3));
    EXPECT_THAT(arcs[0].end, IsAt({2 - 2 * cut, 0.2, 0}, 1e-3));
    EXPECT_NEAR(arcs[0].length, 2 * (std::asin(0.9) - std::acos(0.9)), 1e-3);
    EXPECT_GT(arcs[0].turn, 0);
    corner->BeginningCorner();
    ASSERT_TRUE(corner->NextCorner());
    VekMathPoint center;
    double radius = 0;
    ASSERT_EQ(corner->GetCurCircle(center, radius), 0);
    EXPECT_THAT(center, IsAt({2, 2, 0}, 1e-6));
    EXPECT_NEAR(radius, 2, 1e-9);
    short o[3];
    corner->GetCurOrients(o[0], o[1], o[2]);
    EXPECT_EQ(std::tuple(o[0], o[1], o[2]), std::tuple(short{1}, short{-1}, short{1}));
    // The kernel's contacts and cells come along from the level that fixed the point orientation on.
    const VekCell* axes[2] = {x_axis.GetEdges().front(), y_axis.GetEdges().front()};
    if (level == below_fix)
      EXPECT_TRUE(corner->GetSolutionCells(1).empty());
    else
      EXPECT_THAT(corner->GetSolutionCells(1), testing::ElementsAre(axes[0], axes[1]));
    // The run's journal holds the corner once, from both axes and the face.
    const VekBody& arc = *corner->GetCorner(nullptr);
    EXPECT_THAT(journal.FindFirsts(*arc.GetEdges().front()),
                testing::UnorderedElementsAre(axes[0], axes[1], square.GetFaces().front()));
    // Recorded and replayed in a new factory, the run makes its second attempt again.
    EXPECT_TRUE(RunsAndReplays(*corner));
    // Of radius 0.05 no corner reaches the square: the own search's error is thrown.
    const auto small = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &square, 0.05));
    EXPECT_TRUE(FailsCleanly([&] { small->Run(); }, "TopOpInNotLyingOn"));
  }
  // A point in a hole of the face: through (0, 3) and tangent to the x axis, the circles centred at (+-sqrt 3, 2),
  // each cut where it leaves the hole [-0.5, 0.5] x [2.5, 3.5], at y = 2.5.
  VekBody& holed = Face(Rectangle({-50, -50, 0}, 100, 100), {Rectangle({-0.5, 2.5, 0}, 1, 1)});
  VekBody& point = Point({0, 3, 0});
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &point, &holed, 2));
  ASSERT_EQ(corner->Run(), 0);
  ASSERT_EQ(corner->GetNumberOfCorners(), 2);
  std::vector<double> xs;
  for (corner->BeginningCorner(); corner->NextCorner();) {
    short o[3];
    corner->GetCurOrients(o[0], o[1], o[2]);
    EXPECT_EQ(std::tuple(o[0], o[1]), std::tuple(short{1}, short{-1}));  // the caller's order: curve, point
    EXPECT_EQ(corner->GetSolutionCells(static_cast<int>(xs.size()) + 1)[1], point.GetVertices().front());
    const SampledArc arc = Sample(*corner->GetCorner(nullptr));
    EXPECT_NEAR(arc.center.y, 2, 1e-3);
    EXPECT_NEAR(arc.radius, 2, 1e-3);
    EXPECT_NEAR(arc.length, 2 * (kPi / 2 + std::asin(0.25)), 1e-3);
    xs.push_back(arc.center.x);
  }
  EXPECT_THAT(xs, testing::UnorderedElementsAre(testing::DoubleNear(std::sqrt(3.0), 1e-3),
                                                testing::DoubleNear(-std::sqrt(3.0), 1e-3)));
}

TEST_F(CornerTest, CurvesThatCrossTheSupportFaceOnlyBrieflyLieOnIt) {
  // A frame 1 wide round a hole 11 wide: the line and the arch cross it near x = 6 only, where their points at every
  // eighth of their parameter miss it (at 5.125 in the hole, at 6.75 outside), and so does the half axis near y = 6.
  // Their parts on the frame are far from any corner of radius 2, and the corners of the whole inputs lie in the hole,
  // so there is no corner, and that is no error: the inputs lie on the support.
  VekBody& frame = Face(Rectangle({-6.5, -6.5, 0}, 13, 13), {Rectangle({-5.5, -5.5, 0}, 11, 11)});
  VekBody& line = Line({-3, 0, 0}, {10, 0, 0});
  VekBody& arch = Bezier({{-3, 0.5, 0}, {3.5, -0.5, 0}, {10, 0.5, 0}});
  VekBody& half_axis = Line({0, -3, 0}, {0, 10, 0});
  for (VekBody* first : {&line, &arch}) {
    SCOPED_TRACE(first == &arch ? "arch" : "line");
    journal.Clear();
    VekTopData data = AtLevel(below_unified);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, first, &half_axis, &frame, 2));
    corner->SetCurvatureOrientations(0, 0);
    EXPECT_EQ(corner->Run(), 0);
    EXPECT_EQ(corner->GetNumberOfCorners(), 0);
    EXPECT_TRUE(journal.IsConsumed(*first->GetEdges().front()));
  }
  // The whole axes cross the frame on both sides: they lie on it in two parts each.
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &frame, 2));
  EXPECT_TRUE(FailsCleanly([&] { corner->Run(); }, "TopOpInCornerLayDownMultiDomain_ERR_6321"));
}

TEST_F(CornerTest, OwnSearchTakesOnlyThePartsOfItsInputsOnTheSupportFace) {
  // The face [-1, 10] x [-5, 5] holds the x axis from x = -1 on, so the corners of radius 2 centred at (-2, +-2), which
  // would touch it at (-2, 0), are not found; those centred at (2, +-2) are, whole. The x axis is a polyline whose
  // first edge lies off the face and whose second crosses its border.
  VekBody& face = Face(Rectangle({-1, -5, 0}, 11, 10));
  VekBody& x_line = Polyline({{-10, 0, 0}, {-5, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  const VekWire& wire = *x_line.GetSingleWire();
  const VekCell* edges[2] = {wire.GetOrientedEdge(1).cell, wire.GetOrientedEdge(2).cell};
  const VekCell* y_edge = y_axis.GetEdges().front();
  // From the partial lay-down's level on, the corner names the input edge that holds its contact (the second); below,
  // the one at the place of the laid piece in the wire (the first, which lies wholly off the face).
  const short below_map = VekNoxVersionLevel_Corner_OnPlane_PartiallyLayDownAndRedondancy - 10;
  for (const auto& [level, named] : {std::pair{below_unified, edges[1]}, std::pair{below_map, edges[0]}}) {
    SCOPED_TRACE(level);
    journal.Clear();
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_line, &y_axis, &face, 2));
    corner->SetCurvatureOrientations(0, 0);
    ASSERT_EQ(corner->Run(), 0);
    ASSERT_EQ(corner->GetNumberOfCorners(), 2);
    int n = 0;
    for (corner->BeginningCorner(); corner->NextCorner();) {
      ++n;
      EXPECT_THAT(corner->GetSolutionCells(n), testing::ElementsAre(named, y_edge));
      const VekBody& body = *corner->GetCorner(nullptr);
      EXPECT_THAT(journal.FindFirsts(*body.GetEdges().front()),
                  testing::UnorderedElementsAre(named, y_edge, face.GetFaces().front()));
      const SampledArc arc = Sample(body);
      EXPECT_NEAR(arc.center.x, 2, 1e-3);
      EXPECT_NEAR(std::abs(arc.center.y), 2, 1e-3);
      EXPECT_NEAR(arc.length, kPi, 1e-3);
    }
  }
  // A circle of two edges from (3, 0), cut by the face's side x = -1, lies on it in one part across its start: its
  // corners with the line x = 2 are those that it has on the whole plane, whose contacts all lie at x > 1.
  VekBody& circle = Circle({0, 0, 0}, kZ, 3);
  VekBody& upright = Line({2, -10, 0}, {2, 10, 0});
  // Below the level that fixed the point orientation, the second attempt's corners name no cells: these are the own
  // search's.
  VekTopData data = AtLevel(VekNoxVersionLevel_Corner_FixPtOrient - 10);
  std::vector<std::vector<VekMathPoint>> centers;
  for (VekBody* support : {&face, &plane}) {
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &circle, &upright, support, 0.5));
    corner->SetCurvatureOrientations(0, 0);
    ASSERT_EQ(corner->Run(), 0);
    std::vector<VekMathPoint>& found = centers.emplace_back();
    for (corner->BeginningCorner(); corner->NextCorner();) {
      double radius = 0;
      ASSERT_EQ(corner->GetCurCircle(found.emplace_back(), radius), 0);
      EXPECT_EQ(corner->GetSolutionCells(static_cast<int>(found.size())).size(), 2u);
    }
  }
  ASSERT_GE(centers[1].size(), 6u);
  // The laid circle starts where the face cuts it: its corners come in another order.
  std::vector<testing::Matcher<VekMathPoint>> on_plane;
  for (const VekMathPoint& center : centers[1]) on_plane.push_back(IsAt(center, 1e-6));
  EXPECT_THAT(centers[0], testing::UnorderedElementsAreArray(on_plane));
}

TEST_F(CornerTest, PointOnCurveCornersTouchOnlyThePartOfTheFirstInputOnTheSupportFace) {
  // The face [-1, 10] x [-2, 5] holds the upright x = 0 from y = -2 to 5. The circles tangent to the x axis at the foot
  // (3, 0) of the point and to the upright are centred at (3, 3) and (3, -3), of radius 3; the second touches the
  // upright at (0, -3), off the face, and is not a corner. The upright is a polyline whose first edge crosses the
  // face's border at y = -2, and whose second holds the contact (0, 3).
  VekBody& face = Face(Rectangle({-1, -2, 0}, 11, 7));
  VekBody& upright = Polyline({{0, -10, 0}, {0, -1, 0}, {0, 10, 0}});
  const VekCell* second_edge = upright.GetSingleWire()->GetOrientedEdge(2).cell;
  VekBody& axis = Line({-0.5, 0, 0}, {8, 0, 0});
  const VekCell* axis_edge = axis.GetEdges().front();
  const VekCell* face_cell = face.GetFaces().front();
  // The point itself may lie off the face and off its plane: only its foot on the curve counts.
  VekBody* points[] = {&Point({3, 1, 0}), &Point({3, -3, 0}), &Point({3, 1, 2})};
  const short below_journal = VekNoxVersionLevel_Corner_Journal - 5;
  for (VekBody* q : points) {
    for (const short level : {below_unified, below_journal}) {
      SCOPED_TRACE(testing::Message() << "point " << q->GetVertices().front()->GetPosition().y << " "
                                      << q->GetVertices().front()->GetPosition().z << ", level " << level);
      journal.Clear();
      VekTopData data = AtLevel(level);
      const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &upright, &axis, q, &face, &data));
      ASSERT_EQ(corner->Run(), 0);
      ASSERT_EQ(corner->GetNumberOfCorners(), 1);
      corner->BeginningCorner();
      corner->NextCorner();
      EXPECT_THAT(corner->GetSolutionCells(1), testing::ElementsAre(second_edge, axis_edge));
      const VekBody& body = *corner->GetCorner(nullptr);
      const SampledArc arc = Sample(body);
      EXPECT_THAT(arc.center, IsAt({3, 3, 0}, 1e-3));
      EXPECT_NEAR(arc.radius, 3, 1e-3);
      EXPECT_NEAR(arc.length, 1.5 * kPi, 1e-3);
      EXPECT_THAT(arc.start, IsAt({0, 3, 0}, 1e-3));
      EXPECT_THAT(arc.end, IsAt({3, 0, 0}, 1e-3));
      // From the corner journal's level on, the arc comes from the edge that holds its contact, the axis and the face;
      // below it, from nothing. The upright, cut by the face, is not its own lay-down: nothing reports it deleted.
      if (level == below_journal)
        EXPECT_THAT(journal.FindFirsts(*body.GetEdges().front()), testing::ElementsAre(body.GetEdges().front()));
      else
        EXPECT_THAT(journal.FindFirsts(*body.GetEdges().front()),
                    testing::UnorderedElementsAre(second_edge, axis_edge, face_cell));
      for (const VekEdge* edge : upright.GetEdges()) EXPECT_FALSE(journal.IsConsumed(*edge));
    }
  }
  // An upright that the face holds whole is its own lay-down, which the corner does not keep: from the corner
  // journal's level on, its edge and its ends are reported deleted.
  VekBody& short_upright = Line({0, -1, 0}, {0, 4, 0});
  for (const short level : {below_unified, below_journal}) {
    SCOPED_TRACE(level);
    journal.Clear();
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &short_upright, &axis, points[0], &face, &data));
    ASSERT_EQ(Corners(*corner).size(), 1u);
    const bool reported = level != below_journal;
    EXPECT_EQ(journal.IsConsumed(*short_upright.GetEdges().front()), reported);
    for (const VekVertex* end : short_upright.GetVertices()) EXPECT_EQ(journal.IsConsumed(*end), reported);
    EXPECT_FALSE(journal.IsConsumed(*axis_edge));
  }
  // On the whole plane the upright gives both circles; the kernel's corner has no part in it.
  VekTopData data = AtLevel(below_unified);
  const auto whole = Own(CreateTopCornerTgtByPoint(&factory, &upright, &axis, points[0], &plane, &data));
  EXPECT_EQ(Corners(*whole).size(), 2u);
}

TEST_F(CornerTest, PointOnCurveCornersOfAClosedFirstInputCutByTheFace) {
  // Tangent to the line y = 5 at (0, 5), the foot of (0, 6), and to the circle of radius 3 round the origin: the
  // circles centred (0, 4) of radius 1, touching it at (0, 3), and (0, 1) of radius 4, touching it at (0, -3). The face
  // y >= -1 holds the circle in one part across its start (3, 0), and not (0, -3).
  VekBody& circle = Circle({0, 0, 0}, kZ, 3);
  VekBody& line = Line({-4, 5, 0}, {4, 5, 0});
  VekBody& q = Point({0, 6, 0});
  VekBody& face = Face(Rectangle({-5, -1, 0}, 10, 11));
  // The edge of the circle that holds (0, 3): the first, from (3, 0) counter-clockwise to (-3, 0).
  const VekCell* upper = circle.GetSingleWire()->GetOrientedEdge(1).cell;
  VekTopData data = AtLevel(below_unified);
  std::vector<std::pair<VekMathPoint, double>> found[2];
  VekBody* supports[2] = {&plane, &face};
  for (int k = 0; k < 2; ++k) {
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &circle, &line, &q, supports[k], &data));
    ASSERT_EQ(corner->Run(), 0);
    int n = 0;
    for (corner->BeginningCorner(); corner->NextCorner();) {
      const SampledArc arc = Sample(*corner->GetCorner(nullptr));
      found[k].emplace_back(arc.center, arc.radius);
      const VekMathPoint contact = arc.start.DistanceTo({0, 5, 0}) < 1e-3 ? arc.end : arc.start;
      EXPECT_NEAR(std::min(arc.start.DistanceTo({0, 5, 0}), arc.end.DistanceTo({0, 5, 0})), 0, 1e-3);
      EXPECT_NEAR(contact.DistanceTo({0, 0, 0}), 3, 1e-3);
      if (k == 1) {
        EXPECT_EQ(corner->GetSolutionCells(++n).front(), upper);
      }
    }
  }
  const auto is = [](double y, double r) { return testing::Pair(IsAt({0, y, 0}, 1e-3), testing::DoubleNear(r, 1e-3)); };
  EXPECT_THAT(found[0], testing::UnorderedElementsAre(is(4, 1), is(1, 4)));
  EXPECT_THAT(found[1], testing::ElementsAre(is(4, 1)));
}

TEST_F(CornerTest, PointOnCurveCornersRefuseInputsTheFaceDoesNotHoldInOnePart) {
  // The frame [-6, 6]^2 round the hole [-4, 4]^2.
  VekBody& frame = Face(Rectangle({-6, -6, 0}, 12, 12), {Rectangle({-4, -4, 0}, 8, 8)});
  VekBody& bottom = Line({-5.5, -5, 0}, {5.5, -5, 0});
  VekBody& q = Point({0, -4.5, 0});
  // Each first input is refused as not lying on the face: a line and a point in the hole, and a line across the hole,
  // which lies on the face in two parts.
  VekBody* firsts[] = {&Line({-3, 0, 0}, {3, 0, 0}), &Point({0, 0, 0}), &Line({-10, 0, 0}, {10, 0, 0})};
  VekTopData data = AtLevel(below_unified);
  for (VekBody* first : firsts) {
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, first, &bottom, &q, &frame, &data));
    EXPECT_TRUE(FailsCleanly([&] { corner->Run(); }, "TopOpInNotLyingOn"));
  }
  // The edge that carries the foot of the point leaves the face at x = -6: refused, though the foot lies on the face.
  VekBody& left = Line({-5, -5.5, 0}, {-5, 5.5, 0});
  VekBody& leaving_bottom = Line({-7, -5, 0}, {3, -5, 0});
  const auto leaving = Own(CreateTopCornerTgtByPoint(&factory, &left, &leaving_bottom, &q, &frame, &data));
  EXPECT_TRUE(FailsCleanly([&] { leaving->Run(); }, "TopOpInNotLyingOn"));
  // Along the face: the circle through (0, -5) tangent to both sides, centred at the origin, whose arc the hole cuts.
  const auto within = Own(CreateTopCornerTgtByPoint(&factory, &left, &bottom, &q, &frame, &data));
  ASSERT_EQ(within->Run(), 0);
  ASSERT_EQ(within->GetNumberOfCorners(), 1);
  within->BeginningCorner();
  within->NextCorner();
  VekMathPoint center;
  double radius = 0;
  ASSERT_EQ(within->GetCurCircle(center, radius), 0);
  EXPECT_THAT(center, IsAt({0, 0, 0}, 1e-6));
  EXPECT_NEAR(radius, 5, 1e-6);
}

TEST_F(CornerTest, TriTangentCornersTouchOnlyThePartsOfTheirInputsOnTheSupportFace) {
  // The lines of the triangle (0, 0), (4, 0), (0, 3) carry four tangent circles: the incircle, centred (1, 1) of radius
  // 1, and the excircles centred (6, 6), (3, -3) and (-2, 2) of radii 6, 3 and 2. The face [-1, 10]^2 holds the
  // contacts of the first two only: the third touches the y axis at (0, -3), the fourth the x axis at (-2, 0).
  VekBody& face = Face(Rectangle({-1, -1, 0}, 11, 11));
  // The x axis: its first edge lies off the face, its second crosses the face's border, its third holds the contacts.
  // The hypotenuse crosses the border twice, and the upright lies on the face whole.
  VekBody& bottom = Polyline({{-10, 0, 0}, {-5, 0, 0}, {-0.5, 0, 0}, {10, 0, 0}});
  VekBody& slope = Line({12, -6, 0}, {-8, 9, 0});
  VekBody& upright = Line({0, -0.5, 0}, {0, 9, 0});
  const VekCell* bottom_edge = bottom.GetSingleWire()->GetOrientedEdge(3).cell;
  const VekCell* sources[] = {bottom_edge, slope.GetEdges().front(), upright.GetEdges().front(),
                              face.GetFaces().front()};
  struct Expected {
    VekMathPoint center;
    double radius;
    VekMathPoint contacts[3];
    double length;
  };
  // The incircle's arc turns by 3 pi / 2 from (1, 0) to (0, 1); the excircle's by pi / 2 from (0, 6) to (6, 0).
  const Expected expected[] = {{{1, 1, 0}, 1, {{1, 0, 0}, {1.6, 1.8, 0}, {0, 1, 0}}, 1.5 * kPi},
                               {{6, 6, 0}, 6, {{6, 0, 0}, {2.4, 1.2, 0}, {0, 6, 0}}, 3 * kPi}};
  const short below_kept = VekNoxVersionLevel_Corner_TriTgt_RedondancyAndNumCell - 5;
  const short below_journal = VekNoxVersionLevel_Corner_Journal - 5;
  for (const short level : {below_unified, below_kept, below_journal}) {
    SCOPED_TRACE(level);
    journal.Clear();
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerTriTangent(&factory, &bottom, &slope, &upright, &face, &data));
    corner->SetCurvatureOrientations(0, 0, 0);
    ASSERT_EQ(corner->Run(), 0);
    ASSERT_EQ(corner->GetNumberOfCorners(), 2);
    int n = 0;
    for (corner->BeginningCorner(); corner->NextCorner();) {
      ++n;
      EXPECT_THAT(corner->GetSolutionCells(n), testing::ElementsAre(sources[0], sources[1], sources[2]));
      VekNoxJournalList own;
      const VekBody& body = *corner->GetCorner(&own);
      const SampledArc arc = Sample(body);
      const Expected& wanted = arc.radius < 3 ? expected[0] : expected[1];
      EXPECT_THAT(arc.center, IsAt(wanted.center, 1e-3));
      EXPECT_NEAR(arc.radius, wanted.radius, 1e-3);
      // The arc runs between its contacts on the first and the third input, by the second, counter-clockwise.
      EXPECT_THAT((std::vector{arc.start, arc.end}),
                  testing::UnorderedElementsAre(IsAt(wanted.contacts[0], 1e-3), IsAt(wanted.contacts[2], 1e-3)));
      EXPECT_NEAR(arc.length, wanted.length, 1e-3);
      EXPECT_GT(arc.turn, 0);
      // The arc comes from the three edges that hold its contacts and the face, from the corner journal's level on.
      if (level == below_journal)
        EXPECT_THAT(own.FindFirsts(*body.GetEdges().front()), testing::ElementsAre(body.GetEdges().front()));
      else
        EXPECT_THAT(own.FindFirsts(*body.GetEdges().front()), testing::UnorderedElementsAreArray(sources));
      // The upright is its own lay-down: below the level that keeps it, every corner reports it deleted, with its
      // ends; the inputs that the face cuts are laid copies, and nothing reports them.
      const bool reported = level == below_kept;
      EXPECT_EQ(own.IsConsumed(*sources[2]), reported);
      for (const VekVertex* end : upright.GetVertices()) EXPECT_EQ(own.IsConsumed(*end), reported);
      for (const VekEdge* edge : bottom.GetEdges()) EXPECT_FALSE(own.IsConsumed(*edge));
      EXPECT_FALSE(own.IsConsumed(*sources[1]));
    }
  }
  // On the whole plane the circle centred (-2, 2) is a corner too; the upright is too short for the one centred
  // (3, -3).
  VekTopData data = AtLevel(below_unified);
  const auto whole = Own(CreateTopCornerTriTangent(&factory, &bottom, &slope, &upright, &plane, &data));
  whole->SetCurvatureOrientations(0, 0, 0);
  EXPECT_EQ(Corners(*whole).size(), 3u);
}

TEST_F(CornerTest, TriTangentCornersRefuseInputsTheFaceDoesNotHoldInOnePart) {
  // The frame [-6, 6]^2 round the hole [-4, 4]^2; the inputs other than the one tried lie in its bands.
  VekBody& frame = Face(Rectangle({-6, -6, 0}, 12, 12), {Rectangle({-4, -4, 0}, 8, 8)});
  VekBody& bottom = Line({-5.5, -5, 0}, {5.5, -5, 0});
  VekBody& left = Line({-5, -5.5, 0}, {-5, 5.5, 0});
  // A line and a point in the hole, a line across it (two parts on the face), a point off the support plane.
  VekBody* refused[] = {&Line({-3, 0, 0}, {3, 0, 0}), &Point({0, 0, 0}), &Line({-10, 0, 0}, {10, 0, 0}),
                        &Point({5, 5, 1})};
  VekTopData data = AtLevel(below_unified);
  for (VekBody* input : refused) {
    for (int place = 0; place < 3; ++place) {
      SCOPED_TRACE(place);
      VekBody* others[2] = {&bottom, &left};
      VekBody* inputs[3];
      for (int k = 0, other = 0; k < 3; ++k) inputs[k] = k == place ? input : others[other++];
      const auto corner = Own(CreateTopCornerTriTangent(&factory, inputs[0], inputs[1], inputs[2], &frame, &data));
      EXPECT_TRUE(FailsCleanly([&] { corner->Run(); }, "TopOpInNotLyingOn"));
    }
  }
  // In the band: the two circles tangent to both sides and through (-4.5, -4.5), centred on the diagonal at (r - 5,
  // r - 5) with sqrt 2 |r - 0.5| = r.
  const auto on_face = Own(CreateTopCornerTriTangent(&factory, &bottom, &Point({-4.5, -4.5, 0}), &left, &frame, &data));
  on_face->SetCurvatureOrientations(0, 0, 0);
  std::vector<double> radii;
  for (const SampledArc& arc : Corners(*on_face)) radii.push_back(arc.radius);
  const double root2 = std::sqrt(2.0);
  EXPECT_THAT(radii, testing::UnorderedElementsAre(testing::DoubleNear(0.5 * root2 / (root2 + 1), 1e-3),
                                                   testing::DoubleNear(0.5 * root2 / (root2 - 1), 1e-3)));
}

TEST_F(CornerTest, CornersOfACurveCutByTheFaceAreTheWholeCurvesThatTouchItOnTheFace) {
  // A wave that crosses the face's side x = -1, lines y = 4 and x = 0. Of the corners that the whole plane gives, those
  // whose contacts lie at x >= -1 are the corners on the face. The contact with the wave is where the distance from the
  // centre has an extreme, of the radius.
  VekBody& face = Face(Rectangle({-1, -5, 0}, 11, 10));
  VekBody& wave = Spline({{-6, -1, 0}, {-2, 2, 0}, {2, -2, 0}, {6, 1, 0}});
  // The line that carries the point-on-curve corners' point lies on the face whole; the tri-tangent corners' line
  // crosses its border.
  VekBody& top = Line({-0.5, 4, 0}, {8, 4, 0});
  VekBody& long_top = Line({-2.5, 4, 0}, {8, 4, 0});
  VekBody& upright = Line({0, -4.5, 0}, {0, 4.5, 0});
  VekBody& q = Point({1, 4.5, 0});
  const std::vector<VekMathPoint> on_wave = PointsOf(wave, 20000);
  VekTopData data = AtLevel(below_unified);
  struct Found {
    VekMathPoint center;
    double radius;
    VekMathPoint contact;  ///< On the wave.
  };
  const auto corners_of = [&](VekTopCorner& corner) {
    std::vector<Found> found;
    EXPECT_EQ(corner.Run(), 0);
    for (corner.BeginningCorner(); corner.NextCorner();) {
      Found& f = found.emplace_back();
      EXPECT_EQ(corner.GetCurCircle(f.center, f.radius), 0);
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t i = 1; i + 1 < on_wave.size(); ++i) {
        const double d = on_wave[i].DistanceTo(f.center);
        const double before = on_wave[i - 1].DistanceTo(f.center), after = on_wave[i + 1].DistanceTo(f.center);
        const bool extreme = (d <= before && d <= after) || (d >= before && d >= after);
        if (extreme && std::abs(d - f.radius) < std::abs(best - f.radius)) best = d, f.contact = on_wave[i];
      }
      EXPECT_NEAR(best, f.radius, 1e-3);
    }
    return found;
  };
  const auto same = [](const std::vector<Found>& found) {
    std::vector<testing::Matcher<Found>> matchers;
    matchers.reserve(found.size());
    for (const Found& f : found) {
      matchers.push_back(testing::AllOf(testing::Field(&Found::center, IsAt(f.center, 1e-6)),
                                        testing::Field(&Found::radius, testing::DoubleNear(f.radius, 1e-6))));
    }
    return testing::UnorderedElementsAreArray(matchers);
  };
  std::unique_ptr<VekTopCorner> kinds[2][2];
  for (int k = 0; k < 2; ++k) {
    VekBody* support = k == 0 ? &plane : &face;
    kinds[0][k] = Own(CreateTopCornerTgtByPoint(&factory, &wave, &top, &q, support, &data));
    kinds[1][k] = Own(CreateTopCornerTriTangent(&factory, &wave, &long_top, &upright, support, &data));
    kinds[1][k]->SetCurvatureOrientations(0, 0, 0);
  }
  for (auto& kind : kinds) {
    SCOPED_TRACE(kind[0]->GetOperatorId()->c_str());
    const std::vector<Found> whole = corners_of(*kind[0]);
    // The contact with the line y = 4 is below the centre; that with the upright lies on the face.
    std::vector<Found> touching;
    for (const Found& f : whole) {
      if (f.contact.x >= -1 && f.center.x >= -1) touching.push_back(f);
    }
    EXPECT_GT(touching.size(), 0u);
    EXPECT_LT(touching.size(), whole.size());
    EXPECT_THAT(corners_of(*kind[1]), same(touching));
  }
}

TEST_F(CornerTest, ArcsAreCutWhereverTheyMeetTheFacesBorder) {
  // Two holes whose sides run along rays from (2, 2) leave of the corner's quarter arc, from the angle pi to 3 pi / 2,
  // the parts [pi, pi + 0.3], [5 pi / 4 + 0.008, 5 pi / 4 + 0.012] and [3 pi / 2 - 0.3, 3 pi / 2] on the face. The
  // middle part is shorter than a sixtieth of the arc.
  const VekMathPoint center{2, 2, 0};
  const auto hole = [&](double from, double to) {
    const auto at = [&](double angle, double distance) {
      return center + distance * VekMathVector(std::cos(angle), std::sin(angle), 0);
    };
    return &Polygon({at(from, 1.5), at(from, 2.08), at(to, 2.08), at(to, 1.5)});
  };
  VekBody& holed = Face(Rectangle({-50, -50, 0}, 100, 100),
                        {*hole(kPi + 0.3, 1.25 * kPi + 0.008), *hole(1.25 * kPi + 0.012, 1.5 * kPi - 0.3)});
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &holed, 2));
  corner->SetCurvatureOrientations(1, -1);
  ASSERT_EQ(corner->Run(), 0);
  ASSERT_EQ(corner->GetNumberOfCorners(), 1);
  corner->BeginningCorner();
  corner->NextCorner();
  const VekBody& arcs = *corner->GetCorner(nullptr);
  std::vector<double> lengths;
  for (const VekWire* wire : arcs.GetWires()) lengths.push_back(wire->GetLength());
  EXPECT_THAT(lengths, testing::UnorderedElementsAre(testing::DoubleNear(0.6, 1e-4), testing::DoubleNear(0.008, 1e-4),
                                                     testing::DoubleNear(0.6, 1e-4)));
}

TEST_F(CornerTest, CurvesThatLeaveTheSupportPlaneBetweenSamplesDoNotLieOnIt) {
  // A quadratic B-spline along y = 0 from x = -5 to 5 whose fourth pole rises by `rise`: its basis lives on [0.02,
  // 0.08] only, between the parameters 0 and 1/8, so the curve is in the plane at every eighth of its parameter.
  const std::vector<double> sequence = {0, 0, 0, 0.02, 0.04, 0.06, 0.08, 0.3, 0.5, 0.7, 1, 1, 1};
  const auto spline = [&](double rise, std::vector<double> weights) -> VekBody& {
    std::vector<VekMathPoint> poles;
    for (std::size_t j = 0; j + 3 < sequence.size(); ++j) {
      // At the knot averages the poles of a line.
      const double t = 0.5 * (sequence[j + 1] + sequence[j + 2]);
      poles.push_back({10 * t - 5, 0, j == 3 ? rise : 0});
    }
    return Wire(*factory.CreateNurbsCurve({VekKnotVector::FromSequence(2, sequence), poles, std::move(weights)}));
  };
  const std::vector<double> polynomial;
  const std::vector<double> rational = {1, 1, 1, 3, 1, 1, 1, 1, 1, 1};
  struct Case {
    const char* name;
    double rise;
    const std::vector<double>* weights;
    bool lies_on;
  };
  for (const Case& c : {Case{"bump", 1, &polynomial, false}, Case{"rational bump", 1, &rational, false},
                        Case{"flat", 0, &rational, true}, Case{"pole within the resolution", 9e-4, &rational, true}}) {
    SCOPED_TRACE(c.name);
    VekBody& curve = spline(c.rise, *c.weights);
    VekTopData data = AtLevel(below_unified);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &curve, &y_axis, &plane, 2));
    corner->SetCurvatureOrientations(0, 0);
    if (c.lies_on) {
      EXPECT_EQ(Corners(*corner).size(), 4u);
    } else {
      // Refused by the own search and by the kernel's corner of the second attempt alike.
      EXPECT_TRUE(FailsCleanly([&] { corner->Run(); }, "TopOpInNotLyingOn"));
    }
  }
  // An arc of radius 3 over 0.9 pi, in a plane turned about x so that it rises by `rise` at its top, at the angle pi /
  // 2, between two eighths of its range: there it rises by 0.988 `rise` at most.
  for (const auto& [rise, lies_on] : {std::pair{1.01e-3, false}, std::pair{0.99e-3, true}}) {
    SCOPED_TRACE(rise);
    const double tilt = std::asin(rise / 3);
    VekBody& arc = Arc(VekMathPlane({0, 0, 0}, {1, 0, 0}, {0, std::cos(tilt), std::sin(tilt)}), 3, 0, 0.9 * kPi);
    VekTopData data = AtLevel(below_unified);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &arc, &y_axis, &plane, 0.5));
    if (lies_on)
      EXPECT_EQ(corner->Run(), 0);
    else
      EXPECT_TRUE(FailsCleanly([&] { corner->Run(); }, "TopOpInNotLyingOn"));
  }
}

TEST_F(CornerTest, SecondAttemptTakesCornersThatTouchAVertexOfAnInput) {
  // The polyline comes up x = 2 and turns along y = 0: the circles centred at (2, +-2) touch it at the turn, where
  // the piece that comes up is not the one they are tangent to.
  VekBody& turn = Polyline({{2, -10, 0}, {2, 0, 0}, {-10, 0, 0}});
  VekTopData data = AtLevel(below_unified);
  const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &turn, &y_axis, &plane, 2));
  corner->SetCurvatureOrientations(0, 0);
  corner->SetBeginOfCorner(3);
  ASSERT_EQ(corner->Run(), 0);
  std::vector<VekMathPoint> centers;
  for (corner->BeginningCorner(); corner->NextCorner();) {
    double radius = 0;
    ASSERT_EQ(corner->GetCurCircle(centers.emplace_back(), radius), 0);
  }
  EXPECT_THAT(centers, testing::Contains(IsAt({2, 2, 0}, 1e-6)));
}

TEST_F(CornerTest, SecondAttemptTakesTheOwnSettingsAndOrdersItsCornersAsTheOwnSearch) {
  // With a begin of corner 3 the own search keeps nothing; the second attempt gets 0 instead, and keeps every corner.
  const short below_circle_mode = VekNoxVersionLevel_Corner_SecondAttempt_CircleMode - 10;
  for (const short level : {below_unified, below_circle_mode}) {
    SCOPED_TRACE(level);
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
    corner->SetCurvatureOrientations(0, 0);
    corner->SetBeginOfCorner(3);
    // The angles of the angular mode go along from their level on; below, the attempt draws the direct arcs.
    corner->SetCircleMode(VekCircleMode::kAngular, 0, kPi / 2);
    ASSERT_EQ(corner->Run(), 0);
    ASSERT_EQ(corner->GetNumberOfCorners(), 4);
    // Pass by pass: (-1, -1), (-1, 1), (1, -1), (1, 1).
    const VekMathPoint centers[4] = {{2, -2, 0}, {-2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    const short passes[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    int n = 0;
    for (corner->BeginningCorner(); corner->NextCorner(); ++n) {
      short o[3];
      corner->GetCurOrients(o[0], o[1], o[2]);
      EXPECT_EQ(std::tuple(o[0], o[1], o[2]), std::tuple(passes[n][0], passes[n][1], short{1}));
      const SampledArc arc = Sample(*corner->GetCorner(nullptr));
      EXPECT_THAT(arc.center, IsAt(centers[n], 1e-3));
      EXPECT_NEAR(arc.length, kPi, 1e-3);
      // The angular arc starts at the angle 0; the direct one on an axis, at a contact.
      if (level == below_unified)
        EXPECT_THAT(arc.start, IsAt(centers[n] + VekMathVector(2, 0, 0), 1e-3));
      else
        EXPECT_NEAR(std::min(std::abs(arc.start.x), std::abs(arc.start.y)), 0, 1e-3);
    }
  }
  // A point and a curve, either way round: the orientations follow the caller's order, the point's being -1 from the
  // level that fixed it on, 1 below, and the corners those of the own search, centred at (+-sqrt 3, 2).
  VekBody& point = Point({0, 3, 0});
  const short below_fix = VekNoxVersionLevel_Corner_FixPtOrient - 10;
  for (const short level : {below_unified, below_fix}) {
    for (const bool point_first : {true, false}) {
      SCOPED_TRACE(VekText(level, point_first ? " point first" : " curve first"));
      VekTopData data = AtLevel(level);
      const auto corner = Own(point_first ? CreateTopCornerBiTgt(&factory, &data, &point, &x_axis, &plane, 2)
                                          : CreateTopCornerBiTgt(&factory, &data, &x_axis, &point, &plane, 2));
      corner->SetBeginOfCorner(3);
      ASSERT_EQ(corner->Run(), 0);
      ASSERT_EQ(corner->GetNumberOfCorners(), 2);
      for (corner->BeginningCorner(); corner->NextCorner();) {
        short o[3];
        corner->GetCurOrients(o[0], o[1], o[2]);
        EXPECT_EQ(o[point_first ? 0 : 1], level == below_fix ? 1 : -1);
        EXPECT_EQ(o[point_first ? 1 : 0], 1);
        VekMathPoint center;
        double radius = 0;
        ASSERT_EQ(corner->GetCurCircle(center, radius), 0);
        EXPECT_NEAR(std::abs(center.x), std::sqrt(3.0), 1e-6);
        EXPECT_NEAR(center.y, 2, 1e-6);
      }
    }
  }
}

TEST_F(CornerTest, TrimmedSecondAttemptGivesTheKernelsSingleResult) {
  for (const bool with_journal : {true, false}) {
    SCOPED_TRACE(with_journal);
    journal.Clear();
    const VekRef<VekSoftwareConfiguration> older = GetNoxSoftwareConfiguration(below_unified);
    VekTopData data = with_journal ? VekTopData(older.Get(), &journal) : VekTopData(older.Get());
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
    corner->SetCurvatureOrientations(1, -1);
    corner->SetBeginOfCorner(3);
    corner->SetSupportTrimmingMode(1);
    // Without a journal of the caller's, the trimmed corner is kept all the same.
    ASSERT_EQ(corner->Run(), 0);
    ASSERT_EQ(corner->GetNumberOfCorners(), 1);
    corner->BeginningCorner();
    corner->NextCorner();
    short o[3];
    corner->GetCurOrients(o[0], o[1], o[2]);
    EXPECT_EQ(std::tuple(o[0], o[1], o[2]), std::tuple(short{1}, short{-1}, short{1}));
    VekMathPoint center;
    double radius = 0;
    ASSERT_EQ(corner->GetCurCircle(center, radius), 0);
    EXPECT_THAT(center, IsAt({2, 2, 0}, 1e-6));
    VekNoxJournalList history;
    const VekBody& wire = *corner->GetCorner(&history);
    ASSERT_EQ(wire.GetNbDomains(), 1);
    // The y axis from above, the arc, the x axis on to its end.
    EXPECT_NEAR(wire.GetSingleWire()->GetLength(), 16 + kPi, 1e-3);
    // The arc's edge comes from both axes and the support.
    int arcs = 0;
    for (const VekEdge* edge : wire.GetEdges()) {
      if (std::abs(edge->GetLength() - kPi) > 1e-3) continue;
      ++arcs;
      EXPECT_THAT(history.FindFirsts(*edge),
                  testing::UnorderedElementsAre(x_axis.GetEdges().front(), y_axis.GetEdges().front(),
                                                plane.GetFaces().front()));
    }
    EXPECT_EQ(arcs, 1);
  }
  // A trim mode on the side of a point trims nothing: both corners through the point come one by one, with their
  // circles, as the own search gives them.
  VekBody& point = Point({0, 3, 0});
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "own search" : "second attempt");
    VekTopData data = AtLevel(below_unified);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &point, &x_axis, &plane, 2));
    corner->SetSupportTrim(1, 1);
    if (!own) corner->SetBeginOfCorner(3);
    ASSERT_EQ(corner->Run(), 0);
    ASSERT_EQ(corner->GetNumberOfCorners(), 2);
    for (corner->BeginningCorner(); corner->NextCorner();) {
      VekMathPoint center;
      double radius = 0;
      ASSERT_EQ(corner->GetCurCircle(center, radius), 0);
      EXPECT_NEAR(std::abs(center.x), std::sqrt(3.0), 1e-6);
      EXPECT_EQ(corner->GetCorner(nullptr)->GetNbDomains(), 1);
    }
  }
  // A V across the x axis gives two corners in one pass, which cannot both be trimmed: the attempt's error is dropped,
  // and the run ends without corners.
  VekBody& vee = Polyline({{-4, 4, 0}, {0, -4, 0}, {4, 4, 0}});
  VekTopData data = AtLevel(below_unified);
  const auto two = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &vee, &plane, 0.5));
  two->SetCurvatureOrientations(1, 1);
  two->SetBeginOfCorner(3);
  two->SetSupportTrimmingMode(1);
  EXPECT_EQ(two->Run(), 0);
  EXPECT_EQ(two->GetNumberOfCorners(), 0);
}

TEST_F(CornerTest, BeginOfCornerKeepsTheCornersByWhereTheirArcMeetsTheFirstInput) {
  // On the two axes the direct arc of (-2, 2) and of (2, -2) runs from the x axis to the y axis, the other two the
  // other way round.
  const VekMathPoint leaving[2] = {{2, -2, 0}, {-2, 2, 0}};
  const VekMathPoint coming[2] = {{-2, -2, 0}, {2, 2, 0}};
  for (const short level : {kVekNewestLevel, below_unified}) {
    SCOPED_TRACE(level);
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
    corner->SetCurvatureOrientations(0, 0);
    for (const int begin : {1, 2}) {
      SCOPED_TRACE(begin);
      corner->SetBeginOfCorner(begin);
      corner->SetCircleMode(VekCircleMode::kDirect, 0, 0);
      const std::vector<SampledArc> arcs = Corners(*corner);
      ASSERT_EQ(arcs.size(), 2u);
      for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_THAT(arcs[i].center, IsAt((begin == 1 ? leaving : coming)[i], 1e-3));
        // The arc's start lies on the x axis for 1, its end for 2.
        EXPECT_NEAR(std::abs((begin == 1 ? arcs[i].start : arcs[i].end).y), 0, 1e-3);
      }
      // The position is that of the direct arc: the complementary arcs of the same circles are kept.
      corner->SetCircleMode(VekCircleMode::kComplementary, 0, 0);
      const std::vector<SampledArc> long_arcs = Corners(*corner);
      ASSERT_EQ(long_arcs.size(), 2u);
      for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_THAT(long_arcs[i].center, IsAt((begin == 1 ? leaving : coming)[i], 1e-3));
        EXPECT_NEAR(long_arcs[i].length, 3 * kPi, 1e-3);
      }
    }
    corner->SetCircleMode(VekCircleMode::kDirect, 0, 0);
    // No arc has a third end, so the kernel's corner keeps none; the own one then tries again through it without the
    // begin of corner, and keeps all four.
    corner->SetBeginOfCorner(3);
    EXPECT_EQ(Corners(*corner).size(), level == below_unified ? 4u : 0u);
  }
  // The point-on-curve corner at (3, 3) runs from the y axis to the x axis, and the three points' arc from the first.
  VekTopData data = AtLevel(below_unified);
  VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
  const auto by_point = Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &Point({3, 1, 0}), &plane, &data));
  const auto by_three =
      Own(CreateTopCornerTriTangent(&factory, &Point({0, 0, 0}), &Point({4, 0, 0}), &Point({0, 3, 0}), &plane, &data));
  for (VekTopCorner* corner : {by_point.get(), by_three.get()}) {
    SCOPED_TRACE(*corner->GetOperatorId());
    corner->SetBeginOfCorner(2);
    EXPECT_TRUE(Corners(*corner).empty());
    corner->SetBeginOfCorner(1);
    EXPECT_EQ(Corners(*corner).size(), 1u);
    EXPECT_TRUE(RunsAndReplays(*corner));
  }
}

TEST_F(CornerTest, PointOnCurveAndTriTangentCornersTrimTheInputsAtTheEndsOfTheirArc) {
  VekTopData data = AtLevel(below_unified);
  // Through (3, 1) on the x axis and tangent to the y axis: the arc of centre (3, 3) runs down from (0, 3) to (3, 0).
  VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
  const auto by_point = Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &Point({3, 1, 0}), &plane, &data));
  for (const auto& [first, second, length] :
       {std::tuple{1, 1, 14 + 1.5 * kPi}, std::tuple{1, 0, 7 + 1.5 * kPi}, std::tuple{0, -1, 13 + 1.5 * kPi}}) {
    SCOPED_TRACE(testing::Message() << first << " " << second);
    by_point->SetSupportTrim(1, first);
    by_point->SetSupportTrim(2, second);
    ASSERT_EQ(by_point->Run(), 0);
    ASSERT_EQ(by_point->GetNumberOfCorners(), 1);
    by_point->BeginningCorner();
    by_point->NextCorner();
    const VekBody& wire = *by_point->GetCorner(nullptr);
    ASSERT_EQ(wire.GetNbDomains(), 1);
    EXPECT_NEAR(wire.GetSingleWire()->GetLength(), length, 1e-3);
  }
  // The stream holds one trim mode for both sides.
  by_point->SetSupportTrimmingMode(1);
  EXPECT_TRUE(RunsAndReplays(*by_point));

  // The incircle of (0, 0), (4, 0), (0, 3) runs from (1, 0) by the hypotenuse to (0, 1): its sides are the first and
  // the third input. Going on along them closes the wire at the origin; the other parts reach (4, 0) and (0, 3).
  VekBody& a = Line({0, 0, 0}, {4, 0, 0});
  VekBody& b = Line({4, 0, 0}, {0, 3, 0});
  VekBody& c = Line({0, 3, 0}, {0, 0, 0});
  const auto by_three = Own(CreateTopCornerTriTangent(&factory, &a, &b, &c, &plane, &data));
  by_three->SetCurvatureOrientations(0, 0, 0);
  for (const auto& [mode, length, closed] :
       {std::tuple{1, 2 + 1.5 * kPi, true}, std::tuple{-1, 5 + 1.5 * kPi, false}}) {
    SCOPED_TRACE(mode);
    by_three->SetSupportTrimmingMode(mode);
    ASSERT_EQ(by_three->Run(), 0);
    ASSERT_EQ(by_three->GetNumberOfCorners(), 1);
    by_three->BeginningCorner();
    by_three->NextCorner();
    const VekBody& wire = *by_three->GetCorner(nullptr);
    ASSERT_EQ(wire.GetNbDomains(), 1);
    EXPECT_NEAR(wire.GetSingleWire()->GetLength(), length, 1e-3);
    EXPECT_EQ(wire.GetSingleWire()->IsClosed(), closed);
    const OcctVerdict verdict = CheckWithOcct(wire);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
  }
  // Only one side trimmed: the other side's input does not go on into the wire and is reported deleted.
  by_three->SetSupportTrim(1, 0);
  by_three->SetSupportTrim(2, 1);
  journal.Clear();
  ASSERT_EQ(by_three->Run(), 0);
  by_three->BeginningCorner();
  by_three->NextCorner();
  VekNoxJournalList corner_journal;
  EXPECT_NEAR(by_three->GetCorner(&corner_journal)->GetSingleWire()->GetLength(), 1 + 1.5 * kPi, 1e-3);
  EXPECT_TRUE(corner_journal.IsConsumed(*a.GetEdges().front()));
  EXPECT_FALSE(corner_journal.IsConsumed(*b.GetEdges().front()));

  // Beside a point only the curve is trimmed. Through (0, 3) and touching the x axis at (3, 0): the quarter of the
  // circle round (3, 3), going on along the x axis to (10, 0) or back to (-10, 0); the point's side alone trims
  // nothing.
  const auto beside_point =
      Own(CreateTopCornerTgtByPoint(&factory, &Point({0, 3, 0}), &x_axis, &Point({3, 1, 0}), &plane, &data));
  for (const auto& [first, second, length] :
       {std::tuple{1, 1, 7 + 1.5 * kPi}, std::tuple{0, -1, 13 + 1.5 * kPi}, std::tuple{1, 0, 1.5 * kPi}}) {
    SCOPED_TRACE(testing::Message() << first << " " << second);
    beside_point->SetSupportTrim(1, first);
    beside_point->SetSupportTrim(2, second);
    ASSERT_EQ(beside_point->Run(), 0);
    ASSERT_EQ(beside_point->GetNumberOfCorners(), 1);
    beside_point->BeginningCorner();
    beside_point->NextCorner();
    const std::vector<VekMathPoint> points = DensePoints(*beside_point->GetCorner(nullptr));
    EXPECT_NEAR(LengthOf(points), length, 1e-3);
    if (second >= 0) {
      EXPECT_LT(LargestTurn(points), 0.5);  // -1 goes back along the axis
    }
    EXPECT_LT(std::min(points.front().DistanceTo({0, 3, 0}), points.back().DistanceTo({0, 3, 0})), 1e-3);
  }
  // Three points leave nothing to trim: the arc from the first by the second to the third, round (2, 1.5) with
  // radius 2.5, all of the circle but the part that the angle 2 atan(0.75) spans.
  const auto points =
      Own(CreateTopCornerTriTangent(&factory, &Point({0, 0, 0}), &Point({4, 0, 0}), &Point({0, 3, 0}), &plane, &data));
  points->SetSupportTrimmingMode(1);
  ASSERT_EQ(points->Run(), 0);
  ASSERT_EQ(points->GetNumberOfCorners(), 1);
  points->BeginningCorner();
  points->NextCorner();
  EXPECT_NEAR(LengthOf(DensePoints(*points->GetCorner(nullptr))), 2.5 * (2 * kPi - 2 * std::atan(0.75)), 1e-3);
  // One pass that gives more than one corner cannot be trimmed.
  // Touching the x axis at (1, 0), above it and on the left of both legs of a V: r = 6 / (sqrt 5 - 1) and
  // 2 / (sqrt 5 - 1).
  VekBody& vee = Polyline({{-4, 4, 0}, {0, -4, 0}, {4, 4, 0}});
  const auto two = Own(CreateTopCornerTgtByPoint(&factory, &vee, &x_axis, &Point({1, 1, 0}), &plane, &data));
  two->SetSupportTrimmingMode(1);
  EXPECT_TRUE(FailsCleanly([&] { two->Run(); }, "TopOpInTrimmedCorner_ERR_6300"));
  EXPECT_EQ(two->GetNumberOfCorners(), 0);
}

/// A corner with a given centre: its whole circle, where it starts and the input cells it touches.
struct CenteredCircle {
  SampledArc arc;
  std::vector<VekCell*> cells;
};

/// Whether the cell is one of the body's edges or vertices.
bool Holds(const VekBody& body, const VekCell* cell) {
  const auto edges = body.GetEdges();
  const auto vertices = body.GetVertices();
  return std::find(edges.begin(), edges.end(), cell) != edges.end() ||
         std::find(vertices.begin(), vertices.end(), cell) != vertices.end();
}

std::vector<CenteredCircle> WholeCircles(VekTopCorner& corner) {
  EXPECT_EQ(corner.Run(), 0);
  std::vector<CenteredCircle> circles;
  int n = 0;
  for (corner.BeginningCorner(); corner.NextCorner();)
    circles.push_back({Sample(*corner.GetCorner(nullptr)), corner.GetSolutionCells(++n)});
  return circles;
}

TEST_F(CornerTest, CornersOfARadiusCentredOnACurve) {
  VekTopData data = AtLevel(kVekNewestLevel);
  struct Case {
    const char* name;
    VekBody* tangent;
    VekBody* centres;
    double radius;
    std::vector<std::pair<VekMathPoint, VekMathPoint>> expected;  ///< Centre and contact.
  };
  const double a = std::sqrt(21.0), b = std::sqrt(8.0), c = std::sqrt(48.0);
  Case cases[] = {
      // Tangent to the x axis, centres on the circle R5: y = +-2 there.
      {"line, centres on a circle",
       &x_axis,
       &Circle({0, 0, 0}, {0, 0, 1}, 5),
       2,
       {{{a, 2, 0}, {a, 0, 0}}, {{-a, 2, 0}, {-a, 0, 0}}, {{a, -2, 0}, {a, 0, 0}}, {{-a, -2, 0}, {-a, 0, 0}}}},
      // Tangent to the circle R5, centres on y = 1 at 5 - 2 or 5 + 2 from its centre.
      {"circle, centres on a line",
       &Circle({0, 0, 0}, {0, 0, 1}, 5),
       &Line({-10, 1, 0}, {10, 1, 0}),
       2,
       {{{b, 1, 0}, {b * 5 / 3, 5.0 / 3, 0}},
        {{-b, 1, 0}, {-b * 5 / 3, 5.0 / 3, 0}},
        {{c, 1, 0}, {c * 5 / 7, 5.0 / 7, 0}},
        {{-c, 1, 0}, {-c * 5 / 7, 5.0 / 7, 0}}}},
      // The parabola's normal at (1, 1) meets y = 2 at (-1, 2), sqrt 5 away; no other normal of that length does.
      {"parabola, centres on a line",
       &right_parabola,
       &Line({-3, 2, 0}, {3, 2, 0}),
       std::sqrt(5.0),
       {{{-1, 2, 0}, {1, 1, 0}}}},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto corner =
        Own(CreateTopCornerTgtCenterOnCrvRad(&factory, &data, test.tangent, test.centres, test.radius, &plane));
    corner->SetCurvatureOrientations(0, 0);
    const std::vector<CenteredCircle> circles = WholeCircles(*corner);
    ASSERT_EQ(circles.size(), test.expected.size());
    for (const auto& [centre, contact] : test.expected) {
      const auto found = std::find_if(circles.begin(), circles.end(), [&](const CenteredCircle& circle) {
        return circle.arc.center.DistanceTo(centre) < 1e-3;
      });
      ASSERT_NE(found, circles.end()) << centre.x << " " << centre.y;
      EXPECT_NEAR(found->arc.radius, test.radius, 1e-3);
      EXPECT_NEAR(found->arc.length, 2 * kPi * test.radius, 1e-3);
      EXPECT_NEAR(found->arc.turn, 2 * kPi, 0.5_deg);
      // The whole circle runs from the contact round to it.
      EXPECT_THAT(found->arc.start, IsAt(contact, 1e-3));
      EXPECT_THAT(found->arc.end, IsAt(contact, 1e-3));
      ASSERT_EQ(found->cells.size(), 2u);
      EXPECT_TRUE(Holds(*test.tangent, found->cells[0]));
      EXPECT_TRUE(Holds(*test.centres, found->cells[1]));
    }
  }
  // The curvature orientation of the tangent input chooses the side of the centres.
  const auto left = Own(CreateTopCornerTgtCenterOnCrvRad(&factory, &data, &x_axis, cases[0].centres, 2, &plane));
  left->SetCurvatureOrientations(1, 0);
  for (const CenteredCircle& circle : WholeCircles(*left)) EXPECT_NEAR(circle.arc.center.y, 2, 1e-3);
  // Through a point with the centre on a curve: the centres on y = 1 at 2 from (0, 0).
  const auto through = Own(
      CreateTopCornerTgtCenterOnCrvRad(&factory, &data, &Point({0, 0, 0}), &Line({-10, 1, 0}, {10, 1, 0}), 2, &plane));
  const std::vector<CenteredCircle> both = WholeCircles(*through);
  ASSERT_EQ(both.size(), 2u);
  for (const CenteredCircle& circle : both) EXPECT_NEAR(std::abs(circle.arc.center.x), std::sqrt(3.0), 1e-3);
}

TEST_F(CornerTest, CornersCentredAtAPoint) {
  VekTopData data = AtLevel(kVekNewestLevel);
  struct Case {
    const char* name;
    VekBody* tangent;
    VekMathPoint centre;
    std::vector<std::pair<double, VekMathPoint>> expected;  ///< Radius and contact: one per foot of the centre.
  };
  const double t = std::sqrt(1.5);
  Case cases[] = {
      {"line", &x_axis, {3, 1, 0}, {{1, {3, 0, 0}}}},
      {"circle", &Circle({0, 0, 0}, {0, 0, 1}, 5), {1, 0, 0}, {{4, {5, 0, 0}}, {6, {-5, 0, 0}}}},
      // The distance from (0, 2) to (t, t^2) is stationary at t^2 = 1.5.
      {"parabola", &right_parabola, {0, 2, 0}, {{std::sqrt(1.75), {t, 1.5, 0}}}},
  };
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    VekBody& point = Point(test.centre);
    const auto corner = Own(CreateTopCornerTgtCenterOnPt(&factory, &data, test.tangent, &point, &plane));
    corner->SetCurvatureOrientations(0, 0);
    const std::vector<CenteredCircle> circles = WholeCircles(*corner);
    ASSERT_EQ(circles.size(), test.expected.size());
    for (const auto& [radius, contact] : test.expected) {
      const auto found = std::find_if(circles.begin(), circles.end(), [&](const CenteredCircle& circle) {
        return std::abs(circle.arc.radius - radius) < 1e-3;
      });
      ASSERT_NE(found, circles.end()) << radius;
      EXPECT_THAT(found->arc.center, IsAt(test.centre, 1e-3));
      EXPECT_NEAR(found->arc.length, 2 * kPi * radius, 1e-3);
      EXPECT_THAT(found->arc.start, IsAt(contact, 1e-3));
      ASSERT_EQ(found->cells.size(), 2u);
      EXPECT_EQ(found->cells[1], point.GetVertices().front());
    }
  }
  // The point seen from the right of the x axis gives no circle on its left; a point on the input gives none.
  const auto right = Own(CreateTopCornerTgtCenterOnPt(&factory, &data, &x_axis, &Point({3, 1, 0}), &plane));
  right->SetCurvatureOrientations(-1, 0);
  EXPECT_TRUE(WholeCircles(*right).empty());
  const auto on = Own(CreateTopCornerTgtCenterOnPt(&factory, &data, &x_axis, &Point({3, 0, 0}), &plane));
  EXPECT_TRUE(WholeCircles(*on).empty());
}

TEST_F(CornerTest, CentredCornerFactoriesCheckInOrderAndTheKernelRefusesTheRest) {
  VekTopData data = AtLevel(kVekNewestLevel);
  VekBody& q = Point({3, 1, 0});
  VekBody& pair = PointSet({{3, 1, 0}, {4, 1, 0}});
  VekBody& lines = Group({x_axis, y_axis});
  using Make = std::function<VekTopCorner*(VekBody*, VekBody*, VekBody*)>;
  const Make on_curve = [&](VekBody* first, VekBody* second, VekBody* support) {
    return CreateTopCornerTgtCenterOnCrvRad(&factory, &data, first, second, 2, support);
  };
  const Make at_point = [&](VekBody* first, VekBody* second, VekBody* support) {
    return CreateTopCornerTgtCenterOnPt(&factory, &data, first, second, support);
  };
  for (const auto& [make, second] : {std::pair{on_curve, &y_axis}, std::pair{at_point, &q}}) {
    // The support's dimension first, then the bodies in order, even where a later one is wrong too.
    EXPECT_THAT([&] { Own(make(nullptr, nullptr, &x_axis)); }, ThrowsId(0x20006));
    EXPECT_THAT([&] { Own(make(nullptr, nullptr, nullptr)); }, ThrowsId(0x20006));
    EXPECT_THAT([&] { Own(make(nullptr, nullptr, &plane)); }, ThrowsId(0x20007));
    EXPECT_THAT([&] { Own(make(&x_axis, nullptr, &plane)); }, ThrowsId(0x20007));
    EXPECT_THAT([&] { Own(make(&lines, second, &plane)); }, ThrowsId(0x20007));
    EXPECT_THAT([&] { Own(make(&x_axis, &pair, &plane)); }, ThrowsId(0x20007));
  }
  // The factory and the top data go to the kernel unchecked: it refuses them.
  EXPECT_THAT([&] { Own(CreateTopCornerTgtCenterOnPt(nullptr, &data, &x_axis, &q, &plane)); }, ThrowsId(0x20002));
  EXPECT_THAT([&] { Own(CreateTopCornerTgtCenterOnCrvRad(&factory, nullptr, &x_axis, &y_axis, 2, &plane)); },
              ThrowsId(0x20002));
  // What the kernel's corners cannot build, each refused by its run.
  VekBody& tube = Cylinder({0, 0, -5}, {0, 0, 10}, 3);
  const std::pair<VekTopCorner*, const char*> refused[] = {
      {CreateTopCornerTgtCenterOnCrvRad(&factory, &data, &x_axis, &q, 2, &plane), "TopOpIntInvalidInput"},
      {CreateTopCornerTgtCenterOnPt(&factory, &data, &x_axis, &y_axis, &plane), "TopOpIntInvalidInput"},
      {CreateTopCornerTgtCenterOnCrvRad(&factory, &data, &x_axis, &y_axis, 1e-6, &plane), "TopOpIntInvalidInput"},
      {CreateTopCornerTgtCenterOnCrvRad(&factory, &data, &x_axis, &y_axis, 2, &SkinOf(tube)),
       "TopOpIntCornerOnCurvedSupport"},
  };
  for (const auto& [made, key] : refused) {
    const auto corner = Own(made);
    EXPECT_THAT([&] { corner->Run(); }, ThrowsKey(key)) << key;
    EXPECT_EQ(corner->GetNumberOfCorners(), 0);
  }
  // A whole circle has no complementary arc, and nothing to trim.
  const auto corner = Own(CreateTopCornerTgtCenterOnPt(&factory, &data, &x_axis, &q, &plane));
  corner->SetCircleMode(VekCircleMode::kComplementary, 0, 0);
  EXPECT_THAT([&] { corner->Run(); }, ThrowsKey("TopOpIntInvalidInput"));
  corner->SetCircleMode(VekCircleMode::kDirect, 0, 0);
  corner->SetTangentOrientation(1, 2);
  EXPECT_THAT([&] { corner->Run(); }, ThrowsKey("TopOpIntInvalidInput"));
  corner->SetTangentOrientation(0, 2);
  corner->SetSupportTrim(1, 1);
  EXPECT_THAT([&] { corner->Run(); }, ThrowsKey("TopOpIntCornerTrimNotBuilt"));
}
namespace {

TEST_F(CornerTest, PointsOnACurveOfManyArcsAreFoundOnIt) {
  // A spline that zigzags through 81 points: a point of it lies near many of its other arcs.
  VekTopData data = AtLevel(kVekNewestLevel);
  Points zigzag;
  for (int i = 0; i <= 80; ++i) zigzag.push_back({0.5 * i - 20, i % 2 ? 0.4 : -0.4, 0});
  VekBody& spline = Spline(zigzag);
  const VekCurve& curve = CurveOf(spline);
  VekBody& line = Line({-20, 5, 0}, {20, 5, 0});
  std::size_t corners = 0;
  for (int k = 1; k < 40; ++k) {
    const VekMathPoint on = curve.EvalPoint(curve.GetLimits().At(k / 40.0 + 0.0013));
    SCOPED_TRACE(testing::Message() << "at (" << on.x << ", " << on.y << ")");
    VekBody& point = Point(on);
    // A point on a curve input of the tri-tangent corner is refused.
    const auto tri = Own(CreateTopCornerTriTangent(&factory, &spline, &point, &line, &plane, &data));
    tri->SetCurvatureOrientations(0, 0, 0);
    EXPECT_TRUE(FailsCleanly([&] { tri->Run(); }, "TopOpInTritangentCorner_ERR_6323"));
    // The point's foot on the curve is the point itself: every corner through it starts or ends there.
    const auto through = Own(CreateTopCornerTgtByPoint(&factory, &line, &spline, &point, &plane, &data));
    for (const SampledArc& arc : Corners(*through)) {
      EXPECT_NEAR(std::min(arc.start.DistanceTo(on), arc.end.DistanceTo(on)), 0, 1e-3);
      ++corners;
    }
  }
  EXPECT_GE(corners, 39u);
}

}  // namespace

TEST_F(CornerTest, PointOnCurveCornersWhereTheCurveStartsWithAZeroDerivative) {
  // A doubled first pole: the curve's derivative vanishes at its start, where its tangent is still +x. Each Q has its
  // foot at (or a hair from) the start, so every one gives the two circles tangent to +x there and to x = -4.
  VekTopData data = AtLevel(below_unified);
  VekBody& c1 = Line({-4, -5, 0}, {-4, 5, 0});
  VekBody& c2 = Bezier({{0, 0, 0}, {0, 0, 0}, {5, 0, 0}});
  for (const VekMathPoint& at : {VekMathPoint{-1, 1, 0}, VekMathPoint{0, 1, 0}, VekMathPoint{1e-4, 1, 0}}) {
    SCOPED_TRACE(VekText(at.x, " ", at.y));
    VekBody& q = Point(at);
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &c1, &c2, &q, &plane, &data));
    const std::vector<SampledArc> arcs = Corners(*corner);
    ASSERT_EQ(arcs.size(), 2u);
    const double foot = std::max(at.x, 0.0);
    const double radius = 4 + foot;
    for (const double side : {1.0, -1.0}) {
      const VekMathPoint center{foot, side * radius, 0};
      const auto is_expected = [&](const SampledArc& arc) {
        return arc.center.DistanceTo(center) < 1e-6 && std::abs(arc.radius - radius) < 1e-6;
      };
      EXPECT_EQ(std::ranges::count_if(arcs, is_expected), 1);
    }
  }
}

TEST_F(CornerTest, PointOnCurveCornersOfAFarPointKeepTheirPrecision) {
  VekTopData data = AtLevel(below_unified);
  VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
  // The foot of (3, y) on the x axis is (3, 0) however far Q lies.
  for (const double y : {1e6, 1e7, 1e12}) {
    SCOPED_TRACE(y);
    VekBody& q = Point({3, y, 0});
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &q, &plane, &data));
    const std::vector<SampledArc> arcs = Corners(*corner);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_THAT(arcs[0].center, IsAt({3, 3, 0}, 1e-7));
    EXPECT_NEAR(arcs[0].radius, 3, 1e-7);
  }
  // Along the normal of a slanted line at (0, 0): as the corners of a near point with that foot, until the rounding
  // of so far a point leaves the foot undetermined.
  VekBody& slant = Line({-10, -10, 0}, {10, 10, 0});
  VekBody& wall = Line({-4, -20, 0}, {-4, 20, 0});
  const auto corners_of = [&](double distance) {
    VekBody& q = Point({-distance, distance, 0});
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &wall, &slant, &q, &plane, &data));
    return Corners(*corner);
  };
  const std::vector<SampledArc> near = corners_of(1);
  ASSERT_FALSE(near.empty());
  for (const double distance : {1e5, 1e7}) {
    SCOPED_TRACE(distance);
    const std::vector<SampledArc> far = corners_of(distance);
    ASSERT_EQ(far.size(), near.size());
    for (std::size_t k = 0; k < far.size(); ++k) {
      EXPECT_THAT(far[k].center, IsAt(near[k].center, 1e-7));
      EXPECT_NEAR(far[k].radius, near[k].radius, 1e-7);
    }
  }
  VekBody& lost = Point({-1e20, 1e20, 0});
  const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &wall, &slant, &lost, &plane, &data));
  EXPECT_TRUE(FailsCleanly([&] { corner->Run(); }, "TopOpInPointFootImprecise"));
}

TEST_F(CornerTest, EachCornerIsACopyOfItsInputsAndSupport) {
  VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
  VekBody& q = Point({3, 1, 0});
  VekBody& sides_1 = Line({0, 0, 0}, {4, 0, 0});
  VekBody& sides_2 = Line({4, 0, 0}, {0, 3, 0});
  VekBody& sides_3 = Line({0, 3, 0}, {0, 0, 0});
  for (const short level : {kVekNewestLevel, below_unified}) {
    VekTopData data = AtLevel(level);
    const std::vector<std::pair<std::unique_ptr<VekTopCorner>, std::vector<const VekBody*>>> kinds = [&] {
      std::vector<std::pair<std::unique_ptr<VekTopCorner>, std::vector<const VekBody*>>> made;
      made.emplace_back(Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &q, &plane, &data)),
                        std::vector<const VekBody*>{&c1, &x_axis, &q, &plane});
      made.emplace_back(Own(CreateTopCornerTriTangent(&factory, &sides_1, &sides_2, &sides_3, &plane, &data)),
                        std::vector<const VekBody*>{&sides_1, &sides_2, &sides_3, &plane});
      if (level == below_unified)
        made.emplace_back(Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 1)),
                          std::vector<const VekBody*>{&x_axis, &y_axis, &plane});
      return made;
    }();
    kinds[1].first->SetCurvatureOrientations(0, 0, 0);
    for (const auto& [corner, sources] : kinds) {
      SCOPED_TRACE(VekText(level, " ", sources.size(), " sources"));
      ASSERT_EQ(corner->Run(), 0);
      ASSERT_GT(corner->GetNumberOfCorners(), 0);
      for (corner->BeginningCorner(); corner->NextCorner();) {
        VekNoxJournalList corner_journal;
        const VekBody& body = *corner->GetCorner(&corner_journal);
        std::vector<const VekBody*> copied;
        for (const VekNoxJournalItem* item : corner_journal.SearchReportsAbout(body)) {
          ASSERT_EQ(item->GetType(), VekJournalItemType::kCopy);
          ASSERT_EQ(item->GetOrigins().size(), 1u);
          copied.push_back(dynamic_cast<const VekBody*>(item->GetOrigins()[0].Get()));
        }
        EXPECT_EQ(copied, sources);
      }
    }
  }
}

TEST_F(CornerTest, DebugSavesHoldTheInputsInTheirOrder) {
  VekTopData data = AtLevel(below_unified);
  VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
  VekBody& q = Point({3, 1, 0});
  VekBody& side_1 = Line({0, 0, 0}, {4, 0, 0});
  VekBody& side_2 = Line({4, 0, 0}, {0, 3, 0});
  VekBody& side_3 = Line({0, 3, 0}, {0, 0, 0});
  const auto bi_tangent = Own(CreateTopCornerBiTgt(&factory, &data, &x_axis, &y_axis, &plane, 2));
  const auto on_curve = Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &q, &plane, &data));
  const auto tri_tangent = Own(CreateTopCornerTriTangent(&factory, &side_1, &side_2, &side_3, &plane, &data));
  ASSERT_TRUE(IsOwn(*bi_tangent, "TopologicalCornerBiTgtRad"));
  const struct {
    const char* key;
    std::vector<const VekBody*> saved;
  } cases[] = {
      {"CornerBitangent", {&x_axis, &y_axis, &plane}},
      {"CornerPtOnWireElem", {&plane, &c1, &q, &x_axis}},
      {"CornerTritangentEntrees", {&plane, &side_1, &side_2, &side_3}},
  };
  // A body read back is the one saved when it has as many faces and edges and its vertices lie where the other's do.
  const auto same = [](const VekBody& read, const VekBody& saved) {
    if (read.GetFaces().size() != saved.GetFaces().size() || read.GetEdges().size() != saved.GetEdges().size() ||
        read.GetVertices().size() != saved.GetVertices().size())
      return false;
    return std::ranges::all_of(saved.GetVertices(), [&](const VekVertex* vertex) {
      return std::ranges::any_of(read.GetVertices(), [&](const VekVertex* other) {
        return other->GetPosition().DistanceTo(vertex->GetPosition()) < 1e-9;
      });
    });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const ScratchFolder folder;
    setenv("VekDebugSave", c.key, 1);
    setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
    // Every kind runs; only the one of the switch saves.
    const std::array<int, 3> status{bi_tangent->Run(), on_curve->Run(), tri_tangent->Run()};
    unsetenv("VekDebugSave");
    unsetenv("VekDebugSaveDir");
    EXPECT_EQ(status, (std::array<int, 3>{0, 0, 0}));
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(folder / "")) files.push_back(file.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind(std::string(c.key) + "_", 0), 0u) << files[0];
    const std::vector<VekBody*> read = VekLoadModel(factory, files[0]);
    ASSERT_EQ(read.size(), c.saved.size());
    for (std::size_t k = 0; k < read.size(); ++k) EXPECT_TRUE(same(*read[k], *c.saved[k])) << "body " << k + 1;
  }
}

TEST_F(CornerTest, TracksTakeTheLimitDirectionWhereTheirDerivativeVanishes) {
  const VekMathPlane ground({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  struct Case {
    std::vector<VekMathPoint> poles;
    bool at_end;
    VekOrientation sense;
    VekMathVector2D expected;
  };
  const double r34 = std::sqrt(34.0), r26 = std::sqrt(26.0);
  const Case cases[] = {
      {{{0, 0, 0}, {0, 0, 0}, {5, 0, 0}}, false, 1, {1, 0}},              // a doubled first pole
      {{{0, 0, 0}, {0, 0, 0}, {5, 0, 0}}, false, -1, {-1, 0}},            // run back into it
      {{{5, 0, 0}, {0, 3, 0}, {0, 3, 0}}, true, 1, {-5 / r34, 3 / r34}},  // a doubled last pole
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 1, 0}},
       false,
       1,
       {5 / r26, 1 / r26}},  // the second derivative vanishes too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VekText(c.poles.size(), " poles, sense ", c.sense));
    const VekCurve& curve =
        *factory.CreateNurbsCurve({VekKnotVector::Bezier(static_cast<int>(c.poles.size()) - 1), c.poles});
    const VekCornerTrack track(curve, curve.GetLimits(), c.sense, ground);
    const VekMathVector2D direction = track.Direction(c.at_end ? curve.GetLimits().high : curve.GetLimits().low);
    EXPECT_NEAR((direction - c.expected).Norm(), 0, 1e-12);
  }
  const VekCurve& still = *factory.CreateNurbsCurve({VekKnotVector::Bezier(2), {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}});
  const VekCornerTrack track(still, still.GetLimits(), 1, ground);
  EXPECT_TRUE(FailsCleanly([&] { track.Direction(still.GetLimits().low); }, "GeoOpInNoTangent"));
}

TEST_F(CornerTest, PointOnCurveCornersTakeTheFirstInputsSideByTheLevel) {
  // The circle tangent to the x axis at the foot (3, 0) of Q and to y = 6 is centred (3, 3) with r = 3: below y = 6,
  // on the right of its direction +x seen from +Z. On the reversed support (normal -Z) that is its left, but older
  // levels take the side about the surface's own normal +Z.
  VekBody& c1 = Line({-10, 6, 0}, {10, 6, 0});
  VekBody& q = Point({3, 1, 0});
  VekBody& turned = Reversed(plane);
  const short older = VekNoxVersionLevel_Corner_CrvPoc_ReorderCurvatureOrient - 10;
  const std::tuple<short, VekBody*, int> cases[] = {
      {kVekNewestLevel, &plane, -1}, {kVekNewestLevel, &turned, 1}, {older, &plane, -1}, {older, &turned, -1}};
  for (const auto& [level, support, side] : cases) {
    SCOPED_TRACE(VekText(level, support == &plane ? " plane" : " turned"));
    VekTopData data = AtLevel(level);
    for (const int c2 : {-1, 1}) {
      const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &q, support, &data));
      corner->SetCurvatureOrientations(0, c2);
      const std::vector<SampledArc> arcs = Corners(*corner);
      ASSERT_EQ(arcs.size(), c2 == side ? 1u : 0u) << c2;
      if (arcs.empty()) continue;
      EXPECT_THAT(arcs[0].center, IsAt({3, 3, 0}, 1e-3));
      EXPECT_NEAR(arcs[0].radius, 3, 1e-3);
    }
  }
}

TEST_F(CornerTest, OlderLevelsTakeTheSidesOfThreeCurvesAlongTheirParameters) {
  // The incircle (1, 1), r 1, of the triangle (0, 0), (4, 0), (0, 3) lies on the left of each side run counter-
  // clockwise. The bottom side runs so, but on a line made from (4, 0) to (0, 0): below the signed orientations its
  // side is taken along that line, where the incircle is on the right.
  VekBody& bottom = Reversed(Line({4, 0, 0}, {0, 0, 0}));
  VekBody& slant = Line({4, 0, 0}, {0, 3, 0});
  VekBody& left = Line({0, 3, 0}, {0, 0, 0});
  const short older = VekNoxVersionLevel_TriTangent_Orientation - 10;
  for (const auto& [level, side] : {std::pair{kVekNewestLevel, 1}, std::pair{older, -1}}) {
    VekTopData data = AtLevel(level);
    for (const int o1 : {-1, 1}) {
      SCOPED_TRACE(VekText(level, " ", o1));
      const auto corner = Own(CreateTopCornerTriTangent(&factory, &bottom, &slant, &left, &plane, &data));
      corner->SetCurvatureOrientations(o1, 1, 1);
      const std::vector<SampledArc> arcs = Corners(*corner);
      ASSERT_EQ(arcs.size(), o1 == side ? 1u : 0u);
      if (arcs.empty()) continue;
      EXPECT_THAT(arcs[0].center, IsAt({1, 1, 0}, 1e-3));
      EXPECT_NEAR(arcs[0].radius, 1, 1e-3);
    }
  }
  // A point among the inputs takes the sides along the inputs at every level.
  VekTopData data = AtLevel(older);
  const auto corner = Own(CreateTopCornerTriTangent(&factory, &bottom, &slant, &Point({0, 1, 0}), &plane, &data));
  corner->SetCurvatureOrientations(1, 1, 0);
  const std::vector<SampledArc> arcs = Corners(*corner);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_THAT(arcs[0].center, IsAt({1, 1, 0}, 1e-3));
}

TEST_F(CornerTest, TriTangentCircleRepeatedInAnotherPassIsKept) {
  // The third input runs down x = 0 to (0, 1) and back up: the incircle of (0, 0), (4, 0), (0, 3) touches it at that
  // vertex, on the left of the way down and on the right of the way up. Each pass judges only its own circles, so
  // the passes (1, 1, -1) and (1, 1, 1) both give it.
  VekBody& third = Polyline({{0, 3, 0}, {0, 1, 0}, {0, 2, 0}});
  VekTopData data = AtLevel(kVekNewestLevel);
  const auto corner = Own(CreateTopCornerTriTangent(&factory, &Line({0, 0, 0}, {4, 0, 0}), &Line({4, 0, 0}, {0, 3, 0}),
                                                    &third, &plane, &data));
  ASSERT_EQ(corner->Run(), 0);
  int third_side = -1;
  int count = 0;
  for (corner->BeginningCorner(); corner->NextCorner(); ++count, third_side += 2) {
    short o[3];
    corner->GetCurOrients(o[0], o[1], o[2]);
    EXPECT_EQ(o[2], third_side);
    const SampledArc arc = Sample(*corner->GetCorner(nullptr));
    EXPECT_THAT(arc.center, IsAt({1, 1, 0}, 1e-3));
    EXPECT_NEAR(arc.radius, 1, 1e-3);
  }
  EXPECT_EQ(count, 2);
}

TEST_F(CornerTest, TriTangentCircleBeyondTheSupportSurfaceIsRefused) {
  // The support is a plane bounded to [-5, 5]^2. The circle through (0, 0), (4, 0), (0, 3) is centred (2, 1.5) with
  // r = 2.5 and lies within; the one through (0, 0), (4, 0), (0, 4.5), centred (2, 2.25), reaches y = 5.26.
  VekBody& bounded = Skin(*factory.CreatePlane(VekMathPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {{-5, 5}, {-5, 5}}));
  VekTopData data = AtLevel(kVekNewestLevel);
  VekBody& a = Point({0, 0, 0});
  VekBody& b = Point({4, 0, 0});
  const auto inside = Own(CreateTopCornerTriTangent(&factory, &a, &b, &Point({0, 3, 0}), &bounded, &data));
  const std::vector<SampledArc> arcs = Corners(*inside);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_THAT(arcs[0].center, IsAt({2, 1.5, 0}, 1e-3));
  const auto beyond = Own(CreateTopCornerTriTangent(&factory, &a, &b, &Point({0, 4.5, 0}), &bounded, &data));
  EXPECT_TRUE(FailsCleanly([&] { beyond->Run(); }, "TopOpInCornerOutsideSupport"));
}

TEST_F(CornerTest, OlderLevelsTakeASupportWhoseFirstDomainIsOnePlaneFace) {
  // Two plane faces, each a domain: the newer test hands them to the kernel's corner; the older one finds the first
  // domain planar and builds the own corner, whose support then fails to decode.
  VekBody& two = Group({Face(Rectangle({-50, -50, 0}, 100, 100)), Face(Rectangle({60, 0, 0}, 10, 10))});
  VekTopData newer = AtLevel(below_unified);
  const auto kernel = Own(CreateTopCornerBiTgt(&factory, &newer, &x_axis, &y_axis, &two, 2));
  ASSERT_TRUE(kernel);
  EXPECT_FALSE(IsOwn(*kernel, "TopologicalCornerBiTgtRad"));
  VekTopData older = AtLevel(VekNoxVersionLevel_Corner_OnPlane_NewTestSupportIsPlane - 10);
  EXPECT_THAT([&] { Own(CreateTopCornerBiTgt(&factory, &older, &x_axis, &y_axis, &two, 2)); }, ThrowsId(0x20003));
  // One plane face is planar by either test.
  const auto own = Own(CreateTopCornerBiTgt(&factory, &older, &x_axis, &y_axis, &plane, 2));
  EXPECT_TRUE(IsOwn(*own, "TopologicalCornerBiTgtRad"));
}

TEST_F(CornerTest, OlderLevelsTakeTheFirstFootOfThePointWhenTheFirstInputIsACurve) {
  // Q = (8, 3) has two feet on the wire (0, 0)-(10, 0)-(10, 10): (8, 0) first along it, and (10, 3), nearer. The
  // circles tangent to y = 6 are centred (8, 3) at the first, (7, 3) and (13, 3) at the other, all with r = 3; through
  // the point (13, 6) only the one centred (13, 3).
  VekBody& c2 = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  VekBody& q = Point({8, 3, 0});
  VekBody& line = Line({-10, 6, 0}, {20, 6, 0});
  VekBody& point = Point({13, 6, 0});
  const short older = VekNoxVersionLevel_Corner_PtOnWireMultiProject - 10;
  const std::tuple<short, VekBody*, std::vector<VekMathPoint>> cases[] = {
      {below_unified, &line, {{7, 3, 0}, {13, 3, 0}}},
      {older, &line, {{8, 3, 0}}},
      {older, &point, {{13, 3, 0}}},
  };
  for (const auto& [level, c1, centers] : cases) {
    SCOPED_TRACE(VekText(level, c1 == &line ? " line" : " point"));
    VekTopData data = AtLevel(level);
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, c1, &c2, &q, &plane, &data));
    const std::vector<SampledArc> arcs = Corners(*corner);
    ASSERT_EQ(arcs.size(), centers.size());
    for (const VekMathPoint& center : centers) {
      EXPECT_EQ(std::ranges::count_if(arcs,
                                      [&](const SampledArc& arc) {
                                        return arc.center.DistanceTo(center) < 1e-3 && std::abs(arc.radius - 3) < 1e-3;
                                      }),
                1);
    }
  }
}

namespace {

/// How many items of the journal report the object deleted.
long Deletions(const VekNoxJournalList& journal, const VekGeometry& object) {
  return std::ranges::count_if(journal.SearchReportsAbout(object), [](const VekNoxJournalItem* item) {
    return item->GetType() == VekJournalItemType::kDeletion;
  });
}

/// The cells that a corner reports deleted with an input that it does not keep: its edges and ends, or its vertex.
std::vector<const VekCell*> DeletedCells(const VekBody& input) {
  std::vector<const VekCell*> cells;
  for (const VekEdge* edge : input.GetEdges()) cells.push_back(edge);
  for (const VekVertex* vertex : input.GetVertices()) cells.push_back(vertex);
  return cells;
}

}  // namespace

TEST_F(CornerTest, InputsTheCornersDoNotKeepAreReportedDeletedOnceInTheRunsJournal) {
  // Each input below lies wholly on the plane, so it is its own lay-down, which the corners do not keep: the journal
  // of every corner reports it deleted, and the run's journal, which gathers the corners' journals, once.
  VekBody& upright = Line({0, -5, 0}, {0, 5, 0});
  struct Case {
    const char* name;
    std::unique_ptr<VekTopCorner> corner;
    std::vector<const VekBody*> deleted;
    std::vector<VekMathPoint> centers;  ///< With radius |y|.
  };
  VekTopData data = AtLevel(below_unified);
  VekTopData below_kept = AtLevel(VekNoxVersionLevel_Corner_TriTgt_RedondancyAndNumCell - 5);
  VekBody& q = Point({3, 1, 0});
  VekBody& through = Point({2, 1, 0});
  std::vector<Case> cases;
  // Through the foot (3, 0) of (3, 1) on the x axis and tangent to it there, tangent to the upright: r = 3.
  cases.push_back({"point on curve",
                   Own(CreateTopCornerTgtByPoint(&factory, &upright, &x_axis, &q, &plane, &data)),
                   {&upright},
                   {{3, 3, 0}, {3, -3, 0}}});
  // Tangent to both axes and through (2, 1): (2 - r)^2 + (1 - r)^2 = r^2, r = 1 or 5. Below the level that keeps
  // them, every input of the tri-tangent corner held whole is reported, the point's vertex too.
  cases.push_back({"tri-tangent",
                   Own(CreateTopCornerTriTangent(&factory, &x_axis, &y_axis, &through, &plane, &below_kept)),
                   {&x_axis, &y_axis, &through},
                   {{1, 1, 0}, {5, 5, 0}}});
  cases.back().corner->SetCurvatureOrientations(0, 0, 0);
  for (Case& each : cases) {
    SCOPED_TRACE(each.name);
    journal.Clear();
    ASSERT_EQ(each.corner->Run(), 0);
    std::vector<VekMathPoint> centers;
    for (each.corner->BeginningCorner(); each.corner->NextCorner();) {
      VekNoxJournalList own;
      const VekBody& body = *each.corner->GetCorner(&own);
      const SampledArc arc = Sample(body);
      EXPECT_NEAR(arc.radius, std::abs(arc.center.y), 1e-3);
      centers.push_back(arc.center);
      for (const VekBody* input : each.deleted) {
        for (const VekCell* cell : DeletedCells(*input)) EXPECT_EQ(Deletions(own, *cell), 1);
      }
    }
    EXPECT_THAT(centers, testing::UnorderedElementsAre(IsAt(each.centers[0], 1e-3), IsAt(each.centers[1], 1e-3)));
    for (const VekBody* input : each.deleted) {
      for (const VekCell* cell : DeletedCells(*input)) EXPECT_EQ(Deletions(journal, *cell), 1);
    }
  }
}

TEST_F(CornerTest, CircleRepeatedInAnotherPassIsACornerOfEachPass) {
  // A first input that runs down x = 0 and back up touches a circle at its turning vertex on the left of the way
  // down and on the right of the way up. Each orientation pass judges only its own corners, so both passes of the
  // first input's side give the circle, each from the edge whose side it is, as a corner of its own.
  struct Found {
    std::array<short, 2> orientations;
    double center_x;
    const VekEdge* edge;
  };
  const auto found = [&](VekTopCorner& corner, const VekBody& first, double radius, double center_y) {
    std::vector<Found> all;
    EXPECT_EQ(corner.Run(), 0);
    for (corner.BeginningCorner(); corner.NextCorner();) {
      short o[3];
      corner.GetCurOrients(o[0], o[1], o[2]);
      const std::vector<VekCell*> cells = corner.GetSolutionCells(static_cast<int>(all.size()) + 1);
      VekNoxJournalList own;
      const VekBody& body = *corner.GetCorner(&own);
      const SampledArc arc = Sample(body);
      EXPECT_NEAR(arc.radius, radius, 1e-3);
      EXPECT_NEAR(arc.center.y, center_y, 1e-3);
      EXPECT_EQ(cells.size(), 2u);
      EXPECT_EQ(cells.back(), x_axis.GetEdges().front());
      // The arc comes from the edge the pass touched, the axis and the face.
      EXPECT_THAT(own.FindFirsts(*body.GetEdges().front()),
                  testing::UnorderedElementsAre(cells.front(), x_axis.GetEdges().front(), plane.GetFaces().front()));
      all.push_back({{o[0], o[1]}, arc.center.x, dynamic_cast<const VekEdge*>(cells.front())});
      EXPECT_TRUE(first.Contains(*all.back().edge));
    }
    return all;
  };
  const auto is = [](short first_side, short second_side, double center_x, const VekEdge* edge) {
    return testing::AllOf(testing::Field(&Found::orientations, testing::ElementsAre(first_side, second_side)),
                          testing::Field(&Found::center_x, testing::DoubleNear(center_x, 1e-3)),
                          testing::Field(&Found::edge, edge));
  };
  VekTopData data = AtLevel(below_unified);
  {
    SCOPED_TRACE("bi-tangent");
    // Radius 1 against the x axis: centres (+-1, 1), both touching the vertex (0, 1).
    VekBody& first = Polyline({{0, 3, 0}, {0, 1, 0}, {0, 2, 0}});
    const std::vector<VekEdge*> down_up = first.GetSingleWire()->GetEdges();
    const auto corner = Own(CreateTopCornerBiTgt(&factory, &data, &first, &x_axis, &plane, 1));
    ASSERT_TRUE(IsOwn(*corner, "TopologicalCornerBiTgtRad"));
    corner->SetCurvatureOrientations(0, 1);
    EXPECT_THAT(found(*corner, first, 1, 1),
                testing::UnorderedElementsAre(is(-1, 1, -1, down_up[0]), is(-1, 1, 1, down_up[1]),
                                              is(1, 1, 1, down_up[0]), is(1, 1, -1, down_up[1])));
  }
  {
    SCOPED_TRACE("point on curve");
    // Through the foot (3, 0) of (3, 1) on the x axis, tangent to it there: the circle centred (3, 3), r = 3, touches
    // the first input at its vertex (0, 3).
    VekBody& first = Polyline({{0, 6, 0}, {0, 3, 0}, {0, 5, 0}});
    const std::vector<VekEdge*> down_up = first.GetSingleWire()->GetEdges();
    const auto corner = Own(CreateTopCornerTgtByPoint(&factory, &first, &x_axis, &Point({3, 1, 0}), &plane, &data));
    // The second orientation is the first input's side: the way down's left, the way up's right.
    EXPECT_THAT(found(*corner, first, 3, 3),
                testing::UnorderedElementsAre(is(1, 1, 3, down_up[0]), is(1, -1, 3, down_up[1])));
  }
}

TEST_F(CornerTest, CornersWithoutTopDataRefuseToRun) {
  // With no top data the corners have no level to follow and no journal: the runs end with the null report, their
  // statuses (-999 for the point-on-curve corner, 99 for the tri-tangent corner) and the refusal "TopOpInNull", and
  // leave no corner.
  // Given top data before the run, the same operators find their circles.
  VekBody& q = Point({3, 1, 0});
  VekBody& c1 = Line({0, 0, 0}, {0, 10, 0});
  struct Case {
    std::unique_ptr<VekTopCorner> corner;
    int status;
    VekMathPoint center;
    double radius;
  };
  Case cases[2] = {{Own(CreateTopCornerTgtByPoint(&factory, &c1, &x_axis, &q, &plane, nullptr)), -999, {3, 3, 0}, 3},
                   {Own(CreateTopCornerTriTangent(&factory, &Point({0, 0, 0}), &Point({4, 0, 0}), &Point({0, 3, 0}),
                                                  &plane, nullptr)),
                    99,
                    {2, 1.5, 0},
                    2.5}};
  VekTopData data = AtLevel(kVekNewestLevel);
  for (Case& each : cases) {
    SCOPED_TRACE(*each.corner->GetOperatorId());
    journal.Clear();
    EXPECT_EQ(each.corner->Run(), each.status);
    ASSERT_TRUE(each.corner->GetRefusal());
    EXPECT_EQ(each.corner->GetRefusal()->GetKey(), "TopOpInNull");
    EXPECT_EQ(each.corner->GetNumberOfCorners(), 0);
    each.corner->SetTopData(data);
    const std::vector<SampledArc> arcs = Corners(*each.corner);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_THAT(arcs[0].center, IsAt(each.center, 1e-3));
    EXPECT_NEAR(arcs[0].radius, each.radius, 1e-3);
    EXPECT_FALSE(journal.IsEmpty());
  }
}
