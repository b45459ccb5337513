#include <korvex/blend/top_blend.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "blend/sewn_crease.h"
#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/occt_checks.h"

namespace {

constexpr double kResolution = 1e-3;

class FourBodyDirectionsTest : public KernelTest {};

TEST_F(FourBodyDirectionsTest, AnInnerVertexIsLeftAlongTheEdgeBetweenTwoFacesAtEveryLevel) {
  // The crease of two sewn faces (SewnCrease). From the level that smooths the blend the direction comes from how the
  // wire lies on its support, below it from the support edge that leaves the vertex: the same edge.
  const SewnCrease crease(*this);
  ASSERT_EQ(crease.shell.GetFaces().size(), 2u);
  ASSERT_EQ(crease.border_edges, 2u);
  VekBody& shell = crease.shell;
  VekBody& border = *crease.border;
  VekBody& other = crease.other;
  for (const short level : {static_cast<short>(VekNoxVersionLevel_Blend_Smooth - 10), kVekNewestLevel}) {
    SCOPED_TRACE(level);
    const VekRef<VekSoftwareConfiguration> configuration = VekCreateSoftwareConfiguration();
    ForceNoxLevelInSoftwareConfiguration(configuration.Get(), level);
    const VekTopData data = VekTopData(configuration.Get()).WithJournal(&journal);
    const std::unique_ptr<VekTopBlend> blend(VekCreateTopBlend(&factory, &data, &border, &other, &shell, nullptr));
    blend->SetModeGeoAnaAuto(2);
    blend->SetCreateMergedCurve(false);
    blend->SetContinuity(1, 1);
    blend->SetContinuity(2, 0);
    const VekBody& result = blend->RunForResult();
    const OcctVerdict verdict = CheckWithOcct(result);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
    // The boundary between the blend's faces that leaves the vertex continues the edge between the support's faces.
    const std::vector<double> angles = crease.LeavingAngles(result, kResolution);
    ASSERT_EQ(angles.size(), 1u);
    EXPECT_LT(angles.front(), 0.5);
    EXPECT_LT(MaxDistance(border, result) + MaxDistance(other, result), 2 * kResolution);
  }
}

TEST_F(FourBodyDirectionsTest, CouplingLinesMustAgreeWithTheWiresOrientations) {
  // In the plane z = 0.6 y, a line from (3, 0, 0) to (7, 5, 3) crosses two segments that run the same way. From the
  // level that checks it, a side turned against the line is refused; both turned give the same two faces, run the
  // other way. Below that level the run takes the orientations as given, and the blend then fails on its own.
  VekBody& first = Bezier({kOrigin, {5, 0, 0}, {10, 0, 0}});
  VekBody& second = Bezier({{0, 5, 3}, {5, 5, 3}, {10, 5, 3}});
  VekBody& line = Line({3, 0, 0}, {7, 5, 3});
  VekListPtrVekGeometry lines;
  lines.Append(&line);
  const auto run = [&](short level, int first_orientation, int second_orientation) {
    const VekRef<VekSoftwareConfiguration> configuration = VekCreateSoftwareConfiguration();
    ForceNoxLevelInSoftwareConfiguration(configuration.Get(), level);
    const VekTopData data = VekTopData(configuration.Get()).WithJournal(&journal);
    const std::unique_ptr<VekTopBlend> blend(VekCreateTopBlend(&factory, &data, &first, &second, nullptr, nullptr));
    blend->SetModeGeoAnaAuto(2);
    blend->SetCouplingLines(&lines);
    blend->SetWireOrientation(1, first_orientation);
    blend->SetWireOrientation(2, second_orientation);
    const VekRef<VekError> error = VekCatch([&] { blend->Run(); });
    return std::pair{error ? error->GetKey() : std::string(), error ? nullptr : blend->GetResult()};
  };
  const short checking = VekNoxVersionLevel_Blend_CouplingLine_CheckHomoOrient;
  // The highest level at which the automatic mode still blends composite wires rather than falling back on the
  // blend sweep.
  const short composing = VekNoxVersionLevel_Blend_TopoSweepInfraActivation - 10;
  for (const short level : {checking, composing}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(run(level, 1, -1).first, "TopOpIntLoftGuideHomogenization");
    EXPECT_EQ(run(level, -1, 1).first, "TopOpIntLoftGuideHomogenization");
    for (const int orientation : {1, -1}) {
      const VekTraceCapture capture;
      const auto [key, shell] = run(level, orientation, orientation);
      // Turned over on both sides, the lines turn every orientation over, which the trace says.
      EXPECT_EQ(capture.GetText().find("Inversion") != std::string::npos, orientation < 0);
      ASSERT_TRUE(shell) << key;
      EXPECT_EQ(shell->GetFaces().size(), 2u);
      EXPECT_NEAR(Area(*shell), 10 * std::sqrt(34), 1e-3 * 10 * std::sqrt(34));
      EXPECT_LT(MaxDistance(first, *shell) + MaxDistance(second, *shell), 2 * kResolution);
    }
  }
  const auto [key, shell] = run(checking - 10, 1, -1);
  EXPECT_FALSE(shell);
  EXPECT_NE(key, "TopOpIntLoftGuideHomogenization");
  EXPECT_NE(key, "");
}

}  // namespace
