/*
 * Checks the building of skins from a surface's whole rectangle, from loops of curves in its
 * parameters, and from planar contours in space. The first two go through the same operator, which
 * takes limits or an outer loop and then further loops. Closed surfaces, poles and the direction
 * of the loops are the difficult cases, and areas and cell counts are the main evidence.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_skin.h>

#include "kit/fixtures.h"
#include "kit/journal.h"

namespace {

class SkinBuilderTest : public KernelTest {
 protected:
  // Joins the corners, given in the surface's parameters, by straight segments; the modulo closes
  // the loop from the last corner to the first.
  std::vector<VekPCurveSpan> Loop(VekSurface& surface, const std::vector<VekSurParam>& corners) {
    std::vector<VekPCurveSpan> loop;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      loop.push_back(
          VekSpanOf<VekPCurve>(*factory.CreatePLine(surface, corners[i], corners[(i + 1) % corners.size()])));
    }
    return loop;
  }
};

TEST_F(SkinBuilderTest, RectanglesHaveNoSeamsAndNoPoleEdges) {
  VekCurve& teardrop = CurveOf(Bezier({{0, 0, 0}, {30, 20, 0}, {-30, 20, 0}, {0, 0, 0}}));
  // Counts are vertices, edges, faces and volumes. A closed direction is cut in two, so the
  // cylinder has two faces and the torus four. A pole gives a vertex but no edge: the sphere has
  // two vertices joined by two edges, and the cone one apex, two straight edges and two arcs.
  const struct {
    VekSurface* surface;
    std::array<int, 4> counts;
    int free_edges;
    double area;
  } cases[] = {
      {factory.CreatePlane({}, {{0, 3}, {1, 5}}), {4, 4, 1, 0}, 4, 12},
      {factory.CreateCylinder({}, 2, {0, 5}), {4, 6, 2, 0}, 4, 20 * kPi},
      {factory.CreateCone({}, 0, 30_deg, {0, 4}), {3, 4, 2, 0}, 2, 8 * kPi},
      {factory.CreateSphere({}, 3), {2, 2, 2, 0}, 0, 36 * kPi},
      {factory.CreateTorus({}, 5, 1), {4, 8, 4, 0}, 0, 20 * kPi * kPi},
      {factory.CreateTabulatedCylinder(teardrop, kZ, {0, 2}), {4, 6, 2, 0}, 4, 2 * Length(Wire(teardrop))},
  };
  for (const auto& [surface, counts, free_edges, area] : cases) {
    SCOPED_TRACE(surface->GetClassName());
    const VekBody& skin = Run(VekCreateTopSkin(factory, top_data, *surface));
    EXPECT_THAT(skin, IsValidShell());
    EXPECT_EQ(skin.GetCellCounts(), counts);
    EXPECT_EQ(CountFreeEdges(skin), free_edges);
    EXPECT_NEAR(Area(skin), area, 1e-6);
    EXPECT_TRUE(AccountsFor(journal, skin, {surface}));
  }
}

TEST_F(SkinBuilderTest, LoopsKeepTheirOrderWhicheverWayTheyTurn) {
  VekSurface& cylinder = *factory.CreateCylinder({}, 10, {0, 20});
  for (const int turn : {1, -1}) {
    // Turn 1 goes down first and so runs anticlockwise; -1 mirrors it. The start at (0, 10) is in
    // the middle of a side, which makes five edges.
    const auto outer =
        Loop(cylinder,
             {{0, 10}, {0, 10.0 - turn * 10}, {20, 10.0 - turn * 10}, {20, 10.0 + turn * 10}, {0, 10.0 + turn * 10}});
    const auto skin = VekCreateTopSkin(factory, top_data, cylinder, outer);
    // Anticlockwise, while the circle below is run backwards, so whatever the outer loop's turn,
    // one hole goes with it and one against it.
    const auto triangle = Loop(cylinder, {{2, 2}, {6, 2}, {2, 6}});
    skin->AddLoop(triangle);
    skin->AddLoop({VekSpanOf<VekPCurve>(*factory.CreatePCircle(cylinder, {12, 12}, 3), -1)});
    const VekBody& body = Run(skin);

    EXPECT_THAT(body, IsValidShell());
    EXPECT_NEAR(Area(body), 400 - 8 - 9 * kPi, 1e-6);
    const VekFace& face = *skin->GetFace();
    // The loop is not turned round to suit the surface; the face's sense takes up its direction
    // instead.
    EXPECT_EQ(face.GetSense(), turn);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(face.GetOuterLoop()->GetEdge(k + 1)->GetRefSpan().curve, outer[k].curve);
    EXPECT_EQ(face.GetLoop(2)->GetEdge(1)->GetRefSpan().curve, triangle.front().curve);
  }
}

TEST_F(SkinBuilderTest, ALoopMayPassThroughAPoleButNotRoundTheSurface) {
  VekSurface& sphere = *factory.CreateSphere({}, 1);
  const auto octant = Loop(sphere, {{0, 0}, {kPi / 2, 0}, {kPi / 2, kPi / 2}});
  // The octant's third segment is left out, as it would cut straight across the parameters. The
  // loop runs along the pole at v = pi / 2 and comes down at u = 0. The run along the pole has no
  // length, hence three edges and an eighth of 4 pi.
  std::vector<VekPCurveSpan> loop = {octant[0], octant[1]};
  loop.push_back(VekSpanOf<VekPCurve>(*factory.CreateIsoPLine(sphere, VekSurDirection::kV, kPi / 2), {0, kPi / 2}, -1));
  loop.push_back(VekSpanOf<VekPCurve>(*factory.CreatePLine(sphere, {0, kPi / 2}, {0, 0})));
  const VekBody& skin = Run(VekCreateTopSkin(factory, top_data, sphere, loop));
  EXPECT_THAT(skin, IsValidShell());
  EXPECT_EQ(skin.GetEdges().size(), 3u);
  EXPECT_NEAR(Area(skin), kPi / 2, 1e-6);

  // A full turn in u would make the loop meet itself along the seam. The limits after it have no
  // height in v.
  const auto band = Loop(sphere, {{0, 0}, {2 * kPi, 0}, {2 * kPi, 1}, {0, 1}});
  EXPECT_TRUE(FailsCleanly([&] { Run(VekCreateTopSkin(factory, top_data, sphere, band)); }));
  EXPECT_TRUE(FailsCleanly([&] { Run(VekCreateTopSkin(factory, top_data, sphere, VekSurLimits{{0, 1}, {1, 1}})); }));
}

TEST_F(SkinBuilderTest, PlanarSkinNestsItsContours) {
  const VekBody& outer = Reversed(Rectangle({0, 0, 4}, 20, 20));
  // The circle of 6 is a hole in the square, and the circle of 2 a separate face within that hole:
  // 400 - 36 pi + 4 pi. The circles turn opposite ways, yet both faces follow the outer contour.
  const VekBody& rings = Group({Circle({10, 10, 4}, kZ, 2), Circle({10, 10, 4}, -kZ, 6)});
  EXPECT_TRUE(LeavesNothingBehind([&] {
    VekBody& skin = Run(VekCreateTopPlanarSkin(factory, top_data, {&outer, &rings}));
    EXPECT_THAT(skin, IsValidShell());
    EXPECT_EQ(skin.GetNbDomains(), 2);
    EXPECT_NEAR(Area(skin), 400 - 32 * kPi, 1e-6);
    for (const FaceSample& sample : SampleFaces(skin)) EXPECT_THAT(sample.normal, IsAt({0, 0, -1}));
    EXPECT_TRUE(AccountsFor(journal, skin, {&outer, &rings}));
    factory.Remove(&skin);
  }));
}

TEST_F(SkinBuilderTest, PlanarSkinRefusesUnsoundContours) {
  // In turn: open, 0.1 out of plane at one corner, crossing itself at (2.25, 3.75), and a circle
  // that reaches x = 11 across the side at 10.
  const VekBody* const contours[] = {
      &Polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}),
      &Polygon({{0, 0, 0}, {5, 0, 0}, {5, 5, 0.1}, {0, 5, 0}}),
      &Polygon({{0, 0, 0}, {9, 0, 0}, {0, 5, 0}, {3, 5, 0}}),
      &Group({Rectangle(kOrigin, 10, 10), Circle({9, 5, 0}, kZ, 2)}),
  };
  for (const VekBody* contour : contours) EXPECT_TRUE(FailsCleanly([&] { Face(*contour); }));
}

}  // namespace
