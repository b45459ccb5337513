#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "envelope_cells_fixture.h"
#include "kit/measures.h"
#include "sweptvolume/envelope/cells/skin_operations.h"
#include "sweptvolume/envelope/functions/envelope_function.h"

namespace envelope_cells {
namespace {

using korvex::sweptvolume::VekVswpSkinOperations;

class SkinOperationsTest : public EnvelopeCellsTest {
 protected:
  VekBody& Square(const Points& corners) { return Face(Polygon(corners)); }
  // The paraboloid z = sign (x^2 + y^2) / 10 over [a, a + 10]^2, as a biquadratic B-spline with one inner knot in
  // each direction: its control points are the blossoms of x^2 and of x.
  VekBody& Paraboloid(double a, double sign) {
    const std::array<double, 7> sequence = {a, a, a, a + 5, a + 10, a + 10, a + 10};
    VekNurbsSurfaceData data{
        VekKnotVector::Clamped(2, {a, a + 5, a + 10}), VekKnotVector::Clamped(2, {a, a + 5, a + 10}), {}};
    for (std::size_t i = 0; i < 4; ++i) {
      for (std::size_t j = 0; j < 4; ++j) {
        const double square = sequence[i + 1] * sequence[i + 2] + sequence[j + 1] * sequence[j + 2];
        data.points.emplace_back((sequence[i + 1] + sequence[i + 2]) / 2, (sequence[j + 1] + sequence[j + 2]) / 2,
                                 sign * square / 10);
      }
    }
    return Skin(*factory.CreateNurbsSurface(data));
  }
};

TEST_F(SkinOperationsTest, CrossingSkinsMeetAlongOneWireAndApartOnesNot) {
  VekBody& flat = Square({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  VekBody& upright = Square({{5, 0, -5}, {5, 10, -5}, {5, 10, 5}, {5, 0, 5}});
  VekBody& above = Square({{0, 0, 3}, {10, 0, 3}, {10, 10, 3}, {0, 10, 3}});
  VekBody* section = VekVswpSkinOperations::ComputeIntersection(factory, local_, flat, upright);
  ASSERT_NE(section, nullptr);
  EXPECT_NEAR(Length(*section), 10, 1e-6);
  for (const VekMathPoint& point : SampleEdges(*section)) {
    EXPECT_NEAR(point.x, 5, 1e-6);
    EXPECT_NEAR(point.z, 0, 1e-6);
  }
  EXPECT_EQ(VekVswpSkinOperations::ComputeIntersection(factory, local_, flat, above), nullptr);
}

TEST_F(SkinOperationsTest, AWireAcrossASkinSplitsItInTwo) {
  VekBody& flat = Square({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  std::vector<VekBody*> pieces;
  ASSERT_EQ(VekVswpSkinOperations::SplitShell(factory, local_, Line({4, -1, 0}, {4, 11, 0}), flat, pieces), kVekOk);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NEAR(Area(*pieces[0]) + Area(*pieces[1]), 100, 1e-6);
  EXPECT_NEAR(std::min(Area(*pieces[0]), Area(*pieces[1])), 40, 1e-6);
  std::vector<VekBody*> whole;
  ASSERT_EQ(VekVswpSkinOperations::SplitShell(factory, local_, Line({20, -1, 0}, {20, 11, 0}), flat, whole), kVekOk);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole.front(), &flat);
}

// Faces that meet only at a vertex they share, or not at all, are told apart from faces that cross along a curve
// from that vertex or touch away from their vertices.
TEST_F(SkinOperationsTest, FacesThatMeetOnlyAtSharedCornersAreToldApart) {
  VekBody& up = Paraboloid(0, 1);
  ASSERT_NEAR(up.GetFaces().front()->GetSurface()->EvalPoint({5, 5}).z, 5, 1e-12);
  VekBody& away = Square({{0, 0, 0}, {10, 0, -10}, {10, 10, -20}, {0, 10, -10}});
  VekBody& below = Square({{0, 0, -5}, {10, 0, -5}, {10, 10, -5}, {0, 10, -5}});
  VekBody& slope = Square({{0, 0, 0}, {10, 0, 10}, {10, 10, 10}, {0, 10, 0}});
  VekBody& cup = Paraboloid(-5, 1);
  VekBody& cap = Paraboloid(-5, -1);
  const double resolution = factory.GetResolution();
  struct Case {
    const char* what;
    const VekBody& a;
    const VekBody& b;
    bool only_at_corners;
  };
  const Case cases[] = {
      {"a paraboloid and a plane that leans away from it at their shared corner", up, away, true},
      {"apart", up, below, true},
      {"crossing along a curve from their shared corner", up, slope, false},
      {"mirror images tangent at a point inside both", cup, cap, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VekVswpSkinOperations::MeetOnlyAtSharedCorners(c.a, c.b, resolution), c.only_at_corners) << c.what;
    EXPECT_EQ(VekVswpSkinOperations::MeetOnlyAtSharedCorners(c.b, c.a, resolution), c.only_at_corners) << c.what;
  }
}

// Four wires of a square, in any order and sense, fill to one planar face; two do not.
TEST_F(SkinOperationsTest, WiresOfALoopFillToOneFace) {
  std::vector<VekBody*> sides = {&Line({0, 0, 0}, {10, 0, 0}), &Line({10, 10, 0}, {0, 10, 0}),
                                 &Line({10, 10, 0}, {10, 0, 0}), &Line({0, 0, 0}, {0, 10, 0})};
  VekBody* fill = VekVswpSkinOperations::CreateFill(factory, local_, sides, 2, {}, false);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->GetName(), "Fill");
  EXPECT_EQ(fill->GetFaces().size(), 1u);
  EXPECT_NEAR(Area(*fill), 100, 1e-6);
  std::vector<VekBody*> open = {sides[0], sides[1]};
  EXPECT_EQ(VekVswpSkinOperations::CreateFill(factory, local_, open, 2, {}, false), nullptr);
}

// The largest angle, in degrees, between the fill and the support at points of a boundary that lies on both.
double LargestAngle(const VekBody& fill, const VekBody& support, const std::vector<VekMathPoint>& points) {
  const VekFace& face = *fill.GetFaces().front();
  const VekFace& under = *support.GetFaces().front();
  const VekDistanceMinPtSur on_fill(*face.GetSurface(), face.Get2DBoundingBox());
  const VekDistanceMinPtSur on_support(*under.GetSurface(), under.Get2DBoundingBox());
  double largest = 0;
  for (const VekMathPoint& point : points) {
    const VekMathVector a = face.GetSurface()->EvalNormal(on_fill.Nearest(point).param);
    const VekMathVector b = under.GetSurface()->EvalNormal(on_support.Nearest(point).param);
    largest = std::max(largest, std::asin(std::min(1.0, a.Normalized().Cross(b.Normalized()).Norm())) * 180 / kPi);
  }
  return largest;
}

// A hole between a warped support below, whose tangent plane along the hole's edge y = 0 tilts from flat at the
// corners to 45 degrees in the middle (z = -y sin(pi x / 10)), and a flat one above at z = 5, joined by two S-shaped
// sides that leave both flat: the fill runs through all four sides and leaves both supports tangentially.
TEST_F(SkinOperationsTest, AFillLeavesItsSupportsTangentially) {
  std::vector<Points> rows;
  for (int j = 0; j <= 4; ++j) {
    const double y = -5 + 1.25 * j;
    Points row;
    for (int i = 0; i <= 8; ++i) row.push_back({1.25 * i, y, -y * std::sin(kPi * 1.25 * i / 10)});
    rows.push_back(row);
  }
  VekBody& below = NurbsFace(rows);
  VekBody& above = Square({{0, 10, 5}, {10, 10, 5}, {10, 15, 5}, {0, 15, 5}});
  // The supported sides are the supports' own border edges, y = 0 below and y = 10 above.
  const auto border = [](const VekBody& support, double y) -> VekBody* {
    for (VekEdge* edge : support.GetEdges()) {
      if (std::fabs(edge->GetStartPoint().y - y) < 1e-9 && std::fabs(edge->GetEndPoint().y - y) < 1e-9) {
        return VekBody::Create(*edge);
      }
    }
    return nullptr;
  };
  const std::vector<VekBody*> sides = {border(below, 0), &Bezier({{10, 0, 0}, {10, 4, 0}, {10, 6, 5}, {10, 10, 5}}),
                                       border(above, 10), &Bezier({{0, 10, 5}, {0, 6, 5}, {0, 4, 0}, {0, 0, 0}})};
  ASSERT_NE(sides[0], nullptr);
  ASSERT_NE(sides[2], nullptr);
  const std::vector<VekBody*> supports = {&below, nullptr, &above, nullptr};
  VekBody* fill = VekVswpSkinOperations::CreateFill(factory, local_, sides, 3, supports, false);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->GetName(), "Fill");
  ASSERT_EQ(fill->GetFaces().size(), 1u);
  const VekFace& face = *fill->GetFaces().front();
  const VekDistanceMinPtSur on_fill(*face.GetSurface(), face.Get2DBoundingBox());
  for (const VekBody* side : sides) {
    for (const VekMathPoint& point : SampleEdges(*side))
      EXPECT_LT(on_fill.Nearest(point).distance, factory.GetResolution());
  }
  const double half_degree = 0.5;
  EXPECT_LT(LargestAngle(*fill, below, SampleEdges(*sides[0])), half_degree);
  EXPECT_LT(LargestAngle(*fill, above, SampleEdges(*sides[2])), half_degree);
  // A supported side that leaves its support is no boundary of a fill.
  std::vector<VekBody*> loose = sides;
  loose[0] = &Line({0, 0, 0}, {10, 0, 0.5});
  EXPECT_EQ(VekVswpSkinOperations::CreateFill(factory, local_, loose, 3, supports, false), nullptr);
  // Without supports the fill leaves the warped edge flat, as its corners do: 45 degrees off in the middle.
  VekBody* free = VekVswpSkinOperations::CreateFill(factory, local_, sides, 2, {}, false);
  ASSERT_NE(free, nullptr);
  EXPECT_GT(LargestAngle(*free, below, {{5, 0, 0}}), 30);
}

// The tool at the start of the motion (the cylinder of radius 5 along x from 0 to 10) cuts its 10 x 10 cross-section
// out of a 20 x 20 skin through its axis; at the end it has moved 40 away and cuts nothing; a skin that never meets
// the tool keeps its place.
TEST_F(SkinOperationsTest, SkinsAreCutBackByTheToolAtTheEnds) {
  Tool(Polyline({P(0, 0), P(0, 5), P(10, 5), P(10, 0)}));
  const VekBodyMotion motion = Translation({0, 40, 0});
  const auto function = DefinitionOf(VekGeometricType::kCylinder).CreateEnvelopeFunction(motion, {0, 1});
  VekBody& through = Square({{-5, -10, 0}, {15, -10, 0}, {15, 10, 0}, {-5, 10, 0}});
  VekBody& away = Square({{-5, -10, 20}, {15, -10, 20}, {15, 10, 20}, {-5, 10, 20}});
  std::vector<VekBody*> bodies = {&through, &away};
  ASSERT_EQ(VekVswpSkinOperations::RelimitByToolAtEnds(factory, local_, *function, *tool_, {0, 1}, bodies, true, true),
            kVekOk);
  ASSERT_NE(bodies[0], &through);
  EXPECT_NEAR(Area(*bodies[0]), 400 - 100, 1e-3);
  EXPECT_EQ(bodies[1], &away);
}

// The same tool sweeps the slab 0 <= x <= 10, |z| <= 5 between y = -5 and 45 (and round ends): a sheet 2 deep in it
// lies inside, a sheet on the slab's top face or one that leaves the slab does not.
TEST_F(SkinOperationsTest, ASheetLiesInsideTheSweepOnlyWhereTheToolHoldsEverySampleDeeper) {
  Tool(Polyline({P(0, 0), P(0, 5), P(10, 5), P(10, 0)}));
  const VekBodyMotion motion = Translation({0, 40, 0});
  const auto function = DefinitionOf(VekGeometricType::kCylinder).CreateEnvelopeFunction(motion, {0, 1});
  struct Case {
    const char* what;
    const VekBody& sheet;
    bool inside;
  };
  const Case cases[] = {
      {"2 deep", Square({{2, 10, 0}, {8, 10, 0}, {8, 30, 0}, {2, 30, 0}}), true},
      {"on the top face", Square({{2, 10, 5}, {8, 10, 5}, {8, 30, 5}, {2, 30, 5}}), false},
      {"leaving the slab", Square({{2, 10, 0}, {8, 10, 0}, {8, 10, 10}, {2, 10, 10}}), false},
  };
  const double resolution = factory.GetResolution();
  for (const Case& c : cases) {
    EXPECT_EQ(VekVswpSkinOperations::LiesInsideSweep(*function, *tool_, {0, 1}, c.sheet, resolution), c.inside)
        << c.what;
  }
}

}  // namespace
}  // namespace envelope_cells
