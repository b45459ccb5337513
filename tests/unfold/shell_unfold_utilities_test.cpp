#include <korvex/unfold/shell_unfold_utilities.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/math/transformation2d.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <vector>

#include "kit/fixtures.h"

namespace {

class UnfoldUtilities : public KernelTest {};

TEST_F(UnfoldUtilities, PreparesTheInputsOfATransfer) {
  VekBody& plate = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{0, 10}, {0, 5}}));
  VekBody& tube = Skin(*factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20}));
  VekShell* shell = nullptr;
  VekListPtrVekFace folded, flat;
  VekTopShellUnfoldUtilities::PrepareInputsForUnfoldTransfer(&factory, &top_data, &tube, &tube, folded, flat, shell);
  EXPECT_EQ(shell, tube.GetSingleShell());
  EXPECT_EQ(std::vector<VekFace*>(folded.begin(), folded.end()), tube.GetFaces());
  EXPECT_EQ(folded, flat);

  // One face given against the two that an empty list stands for.
  VekListPtrVekFace one = {tube.GetFaces().front()}, none;
  EXPECT_TRUE(FailsCleanly(
      [&] {
        VekTopShellUnfoldUtilities::PrepareInputsForUnfoldTransfer(&factory, &top_data, &tube, &tube, one, none, shell);
      },
      "TopOpIntInvalidInput"));
  VekBody& wire = Line({0, 0, 0}, {1, 0, 0});
  EXPECT_TRUE(FailsCleanly(
      [&] {
        VekTopShellUnfoldUtilities::PrepareInputsForUnfoldTransfer(&factory, &top_data, &wire, &plate, one, none,
                                                                   shell);
      },
      "TopOpInFrFSUInvalidSkin_ERR_7672"));
  EXPECT_TRUE(FailsCleanly(
      [&] {
        VekTopShellUnfoldUtilities::PrepareInputsForUnfoldTransfer(&factory, nullptr, &tube, &plate, one, none, shell);
      },
      "TopOpInNull"));
}

TEST_F(UnfoldUtilities, TolerancesFollowTheResolutionAndTheSize) {
  EXPECT_DOUBLE_EQ(VekTopShellUnfoldUtilities::GetMaxAsslyTolerance(&factory), 5 * factory.GetResolution());
  EXPECT_DOUBLE_EQ(VekTopShellUnfoldUtilities::GetMaxAsslyTolerance(nullptr), 0.005);
  // A plate whose diagonal is 1000, and one so small that the resolution wins.
  VekBody& large = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{0, 600}, {0, 800}}));
  VekBody& small = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{0, 6}, {0, 8}}));
  EXPECT_NEAR(VekTopShellUnfoldUtilities::GetMaxDeviation(&large), 0.005, 1e-12);
  EXPECT_DOUBLE_EQ(VekTopShellUnfoldUtilities::GetMaxDeviation(&small), factory.GetResolution());
  EXPECT_EQ(VekTopShellUnfoldUtilities::GetMaxDeviation(nullptr), -1);
}

TEST_F(UnfoldUtilities, MeasuresTheGapOfAWire) {
  double gap = -1;
  EXPECT_EQ(VekTopShellUnfoldUtilities::GetWireData(nullptr, &Polyline({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}), &gap), 1);
  EXPECT_EQ(gap, 0);
  EXPECT_EQ(VekTopShellUnfoldUtilities::GetWireData(nullptr, nullptr, &gap), 0);
}

TEST_F(UnfoldUtilities, ProjectsACurveOntoASurface) {
  // A line 5 above the cylinder's axis plane, across it: its image on the cylinder of radius 10 is the arc below it.
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
  const VekLine& line = *factory.CreateLine(VekMathPoint(12, -3, 7), VekMathPoint(12, 3, 7));
  VekPCurve* image = nullptr;
  VekTopShellUnfoldUtilities::ProjectCurveOnSurface(&factory, nullptr, &line, &cylinder, cylinder.GetLimits(),
                                                    line.GetLimits(), image);
  ASSERT_NE(image, nullptr);
  for (int i = 0; i <= 8; ++i) {
    const VekMathPoint on = image->EvalPoint(image->GetLimits().At(i / 8.0));
    EXPECT_NEAR(std::hypot(on.x, on.y), 10, 1e-6);
    EXPECT_NEAR(on.z, 7, 1e-6);
  }
  const VekMathPoint start = image->GetStartPoint();
  // The foot of the line's start lies on the cylinder along the radius through it.
  const VekMathPoint foot = VekMathPoint(0, 0, 7) + (10 / std::hypot(12.0, 3.0)) * VekMathVector(12, -3, 0);
  EXPECT_NEAR(start.DistanceTo(foot), 0, 1e-4);
}

