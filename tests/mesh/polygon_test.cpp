#include <gmock/gmock.h>
#include <vek/base/output.h>
#include <vek/math/constants.h>
#include <vek/mesh/polygon_boolean.h>
#include <vek/mesh/polygon_triangulation.h>

#include <algorithm>
#include <random>
#include <ranges>
#include <set>

namespace {

using Points = std::vector<VekMathPoint2D>;
using enum VekPolyBooleanCode;

// Clockwise when one of the ranges runs backward.
Points Rectangle(double x0, double x1, double y0, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

VekPolyPolygon2D Region(const std::vector<Points>& loops) {
  VekPolyPolygon2D polygon;
  for (const Points& loop : loops) polygon.AddFace(polygon.AddLoop(loop));
  return polygon;
}

VekPolyPolygon2D Boolean(const VekPolyPolygon2D& a, VekPolyBooleanCode code, const VekPolyPolygon2D& b) {
  return VekPolyPolygonBooleanOper2D(a, b).Run(code).value();
}

// Upright triangles whose areas add up to the region's cover it exactly once. Returns how many points they use.
std::size_t ExpectTiled(VekPolyPolygon2D polygon) {
  const double area = VekPolyGetArea(polygon);
  EXPECT_EQ(VekPolyTriangulateOper2D::Run(polygon), kVekOk);
  std::set<int> used;
  for (int loop = 1; loop <= polygon.GetNbLoops(); ++loop) {
    EXPECT_EQ(polygon.GetLoopBars(loop).size(), 3u);
    EXPECT_GT(VekPolyGetSignedArea(polygon.GetLoopPoints(loop)), 0);
    for (int vertex : polygon.GetLoopVertices(loop)) used.insert(vertex);
  }
  EXPECT_NEAR(VekPolyGetArea(polygon), area, 1e-9);
  return used.size();
}

TEST(PolygonTest, BooleansOfAFrameAndABar) {
  const VekPolyPolygon2D frame = Region({Rectangle(0, 10, 0, 10), Rectangle(8, 2, 2, 8)});
  const VekPolyPolygon2D bar = Region({Rectangle(-1, 11, 4, 5)});
  EXPECT_EQ(VekPolyGetArea(frame), 64);
  EXPECT_EQ(VekPolyGetArea(Boolean(frame, kIntersection, bar)), 4);
  EXPECT_EQ(VekPolyGetArea(Boolean(frame, kDifference, bar)), 60);
  EXPECT_EQ(VekPolyGetArea(Boolean(frame, kExclusiveOr, bar)), 68);

  const VekPolyPolygon2D both = Boolean(frame, kUnion, bar);
  ASSERT_EQ(both.GetNbFaces(), 1);
  ASSERT_EQ(both.GetFaceLoops(1).size(), 3u);
  EXPECT_EQ(VekPolyGetSignedArea(both.GetLoopPoints(both.GetFaceLoops(1)[0])), 102);
}

TEST(PolygonTest, ContactIsEmptyAndCountsAsInside) {
  const VekPolyPolygon2D square = Region({Rectangle(0.1, 0.7, 0.1, 0.7)});
  EXPECT_TRUE(Boolean(square, kIntersection, Region({Rectangle(0.7, 1, 0, 1)})).IsEmpty());
  EXPECT_TRUE(Boolean({}, kUnion, {}).IsEmpty());

  VekPolyPolygon2D clockwise = Region({Rectangle(0.7, 0, 0, 0.7)});
  clockwise.SetOrientation(VekPolyPolygon2D::Orientation::kClockwise);
  const VekPolyPolygonBooleanOper2D oper(square, clockwise);
  EXPECT_TRUE(oper.IsFirstInsideSecond());
  EXPECT_FALSE(oper.IsSecondInsideFirst());
  EXPECT_THAT(oper.Run(kIntersection)->GetLoopPoints(1), testing::UnorderedElementsAreArray(square.GetLoopPoints(1)));

  // Left at the default orientation, the same loop bounds nothing, and the caller is told.
  const VekTraceCapture traces;
  EXPECT_TRUE(Boolean(square, kIntersection, Region({Rectangle(0.7, 0, 0, 0.7)})).IsEmpty());
  EXPECT_THAT(traces.GetText(), testing::HasSubstr("clockwise is marked counter-clockwise, so it counts as empty"));

  const VekPolyPolygon2D bad = Region({Rectangle(0, NAN, 0, 1)});
  EXPECT_FALSE(VekPolyPolygonBooleanOper2D(square, bad).Run(kUnion));
  EXPECT_FALSE(VekPolyTriangulator2D::Triangulate(bad));
}

TEST(PolygonTest, TriangulationUsesEveryPoint) {
  const Points outer = Rectangle(0, 10, 0, 10);
  EXPECT_EQ(ExpectTiled(Region({{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}}})), 7u);
  EXPECT_EQ(ExpectTiled(Region({outer, Rectangle(8, 2, 2, 8), Rectangle(3, 7, 3, 7), Rectangle(5, 4, 4, 5)})), 16u);
  EXPECT_EQ(ExpectTiled(Region({outer, Rectangle(4, 2, 2, 4), Rectangle(6, 4, 4, 6)})), 11u);
  EXPECT_EQ(ExpectTiled(Region({outer, {{0, 0}, {4, 6}, {10, 5}}})), 6u);
  EXPECT_FALSE(VekPolyTriangulator2D::Triangulate(Region({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}})));
}

