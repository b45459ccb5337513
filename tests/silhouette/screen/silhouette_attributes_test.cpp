#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;

class SilhouetteAttributes : public ScreenCellsTest {
 protected:
  /// The edges of a polyline through (0,0), (10,0), (10,10), (0,10).
  std::vector<VekEdge*> Edges() { return Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}).GetEdges(); }
};

TEST_F(SilhouetteAttributes, A2DEdgeCreatedTwiceWithOtherSidesLosesItsSide) {
  const std::vector<VekEdge*> edges = Edges();
  bool existed = true;
  VekSilh2DEdgeAttrib& first = VekSilh2DEdgeAttrib::Create(*edges[0], {edges[1]}, 1, 0, existed);
  EXPECT_FALSE(existed);
  VekSilh2DEdgeAttrib& second = VekSilh2DEdgeAttrib::Create(*edges[0], {edges[2]}, -1, 0, existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.GetSide(), 0);
  Cells origins;
  first.GetOriginCells(origins);
  EXPECT_EQ(origins, Cells{edges[1]});
  // A shadow attribute replaces it, and is then found again as it is.
  VekSilhShadowEdgeAttrib& shadow = VekSilhShadowEdgeAttrib::Create(*edges[0], {});
  EXPECT_EQ(VekSilh2DEdgeAttrib::Get(*edges[0]), nullptr);
  EXPECT_EQ(&VekSilhShadowEdgeAttrib::Create(*edges[0], {edges[1]}), &shadow);
  EXPECT_EQ(shadow.GetSide(), kNoSide);
}

TEST_F(SilhouetteAttributes, CutPointsAndEndLinks) {
  const std::vector<VekEdge*> edges = Edges();
  VekEdge& edge = *edges[0];
  bool existed = false;
  VekSilh2DEdgeAttrib& attribute = VekSilh2DEdgeAttrib::Create(edge, {}, 1, 0, existed);
  VekCell* key = edges[1]->GetEndVertex();
  // Two crossings at one key cell make one cut point; the second only sets its other neighbour.
  EXPECT_EQ(attribute.AddCutPoint(4, kInside, key, 7.5, NeighbourPair{edges[1], nullptr}, false), kVekOk);
  EXPECT_EQ(attribute.AddCutPoint(6, kInside, key, 9, NeighbourPair{nullptr, edges[2]}, false), kVekOk);
  ASSERT_EQ(attribute.cut_points.size(), 1u);
  EXPECT_EQ(attribute.cut_points[0].param, 4);
  EXPECT_EQ(attribute.cut_points[0].first.Get(), edges[1]);
  EXPECT_EQ(attribute.cut_points[0].second.Get(), edges[2]);
  EXPECT_EQ(attribute.AddCutPoint(5, kInside, nullptr, 0, std::nullopt, false), kVekFail);
  // An end linked to key A refuses key B, and takes A again.
  VekCell* a = edges[1];
  VekCell* b = edges[2];
  EXPECT_EQ(attribute.AddCutPoint(0, kAtStart, a, 1, std::nullopt, false), kVekOk);
  EXPECT_EQ(attribute.AddCutPoint(0, kAtStart, b, 2, std::nullopt, false), kVekFail);
  EXPECT_EQ(attribute.AddCutPoint(0, kAtStart, a, 3, std::nullopt, false), kVekOk);
  // Found at the inner point, then at the start; an unknown key reports which ends carry vertex attributes.
  VekCrvParam param = -1;
  int location = 9;
  double value = 0;
  EXPECT_EQ(VekSilh2DEdgeAttrib::LocatePoint(edge, *key, param, location, value), kVekOk);
  EXPECT_EQ(location, kInside);
  EXPECT_EQ(value, 7.5);
  EXPECT_EQ(VekSilh2DEdgeAttrib::LocatePoint(edge, *a, param, location, value), kVekOk);
  EXPECT_EQ(location, kAtStart);
  EXPECT_EQ(value, 1);  // the entry keeps its first value
  EXPECT_EQ(VekSilh2DEdgeAttrib::LocatePoint(edge, *edges[2]->GetEndVertex(), param, location, value), kVekFalse);
  EXPECT_EQ(location, kAtEnd);
  EXPECT_EQ(VekSilh2DEdgeAttrib::LocatePoint(*edges[2], *a, param, location, value), kVekFalse);
  EXPECT_EQ(location, 2);
}

