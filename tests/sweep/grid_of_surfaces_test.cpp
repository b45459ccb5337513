/*
 * Exercises the operator that joins a rows-by-columns grid of surfaces into one shell, guided by
 * two families of curves. Most tests call Split to cut a surface into pieces and make one wire per
 * family, then run the operator and compare validity, cell counts and area with the uncut surface
 * or a known formula. Others check closed surfaces, refused input, reversed wires and the extruder
 * on its own. Split has to come before Join, because Join reads the grid and wires it leaves in
 * the fixture.
 */
#include <korvex/sweep/grid_of_surfaces.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>

#include "kit/fixtures.h"
#include "kit/journal.h"

namespace {

using testing::ElementsAre;

class GridOfSurfacesTest : public KernelTest {
 protected:
  /// Cuts a surface into equal pieces, each on a copy of it, and takes the two families from its borders.
  void Split(VekSurface& surface, int rows, int columns) {
    const VekSurLimits whole = surface.GetLimits();
    pieces.assign(rows, {});
    grid.clear();
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        // Each piece gets its own copy because SetLimits below changes the surface it is called
        // on.
        VekSurface* piece = VekCloneManager(factory).ComputeImage(&surface);
        // Multiplying by 1.0 keeps the division from truncating. Neighbours compute their common
        // limit from the same fraction: with two rows, row 0 ends and row 1 starts at 0.5.
        piece->SetLimits(VekSurLimits::Between(whole.At(1.0 * r / rows, 1.0 * c / columns),
                                               whole.At((r + 1.0) / rows, (c + 1.0) / columns)));
        pieces[r].push_back(piece);
      }
      // Taken only once the row is full, since push_back may move the row's storage and leave an
      // earlier pointer dangling.
      grid.push_back(pieces[r].data());
    }
    // The curve at constant v runs along u, so it is divided by rows; the other, at constant u, is
    // divided by columns. Both pass through the middle of the surface.
    first = &Wire(*factory.CreateIsoCurve(surface, VekSurDirection::kV, whole.v.Middle()), rows);
    second = &Wire(*factory.CreateIsoCurve(surface, VekSurDirection::kU, whole.u.Middle()), columns);
  }

  // The counts are passed on as given and may disagree with the last Split, which is how the
  // refusal test provokes its errors.
  VekBody& Join(int rows, int columns) {
    return Run(new VekFrFTopologicalGridOfSurfaces(&factory, &top_data, first, second, rows, columns, grid.data()));
  }

  VekBody& Bicubic() {
    return HeightField(20, [](double x, double y) { return std::sin(x / 5) * y / 4; });
  }

  // Owns the row arrays that grid points into, so replacing an element here changes what the next
  // Join receives, while resizing a row would invalidate grid.
  std::vector<std::vector<VekSurface*>> pieces;
  std::vector<VekSurface**> grid;
  VekBody* first = nullptr;
  VekBody* second = nullptr;
};

TEST_F(GridOfSurfacesTest, JoinsThePiecesOfASurface) {
  const VekBody& whole = Bicubic();
  Split(*whole.GetFaces()[0]->GetSurface(), 2, 2);
  const VekBody& shell = Join(2, 2);
  EXPECT_THAT(shell, IsValidShell(1e-9));
  EXPECT_EQ(shell.GetNbDomains(), 1);
  // Vertices, edges, faces and volumes: an open 2 by 2 grid has 3 * 3 = 9 vertices and 2 * 3 + 3 *
  // 2 = 12 edges.
  EXPECT_THAT(shell.GetCellCounts(), ElementsAre(9, 12, 4, 0));
  EXPECT_NEAR(Area(shell), Area(whole), 1e-6);
  EXPECT_TRUE(AccountsFor(journal, shell, {first, second}));
  const VekFace& face = *shell.GetFaces()[1];
  EXPECT_EQ(face.GetSurface(), pieces[0][1]);
  // Piece [0][1] lies in row 0 and column 1, so its face comes from edge 0 of the first wire and
  // edge 1 of the second.
  EXPECT_THAT(journal.FindFirsts<VekEdge>(face),
              testing::UnorderedElementsAre(first->GetEdges()[0], second->GetEdges()[1]));
  EXPECT_TRUE(LeavesNothingBehind([&] { factory.Remove(&Join(2, 2)); }));
}

TEST_F(GridOfSurfacesTest, ClosesWithItsCurvesAndHasVerticesAtPoles) {
  Split(*factory.CreateTorus(VekMathAxis(), 10, 2), 3, 2);
  const VekBody& torus = Join(3, 2);
  EXPECT_THAT(torus, IsValidShell(1e-9));
  // Closed both ways, the grid shares its outer borders: 3 * 2 = 6 vertices and 2 * 6 = 12 edges.
  EXPECT_THAT(torus.GetCellCounts(), ElementsAre(6, 12, 6, 0));
  for (const VekEdge* edge : torus.GetEdges()) EXPECT_TRUE(edge->GetRefSpan().curve->As<VekCircle>());

  Split(*factory.CreateSphere(VekMathAxis(), 3), 2, 2);
  const VekBody& sphere = Join(2, 2);
  EXPECT_THAT(sphere, IsValidShell(1e-9));
  // Two poles and two points on the equator give 4 vertices; four half meridians and two halves of
  // the equator give 6 edges. No edge is left at a pole, and 4 - 6 + 4 = 2 as for any sphere.
  EXPECT_THAT(sphere.GetCellCounts(), ElementsAre(4, 6, 4, 0));
  EXPECT_NEAR(Area(sphere), 36 * kPi, 1e-6);
}

