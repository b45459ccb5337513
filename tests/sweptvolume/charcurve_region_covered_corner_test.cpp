#include <korvex/sweptvolume/characteristic_zone.h>
#include <korvex/sweptvolume/motion_pieces.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/swept_set.h"
#include "least_over_time.h"
#include "sweptvolume/charcurve/region/covered_corner_trim.h"
#include "sweptvolume/result_check.h"

namespace {

using korvex::sweptvolume::NoxVswpTraceCornerCut;
using korvex::sweptvolume::NoxVswpTraceCoveredCut;
using korvex::sweptvolume::NoxVswpTrimCoveredCorner;
using korvex::sweptvolume::SweptToolDistance;
using korvex::sweptvolume::VolumetricSweepFindCoveredZoneCorners;
using korvex::sweptvolume::VswpCoveredCorner;
using korvex::sweptvolume::VswpTrimmedCorner;

constexpr double kSize = 6;
constexpr double kCut = 4;  // the envelope meets the zone on x + y = kCut

// A flat zone over [0, 6]^2 with its corner at the origin, and the envelope z = k x^2 y^2 (x + y - c) over the same
// square: tangent to the zone along both corner edges, under it (a pocket) inside the triangle x + y < c and over it
// beyond. The pocket is deepest at x = y = 0.4 c, k 0.00512 c^5 deep.
class CoveredCornerTest : public KernelTest {
 protected:
  static double PocketScale(double depth) { return depth / (0.00512 * std::pow(kCut, 5)); }

