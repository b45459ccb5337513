// The four bodies blended without topology: the cut list of the matched wires, and its check against the segments.

#include <korvex/blend/topological_blend.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "blend/topological/blend_cut_list.h"
#include "blend/topological/topological_blend_cx2.h"
#include "kit/errors.h"
#include "kit/fixtures.h"

namespace {

using korvex::blend::BlendCutList;
using korvex::blend::CutListWire;
using korvex::blend::MakeCutList;

constexpr double kResolution = 1e-3;

class FourBodyCutListTest : public KernelTest {
 protected:
  /// Two wires blended without topology.
  std::unique_ptr<VekTopologicalBlendInt> Blend(VekBody& first, VekBody& second) {
    std::unique_ptr<VekTopologicalBlendInt> blend(
        VekCreateTopologicalBlendInt(&factory, &top_data, &first, &second, nullptr, nullptr, 1));
    return blend;
  }

  VekBody& LaidDown(const VekBody& wire, const VekBody& support) {
    VekLayDownOperator lay_down(factory, top_data, wire, support);
    return lay_down.RunForResult();
  }

  /// That the run kept one group of two joined edges and made it two segments, and its surfaces without topology.
  static VekListPtrVekGeometry ExpectTwoSegments(VekTopologicalBlendInt& blend) {
    const auto& inside = static_cast<const VekTopologicalBlendCx2&>(blend);
    EXPECT_EQ(GroupSizes(inside.GetCutList()), std::vector<int>{2});
    EXPECT_EQ(inside.GetSegments().GetCount(), 2);
    VekListPtrVekGeometry surfaces, curves;
    VekRawCollint counts, flags;
    blend.GetResultLists(surfaces, counts, curves, flags);
    return surfaces;
  }

  static std::vector<int> GroupSizes(const BlendCutList& cuts) {
    std::vector<int> sizes;
    sizes.reserve(cuts.groups.size());
    for (const auto& group : cuts.groups) sizes.push_back(group.edges);
    return sizes;
  }
};

TEST_F(FourBodyCutListTest, ASmallEdgeIsNotedAndStillBoundsASegment) {
  // Wire 1 ends on an edge of 0.05 beyond x = 10, matched with the edge of wire 2 from x = 7: small, which the trace
  // notes, but longer than the resolution, so it is one segment of the blend, in the one group of joined edges.
  VekBody& first = Polyline({{0, 0, 0}, {10, 0, 0}, {10.05, 0, 0}});
  VekBody& second = Polyline({{0, 5, 0}, {7, 5, 0}, {10, 5, 0}});
  const auto blend = Blend(first, second);
  static_cast<VekTopologicalBlendCx2&>(*blend).SetCouplingMode(3);
  blend->SetWarningMode(VekNoxWarning::kOn);
  const VekTraceCapture capture;
  ASSERT_EQ(blend->Run(), 0);
  EXPECT_THAT(capture.GetText(), testing::HasSubstr(" ---------> detection micro face ccv1[2] ccv2[2]"));
  // The warning is located on the small edge; the edge before it and the one facing it are its context.
  ASSERT_EQ(blend->GetWarnings().size(), 1u);
  const VekNoxDiagnosis& warning = *blend->GetWarnings().front();
  EXPECT_EQ(warning.GetKey(), "TopOpInSweepSmallEdge_ERR_7031");
  const auto ends = [](const VekNoxDiagnosis::Bodies& bodies) {
    std::vector<std::pair<double, double>> found;
    for (const VekRef<VekBody>& body : bodies) {
      const std::vector<VekEdge*> edges = body->GetEdges();
      if (edges.size() != 1) return std::vector<std::pair<double, double>>{};
      const VekMathPoint a = edges[0]->GetStartPoint(), b = edges[0]->GetEndPoint();
      found.emplace_back(std::min(a.x, b.x) + 100 * a.y, std::max(a.x, b.x) + 100 * a.y);
    }
    std::ranges::sort(found);
    return found;
  };
  // As (low x, high x), shifted by 100 y to tell the wires apart.
  const auto near = [](const std::vector<std::pair<double, double>>& found,
                       const std::vector<std::pair<double, double>>& expected) {
    if (found.size() != expected.size()) return false;
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (std::abs(found[i].first - expected[i].first) + std::abs(found[i].second - expected[i].second) > 1e-6)
        return false;
    }
    return true;
  };
  EXPECT_TRUE(near(ends(warning.GetLocation()), {{10, 10.05}}));
  EXPECT_TRUE(near(ends(warning.GetContext()), {{0, 10}, {507, 510}}));
  EXPECT_EQ(ExpectTwoSegments(*blend).Size(), 2);
}