TEST_F(GridOfSurfacesTest, CutsOneClosedSurfaceBetweenCompositeCurves) {
  VekCurve& outline = CurveOf(ClosedSpline({{0, 0, 0}, {10, 0, 0}, {12, 9, 0}, {-2, 7, 0}}));
  VekSurface* row[] = {factory.CreateTabulatedCylinder(outline, kZ, {0, 5})};
  VekSurface** one[] = {row};
  const auto round = CreateCompositeCurve({VekFrFArc::Of(outline)}, true);
  const auto up = CreateCompositeCurve({VekFrFArc::Of(CurveOf(Line(kOrigin, {0, 0, 5})), kVekNegative)});
  const VekBody& band = Run(new VekFrFTopologicalGridOfSurfaces(&factory, &top_data, round, up, 1, 1, one));
  EXPECT_THAT(band, IsValidShell(1e-9));
  // One surface yields two faces, because the closed direction is cut in two: two edges below, two
  // above and two upright.
  EXPECT_THAT(band.GetCellCounts(), ElementsAre(4, 6, 2, 0));
  EXPECT_NEAR(Area(band), 5 * round->GetLength(), 1e-5);
  // The wires that the operator made for the curves go with it.
  EXPECT_TRUE(LeavesNothingBehind(
      [&] { factory.Remove(&Run(new VekFrFTopologicalGridOfSurfaces(&factory, &top_data, round, up, 1, 1, one))); }));
}

TEST_F(GridOfSurfacesTest, RefusesWrongCountsAndSurfacesThatDoNotMeet) {
  Split(*Bicubic().GetFaces()[0]->GetSurface(), 3, 2);
  // The grid was split 3 by 2, so asking for 2 rows contradicts the first wire and asking for 1
  // column contradicts the second.
  for (const auto& [rows, columns, family] : {std::tuple(2, 2, "profiles"), std::tuple(3, 1, "guides")}) {
    const VekRef<VekError> error = VekCatch([&] { Join(rows, columns); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetId(), 0x20001u);
    EXPECT_EQ(error->GetParameters()[1], VekText("Number of ", family, " incompatible with number of surfaces "));
  }
  // The loop variable is a reference into the storage that grid points to, so the last row is
  // raised by 0.01 for the Join below. The counts now match, leaving the gap as the reason to
  // fail.
  for (VekSurface*& piece : pieces[2]) {
    piece = VekTransfoManager(VekMathTransformation::Translation(0.01 * kZ), factory).ComputeImage(piece);
  }
  EXPECT_TRUE(FailsCleanly([&] { Join(3, 2); }, "TopOpInSweepC0Point_ERR_7053"));
}

// Families whose wires run against the parameters of the surfaces, with the grid in the order of their curves, give
// the same shell.
TEST_F(GridOfSurfacesTest, FamiliesThatRunBackwardsJoinTheSameSurfaces) {
  const VekBody& whole = Bicubic();
  Split(*whole.GetFaces()[0]->GetSurface(), 2, 3);
  for (const auto& [reverse_first, reverse_second] :
       {std::pair(true, false), std::pair(false, true), std::pair(true, true)}) {
    SCOPED_TRACE(testing::Message() << "reversed " << reverse_first << reverse_second);
    // A copy, so that each pass starts again from the forward order in pieces.
    std::vector<std::vector<VekSurface*>> cells = pieces;
    if (reverse_first) std::ranges::reverse(cells);
    for (std::vector<VekSurface*>& row : cells) {
      if (reverse_second) std::ranges::reverse(row);
    }
    std::vector<VekSurface**> rows;
    // Collected after the reversals, since reversing the outer vector exchanges the rows' buffers.
    for (std::vector<VekSurface*>& row : cells) rows.push_back(row.data());
    VekBody* given_first = reverse_first ? &Reversed(*first) : first;
    VekBody* given_second = reverse_second ? &Reversed(*second) : second;
    const VekBody& shell =
        Run(new VekFrFTopologicalGridOfSurfaces(&factory, &top_data, given_first, given_second, 2, 3, rows.data()));
    EXPECT_THAT(shell, IsValidShell(1e-9));
    // For 2 by 3 pieces: 3 * 4 = 12 vertices and 2 * 4 + 3 * 3 = 17 edges, whichever way the wires
    // run.
    EXPECT_THAT(shell.GetCellCounts(), ElementsAre(12, 17, 6, 0));
    EXPECT_NEAR(Area(shell), Area(whole), 1e-6);
    EXPECT_NEAR(ShapeDistance(shell, whole), 0, 1e-6);
    // The first face follows the grid as given: with both families reversed it lies on
    // pieces[1][2].
    EXPECT_EQ(shell.GetFaces()[0]->GetSurface(), cells[0][0]);
  }
}

// Only surfaces are asked of the grid's extruder; before a run there is no result.
TEST_F(GridOfSurfacesTest, AnswersNothingButSurfacesAndHasNoResultBeforeARun) {
  Split(*Bicubic().GetFaces()[0]->GetSurface(), 2, 2);
  const VekTopData quiet;
  const auto rows = CreateKVXCompositeCurve(&quiet, first, true);
  const auto columns = CreateKVXCompositeCurve(&quiet, second, true);
  VekExtruderForGridOfSurfaces extruder(rows, columns, 2, 2, grid.data());
  EXPECT_THAT([&] { extruder.CreateParallelPCurves(1, 1); }, ThrowsId(0x20001));
  const VekRef<VekError> error = VekCatch([&] { extruder.GetTransformation(1, kVekPositive); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetParameters()[1], "No implementation, not to be called");
  EXPECT_THAT([&] { VekExtruderForGridOfSurfaces(rows, nullptr, 2, 2, grid.data()); }, ThrowsId(0x20002));

  VekFrFTopologicalGridOfSurfaces join(&factory, &top_data, first, second, 2, 2, grid.data());
  EXPECT_EQ(join.GetResult(), nullptr);
}

}  // namespace
