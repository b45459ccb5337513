#include <korvex/blend/top_blend.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/occt_checks.h"

namespace {

constexpr double kResolution = 1e-3;

class FourBodyDirectionsTest : public KernelTest {};

TEST_F(FourBodyDirectionsTest, AnInnerVertexIsLeftAlongTheEdgeBetweenTwoFacesAtEveryLevel) {
  // One height field over [0, 40] x [0, 80], as two faces sewn along y = 40; the wire is their border at x = 40. At
  // (40, 40) the edge between the faces, (1, 0, hx), leaves the wire's tangent (0, 1, hy) 12.2 degrees off square.
  // From the level that smooths the blend the direction comes from how the wire lies on its support, below it from the
  // support edge that leaves the vertex: the same edge.
  const auto h = [](double x, double y) { return 1e-5 * x * (40 * y * y - y * y * y / 3); };
  VekBody& low = HeightField(40, h);
  VekBody& high = Moved(HeightField(40, [&](double x, double y) { return h(x, y + 40); }), {0, 40, 0});
  VekBody& shell = Sew({low, high});
  ASSERT_EQ(shell.GetFaces().size(), 2u);
  std::vector<VekOrientedEdge> along;
  for (VekEdge* edge : shell.GetEdges()) {
    const VekMathPoint a = edge->GetStartPoint(), b = edge->GetEndPoint();
    if (std::abs(a.x - 40) < 1e-6 && std::abs(b.x - 40) < 1e-6)
      along.push_back({edge, static_cast<VekOrientation>(a.y < b.y ? 1 : -1)});
  }
  ASSERT_EQ(along.size(), 2u);
  std::ranges::sort(along, {}, [](const VekOrientedEdge& e) { return e->GetStartPoint(e.orientation).y; });
  VekBody& border = *VekBody::Create(*VekWire::Create(factory, along));
  VekBody& other = Polyline({{70, 0, 25}, {70, 40, 30}, {70, 80, 25}});
  const VekMathPoint vertex{40, 40, h(40, 40)};
  const VekMathVector between = VekMathVector(1, 0, 1e-5 * (40 * 1600 - 64000 / 3.0)).Normalized();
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
    std::vector<double> angles;
    for (const VekEdge* edge : result.GetEdges()) {
      const VekCurve& curve = *edge->GetCurve();
      const VekCrvLimits limits = VekCrvLimits::Between(edge->GetLimits().low, edge->GetLimits().high);
      for (const double at : {limits.low, limits.high}) {
        if (curve.EvalPoint(at).DistanceTo(vertex) > kResolution) continue;
        const VekMathVector tangent = curve.Eval(at, 1).d1.Normalized();
        const VekMathVector leaving = at == limits.low ? tangent : -1.0 * tangent;
        if (std::abs(leaving.Dot(kY)) > 0.5) continue;  // along the wire
        angles.push_back(leaving.AngleTo(between));
      }
    }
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
  for (const short level : {checking, kVekNewestLevel}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(run(level, 1, -1).first, "TopOpIntLoftGuideHomogenization");
    EXPECT_EQ(run(level, -1, 1).first, "TopOpIntLoftGuideHomogenization");
    for (const int orientation : {1, -1}) {
      const auto [key, shell] = run(level, orientation, orientation);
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