TEST(PolygonTest, RandomBooleansTriangulate) {
  std::mt19937 random(1);
  for (int trial = 0; trial < 300; ++trial) {
    VekPolyPolygon2D region;
    for (int i = 0; i < 25; ++i) {
      // Whole coordinates make loops touch all the time; the others make them cross.
      const auto pick = [&] { return trial % 2 ? random() % 9 : random() % 9000 / 1000.0; };
      const double x = pick(), y = pick();
      Points shape = trial % 2 ? Rectangle(x, x + 1 + random() % 3, y, y + 1 + random() % 3)
                               : Points{{x, y}, {pick(), pick()}, {pick(), pick()}};
      if (VekPolyGetSignedArea(shape) < 0) std::ranges::reverse(shape);
      region = Boolean(region, i % 3 == 2 ? kDifference : trial % 2 ? kExclusiveOr : kUnion, VekPolyPolygon2D(shape));
    }
    const auto triangles = VekPolyTriangulator2D::Triangulate(region);
    ASSERT_TRUE(triangles) << trial;
    double area = 0;
    for (const auto& [a, b, c] : *triangles) {
      const VekMathPoint2D& origin = region.GetVertexPosition(a);
      area += std::abs((region.GetVertexPosition(b) - origin).Cross(region.GetVertexPosition(c) - origin)) / 2;
    }
    EXPECT_NEAR(area, VekPolyGetArea(region), 1e-9) << trial;
  }
}

TEST(PolygonTest, UnitedLoopsCoverWhatAnyOfThemCovers) {
  // A frame of four overlapping bars, two of them clockwise, around a hole; a loose triangle; a degenerate line.
  const std::vector<Points> loops = {Rectangle(0, 10, 0, 2), Rectangle(10, 8, 0, 10),     Rectangle(0, 10, 8, 10),
                                     Rectangle(2, 0, 0, 10), {{20, 0}, {24, 0}, {20, 3}}, {{30, 0}, {31, 0}}};
  const VekPolyPolygon2D united = VekPolyUniteLoops(loops).value();
  ASSERT_EQ(united.GetNbFaces(), 2);
  EXPECT_EQ(VekPolyGetArea(united), 100 - 36 + 6);
  const auto framed =
      std::ranges::find_if(std::views::iota(1, 3), [&](int face) { return united.GetFaceLoops(face).size() == 2; });
  ASSERT_NE(framed, std::views::iota(1, 3).end());
  EXPECT_EQ(VekPolyGetSignedArea(united.GetLoopPoints(united.GetFaceLoops(*framed)[1])), -36);

  EXPECT_TRUE(VekPolyUniteLoops({}).value().IsEmpty());
  const std::vector<Points> broken = {{{0, 0}, {1, 0}, {0, std::nan("")}}};
  EXPECT_FALSE(VekPolyUniteLoops(broken));
}

}  // namespace

