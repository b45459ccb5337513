#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

#include "envelope_cells_fixture.h"
#include "kit/measures.h"
#include "kit/validity.h"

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
  const auto at = [&](double t) { return ToCylinder(point - offset(t)); };
  constexpr int kSteps = 2000;
  int best = 0;
  for (int i = 1; i <= kSteps; ++i) {
    if (at(static_cast<double>(i) / kSteps) < at(static_cast<double>(best) / kSteps)) best = i;
  }
  double low = std::max(0.0, (best - 1.0) / kSteps);
  double high = std::min(1.0, (best + 1.0) / kSteps);
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 60; ++i) {
    const double a = high - ratio * (high - low);
    const double b = low + ratio * (high - low);
    (at(a) < at(b) ? high : low) = at(a) < at(b) ? b : a;
  }
  return std::min(at(static_cast<double>(best) / kSteps), at((low + high) / 2));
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