  // The bicubic Bezier patch of k (x^3 y^2 + x^2 y^3 - c x^2 y^2), with u = x and v = y, from its Bernstein
  // coefficients: a term x^i y^j contributes C(a, i) / C(3, i) * C(b, j) / C(3, j) * size^(i + j) to coefficient (a,
  // b).
  VekBody& Envelope(double k, double c) {
    const double binomial[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    const auto monomial = [&](int i, int j) {
      if (i == 3 && j == 2) return k;
      if (i == 2 && j == 3) return k;
      if (i == 2 && j == 2) return -k * c;
      return 0.0;
    };
    VekNurbsSurfaceData data{VekKnotVector::Bezier(3, {0, kSize}), VekKnotVector::Bezier(3, {0, kSize}), {}};
    for (int a = 0; a <= 3; ++a) {
      for (int b = 0; b <= 3; ++b) {
        double z = 0;
        for (int i = 0; i <= a; ++i) {
          for (int j = 0; j <= b; ++j) {
            z += binomial[a][i] / binomial[3][i] * binomial[b][j] / binomial[3][j] * monomial(i, j) *
                 std::pow(kSize, i + j);
          }
        }
        data.points.push_back({kSize * a / 3, kSize * b / 3, z});
      }
    }
    return Skin(*factory.CreateNurbsSurface(data));
  }

  VekBody& Zone() {
    return Skin(*factory.CreatePlane(VekMathPlane(kOrigin, VekMathDirection(0, 0, 1)),
                                     VekSurLimits::Between({0, 0}, {kSize, kSize})));
  }

  // The corner at the origin: the rim along y = 0, the meridian along x = 0.
  static VswpCoveredCorner CornerOf(const VekBody& zone) {
    VswpCoveredCorner corner{kOrigin};
    corner.face = zone.GetFaces().front();
    for (const VekEdge* edge : corner.face->GetEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      if (std::abs(middle.y) < 1e-9 && std::abs(middle.x - kSize / 2) < 1e-9) corner.rim = edge;
      if (std::abs(middle.x) < 1e-9 && std::abs(middle.y - kSize / 2) < 1e-9) corner.meridian = edge;
    }
    EXPECT_NE(corner.rim, nullptr);
    EXPECT_NE(corner.meridian, nullptr);
    return corner;
  }

  // The area of z = k x^2 y^2 (x + y - c) over the square less the triangle x + y < c, by Simpson's rule in x on
  // [0, c] and [c, size] and in y from the triangle's side.
  static double EnvelopeAreaBeyond(double k, double c) {
    const auto element = [&](double x, double y) {
      const double hx = k * (3 * x * x * y * y + 2 * x * y * y * y - 2 * c * x * y * y);
      const double hy = k * (2 * x * x * x * y + 3 * x * x * y * y - 2 * c * x * x * y);
      return std::sqrt(1 + hx * hx + hy * hy);
    };
    const auto simpson = [](double low, double high, const std::function<double(double)>& f) {
      constexpr int kSteps = 200;
      const double step = (high - low) / kSteps;
      double sum = f(low) + f(high);
      for (int i = 1; i < kSteps; ++i) sum += (i % 2 ? 4 : 2) * f(low + i * step);
      return sum * step / 3;
    };
    const auto strip = [&](double x) {
      return simpson(std::max(0.0, c - x), kSize, [&](double y) { return element(x, y); });
    };
    return simpson(0, c, strip) + simpson(c, kSize, strip);
  }
};

TEST_F(CoveredCornerTest, TheCutFollowsWhereTheEnvelopeCrossesTheZoneAndTheTrimDropsTheCornerAndThePocket) {
  const double resolution = factory.GetResolution();
  const struct {
    const char* name;
    double depth;
  } cases[] = {{"a pocket a few resolutions deep", 4 * resolution}, {"a pocket a third of one deep", resolution / 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double k = PocketScale(c.depth);
    const VekBody& zone = Zone();
    const VekBody& envelope = Envelope(k, kCut);
    const VswpCoveredCorner corner = CornerOf(zone);
    const VekFace& envelope_face = *envelope.GetFaces().front();
    VekPNurbs* cut = NoxVswpTraceCornerCut(factory, zone, corner, envelope, envelope_face);
    ASSERT_NE(cut, nullptr);
    // From the rim to the meridian, along the exact line.
    const VekCrvLimits range = cut->GetLimits();
    EXPECT_THAT(cut->EvalPoint(range.low), IsAt({kCut, 0, 0}, 1e-4));
    EXPECT_THAT(cut->EvalPoint(range.high), IsAt({0, kCut, 0}, 1e-4));
    for (int i = 0; i <= 50; ++i) {
      const VekMathPoint p = cut->EvalPoint(range.low + (range.high - range.low) * i / 50);
      EXPECT_NEAR((p.x + p.y - kCut) / std::sqrt(2), 0, 1e-4) << i;
    }

    const VswpTrimmedCorner trimmed =
        NoxVswpTrimCoveredCorner(factory, top_data, zone, corner, envelope, envelope_face, *cut);
    ASSERT_NE(trimmed.zone, nullptr);
    ASSERT_NE(trimmed.envelope, nullptr);
    EXPECT_EQ(trimmed.zone->GetFaces().size(), 1u);
    EXPECT_EQ(trimmed.envelope->GetFaces().size(), 1u);
    EXPECT_NEAR(Area(*trimmed.zone), kSize * kSize - kCut * kCut / 2, 1e-4);
    EXPECT_NEAR(Area(*trimmed.envelope), EnvelopeAreaBeyond(k, kCut), 1e-4);
    // The pieces that remain lie beyond the cut and meet along it; the given bodies are whole.
    for (const VekMathPoint& p : SamplePoints(*trimmed.zone)) EXPECT_GT(p.x + p.y, kCut - 1e-4);
    for (const VekMathPoint& p : SamplePoints(*trimmed.envelope)) EXPECT_GT(p.x + p.y, kCut - 1e-4);
    EXPECT_NEAR(Area(zone), kSize * kSize, 1e-9);
    EXPECT_EQ(zone.GetFaces().size(), 1u);
    EXPECT_EQ(envelope.GetFaces().size(), 1u);
  }
}

TEST_F(CoveredCornerTest, WithoutACrossingOrAWholeCutNothingIsTrimmedAndTheBodiesStayAsTheyWere) {
  const VekBody& zone = Zone();
  const VswpCoveredCorner corner = CornerOf(zone);
  const double k = PocketScale(4 * factory.GetResolution());
  // An envelope over the zone everywhere (c < 0), and one under it over the whole square (c beyond 2 x size).
  for (const double c : {-kCut, 3 * kSize}) {
    SCOPED_TRACE(c);
    const VekBody& envelope = Envelope(k, c);
    EXPECT_TRUE(
        FailsCleanly([&] { NoxVswpTraceCornerCut(factory, zone, corner, envelope, *envelope.GetFaces().front()); },
                     "TopOpIntVswpEnvelopeRegionFailed"));
  }
  // A cut that stops short of the meridian leaves the zone face whole.
  const VekBody& envelope = Envelope(k, kCut);
  const std::vector<VekSurParam> points{{kCut, 0}, {3, 0.5}, {2, 1}};
  VekPNurbs& short_cut = *VekInterpolatePCurve(factory, *corner.face->GetSurface(), points);
  EXPECT_TRUE(FailsCleanly(
      [&] {
        NoxVswpTrimCoveredCorner(factory, top_data, zone, corner, envelope, *envelope.GetFaces().front(), short_cut);
      },
      "TopOpIntVswpEnvelopeRegionFailed"));
  EXPECT_EQ(zone.GetFaces().size(), 1u);
  EXPECT_NEAR(Area(zone), kSize * kSize, 1e-9);
  EXPECT_EQ(envelope.GetFaces().size(), 1u);
}

TEST_F(CoveredCornerTest, TheCoveredCutOfTheBullNoseZoneRunsWhereTheSweptToolStopsCoveringIt) {
  // The bull nose N along a path whose velocity starts in its discs' planes: the ingress zone's corners (10, 0, +-4)
  // on the rim of the disc at x = 10 lie inside the swept set. The cut bounds the part of the zone that some later
  // placement of the tool holds, measured independently by the least distance to the rounded cylinder over the time.
  const std::array<std::array<double, 3>, 4> path{{{0, 0, 0}, {0, 20, 0}, {20, 30, 15}, {40, 50, -15}}};
  const auto least_distance = [&](const VekMathPoint& p) {
    return LeastOverTime([&](double t) {
             // The tool's origin at t, by de Casteljau's steps.
             std::array<std::array<double, 3>, 4> q = path;
             for (int level = 3; level > 0; --level) {
               for (int i = 0; i < level; ++i) {
                 for (int k = 0; k < 3; ++k) q[i][k] += t * (q[i + 1][k] - q[i][k]);
               }
             }
             return RoundedCylinderDistance({p.x - q[0][0], p.y - q[0][1], p.z - q[0][2]}, 10, 5, 1);
           })
        .second;
  };
  std::vector<double> radii = {1};
  const auto definition =
      VolumetricSweepConvertProfileData({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, radii, 1e-3, factory.GetTolerance());
  ASSERT_NE(definition, nullptr);
  VekBody* tool = VolumetricSweepCreateAxiSym(factory, top_data, *definition->surface, true, 1e-3);
  ASSERT_NE(tool, nullptr);
  const auto impl = VekMakeRef<VekBodyMotionImpl>();
  const std::vector<VekMathPoint> poles{{0, 0, 0}, {0, 20, 0}, {20, 30, 15}, {40, 50, -15}};
  VekCurve& curve = *factory.CreateNurbsCurve({VekKnotVector::Bezier(3), poles});
  impl->AddCurveTranslation(curve, curve.GetLimits());
  const VekBodyMotion motion(impl);
  const std::unique_ptr<VekTopCharacteristicZone> op(
      VekCreateTopCharacteristicZone(&factory, &top_data, tool, motion, 0, -1));
  op->Run();
  const VekBody* zone = op->GetResult();
  ASSERT_NE(zone, nullptr);
  VekVswpIntervalList pieces;
  VolumetricSweepSplitMotion(*impl, {0, 1}, 1, pieces, factory.GetTolerance().SmallAngle());
  const SweptToolDistance distance(*definition->surface, {}, *impl, pieces);

  const auto corners = VolumetricSweepFindCoveredZoneCorners(factory, top_data, *tool, *impl, 0, -1, *zone);
  ASSERT_EQ(corners.size(), 2u);
  for (const VswpCoveredCorner& corner : corners) {
    SCOPED_TRACE(corner.point.z);
    EXPECT_LT(least_distance(corner.point), -5e-3);
    VekPNurbs* cut = NoxVswpTraceCoveredCut(factory, corner, distance);
    ASSERT_NE(cut, nullptr);
    const VekCrvLimits range = cut->GetLimits();
    // It runs from the rim to the meridian, on the zone, along the border of the covered part: no point of it lies
    // deeper than a tenth of the resolution in the tool's later placements.
    EXPECT_LT(Distance(cut->EvalPoint(range.low), *zone), 1e-6);
    EXPECT_NEAR(cut->EvalPoint(range.low).x, 10, 1e-6);
    EXPECT_NEAR(cut->EvalPoint(range.high).y, 0, 1e-6);
    for (int i = 0; i <= 20; ++i) {
      const VekMathPoint p = cut->EvalPoint(range.low + (range.high - range.low) * i / 20);
      EXPECT_LT(Distance(p, *zone), 1e-5) << i;
      EXPECT_NEAR(least_distance(p), 0, 1e-4) << i;
    }
  }
}

}  // namespace
