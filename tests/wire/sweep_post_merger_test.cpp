/*
 * Replaces the border of a swept skin by the curves of the wires it was swept from. SweepCopyOf
 * builds a skin whose border merely coincides with the input and records in `history` which free
 * edges came from which input edge. Merge passes that history and the pairs of bodies to the
 * merger, runs it and returns the result, or null when it fails. What the merger itself does is
 * read from the fixture's `journal`, which is separate from `history`.
 */
#include <korvex/wire/sweep_post_merger.h>
#include <vek/geometry/curves.h>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/validity.h"

namespace {

class SweepPostMergerTest : public KernelTest {
 protected:
  /// A skin extruded from a copy of the wire whose edges are each in that many pieces, journalled from the wire.
  VekBody& SweepCopyOf(const VekBody& wire, int pieces) {
    VekBody& swept = Extrude(Cut(wire, pieces), {0, 0, 40});
    for (VekEdge* edge : wire.GetEdges()) {
      std::vector<VekEdge*> images = swept.GetFreeEdges();
      // Just the free edges whose middle lies on this wire edge stay; the far border, 40 higher,
      // and the sides drop out. With three pieces, an input edge gets three images.
      std::erase_if(images,
                    [&](VekEdge* image) { return Distance(image->GetMidPoint(), *VekBody::Create(*edge)) > 1e-6; });
      history.ReportCreation(edge, images);
    }
    return swept;
  }

  // The body returned stays in the factory, so a caller that must leave nothing behind has to
  // remove it.
  VekBody* Merge(VekBody& swept, std::initializer_list<VekBody*> inputs) {
    VekSweepPostMerger merger(&top_data, &history, &swept, &factory);
    for (VekBody* input : inputs) merger.AddInputOutput(input, &swept);
    merger.Run();
    return merger.GetResult();
  }

  VekNoxJournalList history;
};

TEST_F(SweepPostMergerTest, BorderOfTheResultIsOnTheInputsOwnCurves) {
  const std::pair<VekBody*, int> cases[] = {{&SplineS(), 1},
                                            {&SplineS(), 3},
                                            {&Reversed(Polyline({kOrigin, {10, 0, 0}, {10, 20, 0}})), 2},
                                            {&Circle(kOrigin, kZ, 5), 2}};
  for (const auto& [input, pieces] : cases) {
    SCOPED_TRACE(VekText(input->GetEdges().size(), " edges in ", pieces));
    VekBody& swept = SweepCopyOf(*input, pieces);
    const VekBody* merged = Merge(swept, {input});
    ASSERT_THAT(merged, IsValidShell());
    // The pieces are not fused: a wire edge swept in three pieces still has three edges on the
    // border.
    EXPECT_EQ(merged->GetCellCounts(), swept.GetCellCounts());
    EXPECT_NEAR(Area(*merged), Area(swept), 1e-6 * Area(swept));
    for (const VekEdge* edge : input->GetEdges()) {
      double covered = 0;
      // Curves are compared by pointer, so an edge that merely coincides adds nothing. The pieces
      // on the input's own curve must add up to its full length.
      for (const VekEdge* own : merged->GetFreeEdges())
        covered += own->GetRefSpan().curve == edge->GetRefSpan().curve ? own->GetLength() : 0;
      EXPECT_GE(covered, edge->GetLength() - 1e-6);
    }
    for (const VekEdge* edge : swept.GetEdges())
      EXPECT_TRUE(merged->Contains(*journal.FindLasts<VekEdge>(*edge).at(0)));
  }
}

TEST_F(SweepPostMergerTest, WithoutPairsTheResultIsAFullCopy) {
  VekBody& swept = SkinX();
  const VekBody& copy = *Merge(swept, {});
  EXPECT_EQ(copy.GetCellCounts(), swept.GetCellCounts());
  EXPECT_EQ(copy.GetRelationTo(swept), VekBodyRelation::kApart);
}

TEST_F(SweepPostMergerTest, LeavesOnlyItsResultAndNothingWhenItFails) {
  VekBody& input = SplineS();
  VekBody& swept = SweepCopyOf(input, 2);
  VekBody& unrelated = Line({0, 50, 0}, {9, 50, 0});
  EXPECT_TRUE(LeavesNothingBehind([&] {
    VekBody* merged = Merge(swept, {&input});
    EXPECT_NE(merged, nullptr);
    // The result counts as something left behind, so it has to go before the lambda ends.
    factory.Remove(merged);
  }));
  journal.Clear();
  // The good pair is added first, so the merger already has valid work when it meets a foreign
  // wire, the skin itself or null. The cast gives nullptr the type that the list needs.
  for (VekBody* bad : {&unrelated, &swept, static_cast<VekBody*>(nullptr)}) {
    EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_EQ(Merge(swept, {&input, bad}), nullptr); }));
  }
  EXPECT_TRUE(journal.IsEmpty());
}

}  // namespace