namespace {

TEST(PolygonTest, WindingRulesTellTheTurnOfALoop) {
  using Rule = VekPolyPolygonWNBuilder2D::Rule;
  const std::vector<VekMathPoint2D> clockwise{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // A counter-clockwise square round a clockwise one: 1 in the ring, 0 in the middle.
  const std::vector<std::vector<VekMathPoint2D>> ring{{{-1, -1}, {2, -1}, {2, 2}, {-1, 2}}, clockwise};
  EXPECT_DOUBLE_EQ(VekPolyGetArea(*VekPolyPolygonWNBuilder2D::Run(ring, Rule::kNonZero)), 8);
  const std::vector<std::vector<VekMathPoint2D>> alone{clockwise};
  EXPECT_DOUBLE_EQ(VekPolyGetArea(*VekPolyPolygonWNBuilder2D::Run(alone, Rule::kNonZero)), 1);
  EXPECT_EQ(VekPolyPolygonWNBuilder2D::Run(alone, Rule::kPositive)->GetNbFaces(), 0);
  const std::vector<std::vector<VekMathPoint2D>> broken{{{0, 0}, {NAN, 1}, {1, 1}}};
  EXPECT_FALSE(VekPolyPolygonWNBuilder2D::Run(broken, Rule::kNonZero));
}

}  // namespace

namespace {

// The loop started at its lowest-leftmost point.
Points FromLowest(Points loop) {
  std::ranges::rotate(loop,
                      std::ranges::min_element(loop, {}, [](const VekMathPoint2D& p) { return std::pair(p.y, p.x); }));
  return loop;
}

TEST(PolygonTest, StraightRunsLoseTheirInnerVertices) {
  // A 10 x 4 rectangle whose long sides carry vertices up to 1e-7 off the line, a spike back along the top, and a
  // real bend of 1e-3 on the right side.
  const Points loop = {{0, 0},      {2.5, 1e-7}, {5, -1e-7}, {7.5, 0}, {10, 0}, {10, 2},
                       {10.001, 3}, {10, 4},     {6, 4},     {7, 4},   {3, 4},  {0, 4}};
  struct Case {
    double tolerance;
    Points expected;
  };
  for (const Case& c : {Case{1e-6, {{0, 0}, {10, 0}, {10, 2}, {10.001, 3}, {10, 4}, {6, 4}, {7, 4}, {0, 4}}},
                        Case{1e-2, {{0, 0}, {10, 0}, {10, 4}, {6, 4}, {7, 4}, {0, 4}}}}) {
    SCOPED_TRACE(c.tolerance);
    EXPECT_EQ(FromLowest(VekPolyDropStraightVertices(loop, c.tolerance)), c.expected);
    // Wherever the loop starts.
    for (std::size_t first : {1, 2, 5}) {
      Points turned(loop.begin() + first, loop.end());
      turned.insert(turned.end(), loop.begin(), loop.begin() + first);
      EXPECT_EQ(FromLowest(VekPolyDropStraightVertices(turned, c.tolerance)), c.expected) << first;
    }
  }
}

TEST(PolygonTest, UnionsCanDropTheVerticesOfTouchingSides) {
  // Six unit squares in a row along a line slightly off the axis meet side to side; their union is one rectangle of
  // four corners once the vertices that the squares leave along its sides go.
  std::vector<Points> squares;
  for (int i = 0; i < 6; ++i) {
    const double x = i, lift = 1e-9 * i;
    squares.push_back({{x, lift}, {x + 1, lift + 1e-9}, {x + 1, 1 + lift + 1e-9}, {x, 1 + lift}});
  }
  using Rule = VekPolyPolygonWNBuilder2D::Rule;
  for (const std::optional<VekPolyPolygon2D>& united :
       {VekPolyUniteLoops(squares, 1e-6), VekPolyPolygonWNBuilder2D::Run(squares, Rule::kPositive, 1e-6)}) {
    ASSERT_TRUE(united);
    ASSERT_EQ(united->GetNbFaces(), 1);
    EXPECT_EQ(united->GetLoopPoints(united->GetFaceLoops(1)[0]).size(), 4u);
    EXPECT_NEAR(VekPolyGetArea(*united), 6, 1e-6);
  }
  EXPECT_GT(VekPolyUniteLoops(squares)->GetLoopPoints(1).size(), 4u);
}

}  // namespace