TEST_F(SilhouetteAttributes, RunsBetweenCutPoints) {
  const std::vector<VekEdge*> edges = Edges();
  bool existed = false;
  VekSilh2DEdgeAttrib& attribute = VekSilh2DEdgeAttrib::Create(*edges[0], {}, 1, 0, existed);
  std::vector<VekCrvParam> params;
  std::vector<VekSilhEdgeRun> runs;
  ASSERT_EQ(attribute.ComputeRuns(kKnownSilhTypes, false, params, runs), kVekOk);
  EXPECT_TRUE(params.empty());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].state, 1);  // a sided edge with no neighbour is one active run
  EXPECT_EQ(runs[0].side, 1);

  // Two projected edges cross it; the pieces between take the types of the typed images that derive from it.
  VekEdge& left = *edges[1];
  VekEdge& right = *edges[2];
  VekSilhTypedEdgeAttrib::Create(left, {}, 1, &attribute).SetTypesAll(VekExternalSilhType);
  VekSilhTypedEdgeAttrib::Create(right, {}, 1, &attribute).SetTypesAll(VekInnerSilhType);
  attribute.AddCutPoint(7, kInside, right.GetStartVertex(), 0, NeighbourPair{&left, &right}, true);
  attribute.AddCutPoint(3, kInside, left.GetStartVertex(), 0, NeighbourPair{nullptr, &left}, true);
  ASSERT_EQ(attribute.ComputeRuns(kKnownSilhTypes, false, params, runs), kVekOk);
  EXPECT_EQ(params, (std::vector<VekCrvParam>{3, 7}));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].types, VekExternalSilhType);
  EXPECT_EQ(runs[2].types, VekInnerSilhType);
  // Merged where the sides agree: one run of both types.
  ASSERT_EQ(attribute.ComputeRuns(kKnownSilhTypes, true, params, runs), kVekOk);
  EXPECT_TRUE(params.empty());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].types, VekExternalSilhType | VekInnerSilhType);
  // A cut point that should close the run but comes through another edge is a failure.
  attribute.AddCutPoint(8, kInside, edges[2]->GetEndVertex(), 0, NeighbourPair{&left, &right}, true);
  EXPECT_EQ(attribute.ComputeRuns(kKnownSilhTypes, false, params, runs), kVekFail);
}

TEST_F(SilhouetteAttributes, TypedAttributesStackAndShareTheirTypes) {
  const std::vector<VekEdge*> edges = Edges();
  VekEdge& edge = *edges[0];
  VekSilhTypedEdgeAttrib& oldest = VekSilhTypedEdgeAttrib::Create(edge, {edges[1], edges[2]}, 1, nullptr);
  VekSilhTypedEdgeAttrib& middle = VekSilhTypedEdgeAttrib::Create(edge, {edges[2]}, 1, nullptr);
  VekSilhTypedEdgeAttrib& newest = VekSilhTypedEdgeAttrib::Create(edge, {edges[0], edges[1]}, 1, nullptr);
  EXPECT_EQ(VekSilhTypedEdgeAttrib::Next(edge, nullptr), &newest);
  EXPECT_EQ(VekSilhTypedEdgeAttrib::Next(edge, &newest), &middle);
  EXPECT_EQ(VekSilhTypedEdgeAttrib::Next(edge, &middle), &oldest);
  EXPECT_EQ(VekSilhTypedEdgeAttrib::Next(edge, &oldest), nullptr);
  Cells origins;
  newest.CollectOriginCells(origins);
  EXPECT_EQ(origins, (Cells{edges[1], edges[2], edges[0]}));
  newest.IncrementCount();
  newest.SetSideAll(-1);
  EXPECT_EQ(oldest.count, 1);
  EXPECT_EQ(oldest.GetSide(), -1);

  // Types reach typed origins and theirs, and stop at a 2D one.
  bool existed = false;
  VekSilh2DEdgeAttrib& silhouette = VekSilh2DEdgeAttrib::Create(*edges[2], {}, 1, 0, existed);
  VekSilhTypedEdgeAttrib& base = VekSilhTypedEdgeAttrib::Create(*edges[1], {}, 1, &silhouette);
  VekSilhTypedEdgeAttrib& image = VekSilhTypedEdgeAttrib::Create(*edges[0], {}, 1, &base);
  image.SetTypesAll(VekInternalSilhType);
  EXPECT_EQ(base.types, VekInternalSilhType);
  EXPECT_EQ(VekSilhTypedEdgeAttrib::Create(*edges[2], {}, 1, &base).types, VekInternalSilhType);
}

TEST_F(SilhouetteAttributes, SidesKeepFourBits) {
  EXPECT_EQ(VekSilhSide(1), 1);
  EXPECT_EQ(VekSilhSide(-1), -1);
  EXPECT_EQ(VekSilhSide(2), 2);
  EXPECT_EQ(VekSilhSide(17), 1);
  EXPECT_EQ(kNoSide, -8);
}

}  // namespace
