/*
 * Asks a localizer built over a list of cells which of them carries a curve, and where a space
 * point lands on a cell or on what two cells share. Supports are numbered from 1 in the order of
 * that list, and status codes are checked apart from the support number. The later tests hand the
 * same localizer to a curves improvement, which has to join two curves at the border of their
 * faces without leaving either face.
 */
#include <korvex/curve/topological_localizer.h>
#include <vek/base/levels.h>
#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_skin.h>

#include "kit/fixtures.h"

namespace {

class TopologicalLocalizerTest : public KernelTest {
 protected:
  VekBody& Patch(VekSurface& surface, const VekSurLimits& limits) {
    return Run(VekCreateTopSkin(factory, top_data, surface, limits));
  }

  std::unique_ptr<VekLocalizer2DFrom3D> Localizer(const VekList<VekCell*>& cells, short level = GetHDXNoxLevel()) {
    return std::unique_ptr<VekLocalizer2DFrom3D>(
        VekCreateLocalizer2DFrom3D(&factory, GetNoxSoftwareConfiguration(level), &cells));
  }

  // Support 0 with status 0 means that no cell was chosen, while -1 shows that the call wrote
  // nothing. The status is checked with EXPECT because ASSERT needs a function that returns void.
  static int SupportOf(VekLocalizer2DFrom3D& localizer, const VekCurve* curve,
                       std::optional<VekCrvLimits> limits = {}) {
    int support = -1;
    EXPECT_EQ(localizer.WhatSupportOfCurve(curve, support, limits ? &*limits : nullptr), 0);
    return support;
  }

  // Declared before the pair that is built on it, as members are initialised in this order. On
  // this plane u and v are x and y: the left face covers x from 0 to 10, the right one 10 to 20.
  VekPlane& plane = *factory.CreatePlane(VekMathPlane(kOrigin, kX, kY));
  VekBody& pair = Sew({Patch(plane, {{0, 10}, {0, 10}}), Patch(plane, {{10, 20}, {0, 10}})});
  VekFace* left = pair.GetFaces()[0];
  VekFace* right = pair.GetFaces()[1];
};

TEST_F(TopologicalLocalizerTest, EachStretchOfAPCurveGoesToTheFaceThatCarriesMostOfIt) {
  // The repeated face is dropped at the current level, so the right face is support 2, not 3.
  const auto localizer = Localizer({left, left, right});
  // The line is 15 long and crosses the border x = 10 at parameter 6. The left face holds 6 of it
  // and the right one 9, so the whole line goes to 2 and the stretch from 0 to 6 goes to 1.
  const VekPCurve* across = factory.CreatePLine(plane, {4, 5}, {19, 5});
  // The second round repeats the questions, so an answer that depended on earlier calls would
  // fail.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(SupportOf(*localizer, across), 2);
    EXPECT_EQ(SupportOf(*localizer, across, VekCrvLimits{0, 6}), 1);
    EXPECT_EQ(SupportOf(*localizer, across, VekCrvLimits{6, 15}), 2);
  }
  EXPECT_EQ(SupportOf(*localizer, factory.CreatePLine(plane, {10, 1}, {10, 9})), 1) << "a tie";
  EXPECT_EQ(SupportOf(*localizer, factory.CreatePLine(plane, {30, 1}, {30, 9})), 1) << "no vote at all";
  // Equal in geometry but a different object: a curve on it finds no support, so the surface
  // itself is matched, not its shape.
  VekPlane& other = *factory.CreatePlane(VekMathPlane(kOrigin, kX, kY));
  EXPECT_EQ(SupportOf(*localizer, factory.CreatePLine(other, {1, 1}, {2, 2})), 0);

  int support = 0;
  EXPECT_EQ(localizer->WhatSupportOfCurve(&CurveOf(SplineS()), support), 1);
  VekList<VekFace*> faces;
  localizer->GetFaces(faces);
  EXPECT_EQ(faces, (VekList<VekFace*>{left, right}));
}

