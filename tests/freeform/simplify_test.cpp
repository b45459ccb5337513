#include <vek/freeform/simplify.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"

namespace {

using Simplify = KernelTest;

TEST_F(Simplify, RemovesOnlyTheEdgesItIsGiven) {
  // The top of a box cut in three strips: removing one cut joins two strips and keeps the other cut.
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  const VekBody& cuts = Group({Line({3, 0, 10}, {3, 10, 10}), Line({6, 0, 10}, {6, 10, 10})});
  VekBody& strips = Run(VekCreateTopDisconnectShell(factory, {}, box, cuts));
  ASSERT_EQ(strips.GetFaces().size(), 8u);
  VekEdge* first_cut = nullptr;
  for (VekEdge* edge : strips.GetEdges()) {
    if (edge->GetMidPoint().DistanceTo({3, 5, 10}) < 1e-9) first_cut = edge;
  }
  ASSERT_NE(first_cut, nullptr);

  const auto simplify = VekCreateTopSimplify(factory, top_data, strips);
  simplify->SetEdgesToRemove({first_cut});
  const VekBody& merged = Run(simplify);
  EXPECT_THAT(merged, IsValidSolid());
  EXPECT_EQ(merged.GetFaces().size(), 7u);
  EXPECT_NEAR(Volume(merged), 1000, 1e-9);
  int joined = 0;
  for (const VekFace* face : merged.GetFaces()) {
    if (journal.FindFirsts<VekFace>(*face).size() == 2) ++joined;
  }
  EXPECT_EQ(joined, 1);

  // Without edges it merges every pair on one surface: the top is whole again.
  EXPECT_EQ(Run(VekCreateTopSimplify(factory, top_data, strips)).GetFaces().size(), 6u);
}

TEST_F(Simplify, RefusesAnEdgeBetweenTwoSurfaces) {
  VekBody& box = Box(kOrigin, {10, 10, 10});
  const auto simplify = VekCreateTopSimplify(factory, top_data, box);
  simplify->SetEdgesToRemove({box.GetEdges().front()});
  EXPECT_TRUE(FailsCleanly([&] { simplify->Run(); }, "TopOpIntSimplify"));
}

}  // namespace