TEST_F(FourBodyCutListTest, ACouplingPointMustBoundASegment) {
  // Polylines 5 apart with vertices at x = 5 and x = 6. A coupling point between the two vertices is where the
  // matching pairs them: two segments, which meet on the line from (5, 0, 0) to (6, 5, 0). One from (7, 0, 0) to
  // (8, 5, 0) pairs neither vertex: each wire takes the other's, three pairs of edges, and the point would bound a
  // fourth segment that is not there. The run refuses to pass it by.
  VekBody& first = Polyline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  VekBody& second = Polyline({{0, 5, 0}, {6, 5, 0}, {10, 5, 0}});
  const auto place = [](const VekBody& wire, const VekMathPoint& point) {
    const VekEdge& edge = *wire.GetEdges()[1];
    return VekFrFCCvParam{1, VekCreateDistanceMin(point, *edge.GetCurve(), edge.GetLimits()).param};
  };
  {
    const auto blend = Blend(first, second);
    VekFrFCCvParam places[2] = {{0, first.GetEdges()[0]->GetLimits().high}, place(second, {6, 5, 0})};
    blend->SetCouplingPoint(0, 2, places);
    ASSERT_EQ(blend->Run(), 0);
    const VekListPtrVekGeometry surfaces = ExpectTwoSegments(*blend);
    ASSERT_EQ(surfaces.Size(), 2);
    const VekSurface& low = *surfaces[1]->As<VekSurface>();
    for (const double t : {0.0, 0.3, 0.7, 1.0}) {
      const VekMathPoint on_line{5 + t, 5 * t, 0};
      EXPECT_LT(VekCreateDistanceMin(on_line, low).point.DistanceTo(on_line), kResolution) << t;
    }
  }
  const auto blend = Blend(first, second);
  VekFrFCCvParam places[2] = {place(first, {7, 0, 0}), place(second, {8, 5, 0})};
  blend->SetCouplingPoint(0, 2, places);
  EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpIntBadGeometry"));
  const VekRef<VekError> error = VekCatch([&] { blend->Run(); });
  ASSERT_TRUE(error);
  EXPECT_THAT(error->GetMessage(), testing::HasSubstr("matched into 3 pairs of edges"));
  EXPECT_THAT(error->GetMessage(), testing::HasSubstr("bound 4 segments"));
}

TEST_F(FourBodyCutListTest, GroupsEndWhereAWireBreaks) {
  // Statuses by edge of the junction that ends it: 2 the points join, 0 they do not (or the wire ends).
  struct Case {
    const char* name;
    CutListWire first, second;
    bool rejects_breaks;
    std::vector<int> groups;  ///< empty: the tangency break is refused
  };
  const std::vector<double> long_edges = {5, 5, 5};
  const Case cases[] = {
      {"all joined", {{2, 2, 0}, {}, long_edges}, {{2, 2, 0}, {}, long_edges}, true, {3}},
      {"a gap in wire 2", {{2, 2, 0}, {}, long_edges}, {{0, 2, 0}, {}, long_edges}, true, {1, 2}},
      {"a tiny edge facing a long one", {{2, 2, 0}, {}, {5, 5e-4, 5}}, {{2, 2, 0}, {}, long_edges}, true, {1, 1, 1}},
      {"two facing small edges", {{2, 2, 0}, {}, {5, 0.05, 5}}, {{2, 2, 0}, {}, {5, 5e-4, 5}}, true, {3}},
      {"a corner on a tangent side", {{2, 2, 0}, {{1, 0, 0}}, long_edges}, {{2, 2, 0}, {}, long_edges}, true, {}},
      {"a corner accepted", {{2, 2, 0}, {{1, 0, 0}}, long_edges}, {{2, 2, 0}, {}, long_edges}, false, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = MakeCutList(
        {c.first, c.second},
        {.micro_length = 100 * kResolution, .tiny_length = kResolution, .rejects_tangency_breaks = c.rejects_breaks});
    EXPECT_EQ(outcome.tangency_break.has_value(), c.groups.empty());
    EXPECT_EQ(GroupSizes(outcome.cut_list), c.groups);
  }
}

TEST_F(FourBodyCutListTest, BelowTheLevelThatDetectsItACornerOnATangentSideCutsTheBlend) {
  // Two polylines that turn 30 degrees at x = 5 on a plane, tangent to it on side 1: from the level that detects the
  // corner the run refuses it, below it the cut list ends a group there.
  VekBody& ground = Face(Rectangle({-50, -50, 0}, 100, 100));
  const VekMathPoint bend{5 + 5 * std::cos(VekPI / 6), 5 * std::sin(VekPI / 6), 0};
  VekBody& first = LaidDown(Polyline({{0, 0, 0}, {5, 0, 0}, bend}), ground);
  VekBody& second = Polyline({{0, 0, 5}, {5, 0, 5}, {bend.x, bend.y, 5}});
  for (const short level : {static_cast<short>(VekNoxVersionLevel_Blend_TwistDetection - 10), kVekNewestLevel}) {
    SCOPED_TRACE(level);
    const VekRef<VekSoftwareConfiguration> configuration = VekCreateSoftwareConfiguration();
    ForceNoxLevelInSoftwareConfiguration(configuration.Get(), level);
    VekTopData data(configuration.Get());
    std::unique_ptr<VekTopologicalBlendInt> blend(
        VekCreateTopologicalBlendInt(&factory, &data, &first, &second, &ground, nullptr, 1));
    static_cast<VekTopologicalBlendCx2&>(*blend).SetCouplingMode(3);
    blend->SetContinuity(1, 1);
    const auto& inside = static_cast<const VekTopologicalBlendCx2&>(*blend);
    if (level == kVekNewestLevel) {
      EXPECT_TRUE(FailsCleanly([&] { blend->Run(); }, "TopOpInBlendShellNonG1_ERR_7080"));
      continue;
    }
    ASSERT_EQ(blend->Run(), 0);
    EXPECT_EQ(GroupSizes(inside.GetCutList()), (std::vector<int>{1, 1}));
    EXPECT_EQ(inside.GetSegments().GetCount(), 2);
  }
}

}  // namespace