TEST_F(TopologicalLocalizerTest, AnOldLevelTriesTheMiddleThenTheStartAndKeepsDuplicates) {
  const auto localizer = Localizer({left, left, right}, VekNoxVersionLevel_CleanCurve_UseMaxLimits - 1);
  // The limits cover only x from 4 to 5, on the left face, but the middle of the whole line is x =
  // 11.5, on the right one. The repeated face still counts here, which makes the right face 3.
  EXPECT_EQ(SupportOf(*localizer, factory.CreatePLine(plane, {4, 5}, {19, 5}), VekCrvLimits{0, 1}), 3);
  // The middle, y = 27.5, is off both faces, so the start at (4, 5) decides.
  EXPECT_EQ(SupportOf(*localizer, factory.CreatePLine(plane, {4, 5}, {4, 50})), 1);
  // Neither the middle nor the start is on a face, which gives 0 here but 1 at the current level.
  EXPECT_EQ(SupportOf(*localizer, factory.CreatePLine(plane, {30, 1}, {30, 9})), 0);
}

TEST_F(TopologicalLocalizerTest, ProjectsOnAFace) {
  VekFace* ring = Face(Rectangle(kOrigin, 10, 10), {Circle({5, 5, 0}, kZ, 2)}).GetFaces()[0];
  const auto localizer = Localizer({ring});
  VekSurParam uv;
  ASSERT_EQ(localizer->ProjPoint3DOnSupport({1, 2, 7}, 1, uv), 0);
  EXPECT_THAT(ring->GetPoint(uv), IsAt({1, 2, 0}));
  // This point falls into the hole of radius 2, and the next call names a support beyond the
  // single cell. Both give status 1.
  EXPECT_EQ(localizer->ProjPoint3DOnSupport({5, 5, 7}, 1, uv), 1);
  EXPECT_EQ(localizer->ProjPoint3DOnSupport({1, 2, 7}, 2, uv), 1);
}

TEST_F(TopologicalLocalizerTest, ProjectsOnTheNearestCommonEdgeOrElseOnACommonVertex) {
  // The halves of a tube have two edges in common.
  const std::vector<VekCell*> halves = Extrude(Circle(kOrigin, kZ, 10), kZ * 10).GetCells(2);
  VekBody& checkers =
      Sew({Face(Rectangle(kOrigin, 1, 1)), Face(Rectangle({1, 0, 0}, 1, 1)), Face(Rectangle({1, 1, 0}, 1, 1))});
  // Supports 3 and 4 are the diagonal squares, which share only the corner (1, 1, 0). The middle
  // square is left out of the list.
  const std::vector<VekCell*> cells{halves[0], halves[1], checkers.GetFaces()[0], checkers.GetFaces()[2]};
  const auto localizer = Localizer(cells);
  struct Case {
    int first, second;
    VekMathPoint point, foot;
  };
  VekSurParam on_first, on_second;
  for (const auto& [first, second, point, foot] :
       {Case{1, 2, {9, 1, 3}, {10, 0, 3}}, Case{1, 2, {-9, 1, 4}, {-10, 0, 4}}, Case{3, 4, {0, 0, 5}, {1, 1, 0}}}) {
    ASSERT_EQ(localizer->ProjPoint3DOnSupportBoundary(point, first, second, on_first, on_second), 0);
    // Each support gets its own parameters, and both must evaluate to the same foot.
    EXPECT_THAT(cells[first - 1]->As<VekFace>()->GetPoint(on_first), IsAt(foot));
    EXPECT_THAT(cells[second - 1]->As<VekFace>()->GetPoint(on_second), IsAt(foot));
  }
  // Status 1 is for two supports with nothing in common, 2 for a support number past the four
  // cells.
  EXPECT_EQ(localizer->ProjPoint3DOnSupportBoundary(kOrigin, 1, 3, on_first, on_second), 1);
  EXPECT_EQ(localizer->ProjPoint3DOnSupportBoundary(kOrigin, 1, 5, on_first, on_second), 2);
}

/// The curves improvement, steered by this localizer.
class ImprovementOnFacesTest : public TopologicalLocalizerTest {
 protected:
  std::vector<VekCurvesImprovement::Piece> Improve(const VekBody& shell, VekPCurve* first, VekPCurve* second) {
    const auto localizer = Localizer(shell.GetCells(2));
    VekCurvesImprovement improvement(factory, {{first, first->GetLimits()}, {second, second->GetLimits()}});
    // The improvement gets a bare pointer, so the localizer has to outlive Run.
    improvement.SetLocalizer(localizer.get());
    improvement.SetMaxDeformationThreshold(0.1);
    improvement.SetDataReduction(true);
    improvement.Run();
    EXPECT_LE(improvement.GetMaxReachedDeformation(), 0.1);
    return improvement.GetResult().pieces;
  }