TEST_F(UnfoldUtilities, FindsCrossingsAndWavinessOfCurves) {
  const std::vector<VekMathPoint> p = {{0, 0, 0}, {2, 2, 0}, {4, 0, 0}}, m = {{0, 1, 0}, {4, 1, 0}};
  std::vector<int> indices;
  const std::vector<VekMathPoint> crossings = VekTopShellUnfoldUtilities::FindIntersectionPoints(p, m, indices);
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_NEAR(crossings[0].DistanceTo({1, 1, 0}), 0, 1e-12);
  EXPECT_NEAR(crossings[1].DistanceTo({3, 1, 0}), 0, 1e-12);
  EXPECT_EQ(indices, (std::vector<int>{0, 1}));
  const VekLine& line = *factory.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(10, 0, 0));
  EXPECT_EQ(VekTopShellUnfoldUtilities::ComputeWaviness(nullptr, &line, &factory), 0);
  EXPECT_EQ(VekTopShellUnfoldUtilities::ComputeWaviness(nullptr, nullptr, &factory), 0);
}

TEST_F(UnfoldUtilities, MovesPCurvesByAPlaneTransformation) {
  // On the plane z = 0, (u, v) is (x, y): a quarter turn about (0, 0) and a shift by (5, 0) move the curves rigidly.
  VekPlane& plane = *factory.CreatePlane(VekMathPlane(kOrigin, kZ), {{-50, 50}, {-50, 50}});
  VekPCurve& segment = *factory.CreatePLine(plane, {1, 1}, {4, 5});
  VekPNurbs& arc = *factory.CreatePNurbs(plane, {VekKnotVector::Bezier(2, {0, 1}), {{0, 0}, {2, 4}, {6, 0}}});
  const VekMathTransformation2D turn =
      VekMathTransformation2D::Translation({5, 0}) * VekMathTransformation2D::Rotation({0, 0}, kPi / 2);
  VekCrvLimits segment_limits{1, 4}, arc_limits = arc.GetLimits();
  VekListPtrVekPCurve moved, given = {&segment, &arc};
  VekListPtrVekCrvLimits limits = {&segment_limits, &arc_limits};
  ASSERT_EQ(VekTopShellUnfoldUtilities::TransferPCurves(nullptr, moved, given, limits, &plane, &turn, -1.0), 0);
  ASSERT_EQ(moved.Size(), 2);
  // The segment from 1 to 4 of the line from (1, 1) to (4, 5), of length 5: 3 long, from (1.6, 1.8) to (3.4, 4.2),
  // turned.
  EXPECT_EQ(moved[1]->GetLimits(), segment_limits);
  EXPECT_THAT(moved[1]->GetStartPoint(), IsAt({5 - 1.8, 1.6, 0}, 1e-12));
  EXPECT_THAT(moved[1]->GetEndPoint(), IsAt({5 - 4.2, 3.4, 0}, 1e-12));
  EXPECT_NEAR(VekCrvLength(*moved[1]), 3, 1e-9);
  EXPECT_NEAR(VekCrvLength(*moved[2]), VekCrvLength(arc), 1e-9);
  EXPECT_THAT(moved[2]->EvalPoint(0.5), IsAt({5 - 2, 2.5, 0}, 1e-12));  // (2.5, 2) turned and shifted

  // Lists of two sizes, or no surface: nothing is made. A null p-curve stops the moves, keeping those made.
  VekListPtrVekCrvLimits one = {&segment_limits};
  EXPECT_EQ(VekTopShellUnfoldUtilities::TransferPCurves(nullptr, moved, given, one, &plane, &turn, -1.0), -1);
  EXPECT_TRUE(moved.IsEmpty());
  EXPECT_EQ(VekTopShellUnfoldUtilities::TransferPCurves(nullptr, moved, given, limits, nullptr, &turn, -1.0), -1);
  EXPECT_TRUE(moved.IsEmpty());
  VekListPtrVekPCurve holed = {&segment, nullptr};
  EXPECT_EQ(VekTopShellUnfoldUtilities::TransferPCurves(nullptr, moved, holed, limits, &plane, nullptr, -1.0), -1);
  ASSERT_EQ(moved.Size(), 1);
  EXPECT_THAT(moved[1]->GetStartPoint(), IsAt({1.6, 1.8, 0}, 1e-12));

  // A singular map, or limits beyond the second curve: an error, and the first copy is gone with it.
  const VekMathTransformation2D flat({1, 1, 1, 1}, {0, 0});
  VekCrvLimits beyond{0, 2};
  VekListPtrVekCrvLimits too_far = {&segment_limits, &beyond};
  const auto refuses = [&](const VekMathTransformation2D& transformation, const VekListPtrVekCrvLimits& ranges) {
    EXPECT_TRUE(FailsCleanly(
        [&] {
          VekTopShellUnfoldUtilities::TransferPCurves(nullptr, moved, given, ranges, &plane, &transformation, -1.0);
        },
        "TopOpIntInvalidInput"));
    EXPECT_TRUE(moved.IsEmpty());
  };
  refuses(flat, limits);
  refuses(turn, too_far);
}

}  // namespace
