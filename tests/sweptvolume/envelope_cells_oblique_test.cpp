#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "envelope_cells_fixture.h"
#include "kit/measures.h"
#include "kit/validity.h"
#include "least_over_time.h"

namespace envelope_cells {
namespace {

// The sweep of a convex tool by a straight move d is its Minkowski sum with the segment: the tool's volume plus |d|
// times the area of the tool's shadow on the plane square to d. The shadow of a cylinder of radius r and length L
// whose axis makes the angle theta with d is the rectangle 2 r L sin(theta) with two half ellipses of area
// pi r^2 |cos(theta)|.
double CylinderAlongLine(double r, double length, const VekMathVector& axis, const VekMathVector& d) {
  const double move = d.Norm();
  const double cosine = std::fabs(axis.Dot(d)) / (axis.Norm() * move);
  const double sine = std::sqrt(std::max(0.0, 1 - cosine * cosine));
  return VekPI * r * r * length + move * (2 * r * length * sine + VekPI * r * r * cosine);
}

// Signed distance from a point to the sharp cylinder of radius 5 along x from 0 to 10: negative inside.
double ToCylinder(const VekMathPoint& q) {
  const double along = std::max(-q.x, q.x - 10);
  const double across = std::hypot(q.y, q.z) - 5;
  if (along <= 0 && across <= 0) return std::max(along, across);
  return std::hypot(std::max(along, 0.0), std::max(across, 0.0));
}

// The least signed distance from the point to the tool moved by the offset over t in [0, 1]: zero when the point
// lies on the swept volume's boundary, negative when some position of the tool holds it. A fine scan and a
// golden-section refinement around its best sample.
template <class Offset>
double DeepestInTool(const VekMathPoint& point, Offset offset) {
  return LeastOverTime([&](double t) { return ToCylinder(point - offset(t)); }).second;
}

struct ObliqueCase {
  const char* name;
  VekMathVector move;
};

class ObliqueDiscs : public EnvelopeCellsTest, public ::testing::WithParamInterface<ObliqueCase> {};

// The sharp cylinder moved obliquely to its axis: each disc's rim sweeps two sheets that cross; split along their
// crossing, the outer pieces with the cylinder's sheets part the swept volume from the tool at both ends.
TEST_P(ObliqueDiscs, SharpCylinderMovedObliquelyCloses) {
  const VekMathVector move = GetParam().move;
  VekBody* solid = Sweep(Polyline({P(0, 0), P(0, 5), P(10, 5), P(10, 0)}), Translation(move));
  ASSERT_NE(solid, nullptr);
  // Two cylinder sheets and one rim sheet per disc. Every point of them touches the tool at some time without
  // entering it at any other, and has its normal square to the velocity.
  EXPECT_EQ(created_.Size(), 4);
  const VekMathVector direction = move * (1 / move.Norm());
  for (const VekBody* body : created_) {
    for (const FaceSample& sample : SampleFaces(*body)) {
      EXPECT_NEAR(sample.normal.Dot(direction), 0, 1e-3);
      EXPECT_NEAR(DeepestInTool(sample.point, [&](double t) { return move * t; }), 0, 2e-3);
    }
  }
  EXPECT_THAT(*solid, IsValidSolid());
  const double expected = CylinderAlongLine(5, 10, {1, 0, 0}, move);
  EXPECT_NEAR(Volume(*solid), expected, 1e-3 * expected);
}

INSTANTIATE_TEST_SUITE_P(EnvelopeCells, ObliqueDiscs,
                         ::testing::Values(ObliqueCase{"AlongXY", {40, 40, 0}}, ObliqueCase{"AlongXZ", {40, 0, 40}},
                                           ObliqueCase{"Steep", {40, 10, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace envelope_cells

namespace envelope_cells {
namespace {

// A point of the cubic Bezier of the control values at t.
double Cubic(const std::array<double, 4>& c, double t) {
  const double s = 1 - t;
  return s * s * s * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t * t * t * c[3];
}

// The time at which an increasing cubic x(t) reaches x, by bisection; 0 before the curve and 1 past it.
double TimeAt(const std::array<double, 4>& xs, double x) {
  if (x <= xs[0]) return 0.0;
  if (x >= xs[3]) return 1.0;
  double low = 0;
  double high = 1;
  for (int i = 0; i < 60; ++i) (Cubic(xs, (low + high) / 2) < x ? low : high) = (low + high) / 2;
  return (low + high) / 2;
}

// The sharp cylinder translated along a plane curve (x(t), y(t)) with both coordinates increasing. The slice at
// height z is the rectangle [0, 10] x [-w, w], w = sqrt(25 - z^2), moved along the curve; across x it covers y from
// y(t1) - w to y(t2) + w, where x(t1) = x - 10 and x(t2) = x (clamped to the curve's ends). So the slice's area is
// G + 2 w (x(1) + 10) with G the integral of y(t2) - y(t1) over x, and the volume is 10 G + (x(1) + 10) 25 pi.
double CylinderAlongPlaneCurve(const std::array<double, 4>& xs, const std::array<double, 4>& ys) {
  const auto time_at = [&](double x) { return TimeAt(xs, x); };
  const double length = xs[3] + 10;
  constexpr int kSteps = 20000;
  double g = 0;
  for (int i = 0; i < kSteps; ++i) {
    const double x = (i + 0.5) * length / kSteps;
    g += (Cubic(ys, time_at(x)) - Cubic(ys, time_at(x - 10))) * length / kSteps;
  }
  return 10 * g + length * 25 * VekPI;
}

TEST_F(EnvelopeCellsTest, SharpCylinderAlongAnObliqueCurveCloses) {
  const std::array<double, 4> xs = {0, 20, 30, 50};
  const std::array<double, 4> ys = {0, 20, 35, 45};
  VekCurve& path = CurveOf(Bezier({{xs[0], ys[0], 0}, {xs[1], ys[1], 0}, {xs[2], ys[2], 0}, {xs[3], ys[3], 0}}));
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddCurveTranslation(path, path.GetLimits());
  VekBody* solid = Sweep(Polyline({P(0, 0), P(0, 5), P(10, 5), P(10, 0)}), VekBodyMotion(motion));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  const auto offset = [&](double t) { return VekMathVector(Cubic(xs, t), Cubic(ys, t), 0); };
  for (const VekBody* body : created_) {
    for (const FaceSample& sample : SampleFaces(*body)) {
      EXPECT_NEAR(DeepestInTool(sample.point, offset), 0, 2e-3);
    }
  }
  const double expected = CylinderAlongPlaneCurve(xs, ys);
  EXPECT_NEAR(Volume(*solid), expected, 1e-3 * expected);
}

}  // namespace
}  // namespace envelope_cells

namespace envelope_cells {
namespace {

// The sharp cylinder along a space curve whose x increases: the slice at x is the disc of radius 5 swept along the
// stretch of the curve's (y, z) shadow for the times with x - 10 <= x(t) <= x. Where that shadow bends nowhere
// tighter than the radius, the tube formula gives the area 10 l + 25 pi, l the stretch's length.
double CylinderAlongSpaceCurve(const std::array<double, 4>& xs, const std::array<double, 4>& ys,
                               const std::array<double, 4>& zs) {
  const auto derivative = [](const std::array<double, 4>& c, double t) {
    const double s = 1 - t;
    return 3 * (s * s * (c[1] - c[0]) + 2 * s * t * (c[2] - c[1]) + t * t * (c[3] - c[2]));
  };
  // The shadow's length from 0 to t, tabulated.
  constexpr int kTable = 20000;
  std::vector<double> length(kTable + 1, 0);
  for (int i = 0; i < kTable; ++i) {
    const double t = (i + 0.5) / kTable;
    length[i + 1] = length[i] + std::hypot(derivative(ys, t), derivative(zs, t)) / kTable;
  }
  const auto length_at = [&](double t) {
    const double at = t * kTable;
    const int i = std::min(kTable - 1, static_cast<int>(at));
    return length[i] + (length[i + 1] - length[i]) * (at - i);
  };
  const auto time_at = [&](double x) { return TimeAt(xs, x); };
  const double extent = xs[3] + 10;
  constexpr int kSteps = 20000;
  double volume = 0;
  for (int i = 0; i < kSteps; ++i) {
    const double x = (i + 0.5) * extent / kSteps;
    volume += (10 * (length_at(time_at(x)) - length_at(time_at(x - 10))) + 25 * VekPI) * extent / kSteps;
  }
  return volume;
}

// The shadow of this curve, (y, z) = (0, 0), (20, 0), (35, 15), (45, 15), bends nowhere tighter than radius 10.
TEST_F(EnvelopeCellsTest, SharpCylinderAlongASpaceCurveCloses) {
  const std::array<double, 4> xs = {0, 20, 30, 50};
  const std::array<double, 4> ys = {0, 20, 35, 45};
  const std::array<double, 4> zs = {0, 0, 15, 15};
  VekCurve& path =
      CurveOf(Bezier({{xs[0], ys[0], zs[0]}, {xs[1], ys[1], zs[1]}, {xs[2], ys[2], zs[2]}, {xs[3], ys[3], zs[3]}}));
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddCurveTranslation(path, path.GetLimits());
  VekBody* solid = Sweep(Polyline({P(0, 0), P(0, 5), P(10, 5), P(10, 0)}), VekBodyMotion(motion));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  const auto offset = [&](double t) { return VekMathVector(Cubic(xs, t), Cubic(ys, t), Cubic(zs, t)); };
  for (const VekBody* body : created_) {
    for (const FaceSample& sample : SampleFaces(*body)) {
      EXPECT_NEAR(DeepestInTool(sample.point, offset), 0, 2e-3);
    }
  }
  const double expected = CylinderAlongSpaceCurve(xs, ys, zs);
  EXPECT_NEAR(Volume(*solid), expected, 1e-3 * expected);
}

}  // namespace
}  // namespace envelope_cells

namespace envelope_cells {
namespace {

// The area of the convex hull of plane points (Andrew's monotone chain and the shoelace formula).
double HullArea(std::vector<std::pair<double, double>> points) {
  std::sort(points.begin(), points.end());
  const auto cross = [](const auto& o, const auto& a, const auto& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<double, double>> hull(2 * points.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  double area = 0;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const auto& a = hull[i];
    const auto& b = hull[(i + 1) % hull.size()];
    area += a.first * b.second - b.first * a.second;
  }
  return std::fabs(area) / 2;
}

// A convex tool of revolution, the cylinder of radius 5 from x = 0 to 8 and the cone from there to radius 3 at
// x = 10, moved by (20, 40, 0): its volume plus the move's length times its shadow square to the move. The shadow
// is the hull of the three rim circles' shadows.
TEST_F(EnvelopeCellsTest, SharpCylinderAndConeMovedObliquelyCloses) {
  const VekMathVector move(20, 40, 0);
  VekBody* solid = Sweep(Polyline({P(0, 0), P(0, 5), P(8, 5), P(10, 3), P(10, 0)}), Translation(move));
  ASSERT_NE(solid, nullptr);
  EXPECT_THAT(*solid, IsValidSolid());
  const VekMathVector w = move * (1 / move.Norm());
  const VekMathVector e1 = VekMathVector(0, 0, 1);
  const VekMathVector e2 = w.Cross(e1);
  std::vector<std::pair<double, double>> shadow;
  const std::pair<double, double> rims[] = {{0, 5}, {8, 5}, {10, 3}};
  for (const auto& [x, r] : rims) {
    for (int i = 0; i < 3600; ++i) {
      const double a = 2 * VekPI * i / 3600;
      const VekMathVector p(x, r * std::cos(a), r * std::sin(a));
      shadow.emplace_back(p.Dot(e1), p.Dot(e2));
    }
  }
  const double cone = VekPI * 2 / 3 * (25 + 15 + 9);
  const double expected = VekPI * 25 * 8 + cone + move.Norm() * HullArea(shadow);
  EXPECT_NEAR(Volume(*solid), expected, 1e-3 * expected);
}

}  // namespace
}  // namespace envelope_cells