  /// Each piece stays on its face, and the two meet on the border.
  void ExpectJoined(const std::vector<VekCurvesImprovement::Piece>& pieces, const VekBody& shell, bool is_smooth) {
    ASSERT_EQ(pieces.size(), 2);
    for (int i : {0, 1}) {
      // Piece i is measured against face i, so the curves must be given in the order of the
      // shell's faces.
      const VekBody& face = *VekBody::Create(*shell.GetFaces()[i]);
      for (int k = 0; k <= 200; ++k) {
        ASSERT_LE(Distance(pieces[i].curve->EvalPoint(pieces[i].limits.At(k / 200.0)), face), 1e-3) << i << " " << k;
      }
    }
    const VekCrvEvalResult end = pieces[0].curve->Eval(pieces[0].limits.high);
    const VekCrvEvalResult start = pieces[1].curve->Eval(pieces[1].limits.low);
    EXPECT_THAT(end.point, IsAt(start.point, 1e-5));
    // Compares both ways: where no smooth joint is expected, the tangents must differ by at least
    // 0.01 degree.
    EXPECT_EQ(end.d1.GetAngleTo(start.d1) < 0.01_deg, is_smooth);
  }
};

TEST_F(ImprovementOnFacesTest, JoinsOnTheBorderBetweenFacesOfOneSurface) {
  // The ends meet on the border, or miss by 0.04 along it, or the first stops about 0.08 short,
  // each within the deformation of 0.1. The directions differ by about 0.4 degree, which the
  // improvement has to smooth out.
  for (const auto& [end, start] :
       {std::pair<VekSurParam, VekSurParam>{{10, 5}, {10, 5}}, {{10, 5}, {10, 5.04}}, {{9.93, 4.965}, {10, 5}}}) {
    SCOPED_TRACE(VekText("from ", end.u, " to ", start.v));
    ExpectJoined(Improve(pair, factory.CreatePLine(plane, {2, 1}, end),
                         factory.CreatePLine(plane, start, start + VekSurParam{8, 4.07})),
                 pair, true);
  }
}

TEST_F(ImprovementOnFacesTest, JoinsOnTheBorderBetweenTwoSurfaces) {
  // At its start the cylinder passes through x = 10, z = 0 heading along x, so it continues the
  // plane tangentially. The wall stands square to the plane on the same border, so there the joint
  // must keep its corner.
  VekCylinder& bend = *factory.CreateCylinder(VekMathAxis({10, 0, -10}, kZ, kX, kY), 10, {0, 10});
  VekPlane& wall = *factory.CreatePlane(VekMathPlane({10, 0, 0}, kZ, kY));
  for (VekSurface* surface : std::initializer_list<VekSurface*>{&bend, &wall}) {
    const VekBody& shell = Sew({Patch(plane, {{0, 10}, {0, 10}}), Patch(*surface, {{0, 10}, {0, 10}})});
    ExpectJoined(Improve(shell, factory.CreatePLine(plane, {2, 1}, {9.98, 4.99}),
                         factory.CreatePLine(*surface, {0, 5.04}, {8, 9.11})),
                 shell, surface == &bend);
  }
}

TEST_F(ImprovementOnFacesTest, BendsStayInsideTheFaceBesideAFreeBorder) {
  // The first curve runs along the border and cannot give way to the outside, where a long bend would take it.
  const VekBody& face = Patch(plane, {{0, 100}, {0, 10}});
  const auto localizer = Localizer(face.GetCells(2));
  VekPCurve* first = factory.CreatePLine(plane, {0, 0}, {50, 0});
  // Rises 0.4 over 50, a kink of about 0.46 degree where it meets the first curve.
  VekPCurve* second = factory.CreatePLine(plane, {50, 0}, {100, 0.4});
  VekCurvesImprovement improvement(factory, {{first, first->GetLimits()}, {second, second->GetLimits()}});
  improvement.SetLocalizer(localizer.get());
  improvement.SetMaxDeformationThreshold(0.1);
  improvement.SetMapInitialVertices(true);
  improvement.Run();
  EXPECT_LT(improvement.GetResult().defects.max_angle, 0.01);
  const VekCurvesImprovement::Piece& bent = improvement.GetResult().pieces.front();
  // The face starts at y = 0, so a sample below that, beyond the slack of 1e-3, would be outside
  // it.
  for (int k = 0; k <= 500; ++k) ASSERT_GE(bent.curve->EvalPoint(bent.limits.At(k / 500.0)).y, -1e-3);
}

}  // namespace
