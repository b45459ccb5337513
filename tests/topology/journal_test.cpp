/*
 * Checks the journal's searches and its Tass step by reporting changes between bare vertices and
 * edges and comparing what comes back. The fixture's five vertices are all created from the same
 * default position, so only object identity tells them apart. Several tests query, call Tass and
 * query again: Tass may fold several items into one, but the origins and final results found from
 * the surviving objects must stay the same. The last test puts a journal through the tools that
 * fit it to given input and result bodies.
 */
#include "kit/journal.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/topology.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using enum VekJournalItemType;

class JournalTest : public testing::Test {
 protected:
  VekVertex* Vertex() { return VekVertex::Create(factory_, {}); }
  VekEdge* Edge() { return VekEdge::Create(*factory_.CreateLine(VekMathPoint{}, VekMathPoint{1, 0, 0}), 0, 1); }

  // The factory has to stand before the vertices, because members are initialised in declaration
  // order and Vertex() already uses it.
  VekGeoFactory factory_;
  VekNoxJournalList journal_;
  VekVertex *a_ = Vertex(), *b_ = Vertex(), *c_ = Vertex(), *d_ = Vertex(), *e_ = Vertex();
};

TEST_F(JournalTest, ChainsLeadThroughObjectsThatAreGoneInAnyOrder) {
  // The later step, b_ to d_, is reported before the cut that produces b_, so a search cannot rely
  // on the order of the items.
  journal_.ReportModification(b_, d_);
  journal_.ReportSubdivision(a_, {b_, c_}, VekNoxJournalInfo(7));
  // From here b_ serves only as a link inside the journal; the chain a_, b_, d_ must still hold
  // although the vertex has left the factory.
  factory_.Remove(b_);
  // The first pass asks the journal as reported, the second asks it after Tass has run in the loop
  // header.
  for (int pass = 0; pass < 2; ++pass, journal_.Tass()) {
    EXPECT_THAT(journal_.FindLasts(*a_), UnorderedElementsAre(c_, d_));
    EXPECT_THAT(journal_.FindFirsts(*d_), ElementsAre(a_));
    // The 7 was given to the cut, not to the modification that names d_, so it is found by tracing
    // back.
    EXPECT_EQ(journal_.TrackObjectInfo(*d_), VekNoxJournalInfo(7));
    EXPECT_THAT(journal_.FindLasts(*e_), ElementsAre(e_));
    EXPECT_THAT(journal_.FindFirsts(*e_), ElementsAre(e_));
  }
}

TEST_F(JournalTest, CreationLeavesItsOriginsAlive) {
  VekEdge* edge = Edge();
  journal_.ReportCreation({}, a_, VekNoxJournalInfo(1));
  journal_.ReportCreation(a_, edge);
  EXPECT_THAT(journal_.FindLasts(*a_), ElementsAre(edge));
  EXPECT_THAT(journal_.FindLasts<VekVertex>(*a_, VekJournalSearch::kAllAndSelf), ElementsAre(a_));
  // A creation does not count as a modification, so with this search a_ has no successor and
  // answers with itself.
  EXPECT_THAT(journal_.FindLasts(*a_, VekJournalSearch::kModifications), ElementsAre(a_));
  EXPECT_THAT(journal_.FindFirsts(*edge), ElementsAre(a_));
  // The creation of the edge carries no info, and the 1 given to a_ must not pass across it.
  EXPECT_EQ(journal_.TrackObjectInfo(*edge), std::nullopt);
  journal_.ReportDeletion(edge);
  EXPECT_THAT(journal_.FindLasts(*edge), IsEmpty());
}

TEST_F(JournalTest, AnObjectMayAbsorbAnotherInPlace) {
  // Here a_ is origin and result at once, so a search has to stop at it instead of going round for
  // ever.
  journal_.ReportAbsorption({a_, b_}, a_);
  EXPECT_THAT(journal_.FindLasts(*a_), ElementsAre(a_));
  EXPECT_THAT(journal_.FindFirsts(*a_), ElementsAre(a_, b_));
  journal_.ReportModification(a_, c_);
  journal_.Tass();
  ASSERT_EQ(journal_.GetItems().size(), 1u);
  EXPECT_EQ(journal_.GetItems()[0]->GetType(), kAbsorption);
  EXPECT_THAT(journal_.GetItems()[0]->GetFirstObjects(), ElementsAre(a_, b_));
}

TEST_F(JournalTest, TassGathersThePiecesOfRepeatedCuts) {
  journal_.ReportSubdivision(a_, {b_, c_});
  // The pieces of c_ take its place in the list: {b_, c_} becomes {b_, d_, e_}.
  journal_.ReportSubdivision(c_, {d_, e_});
  journal_.Tass();
  ASSERT_EQ(journal_.GetItems().size(), 1u);
  EXPECT_EQ(journal_.GetItems()[0]->GetType(), kSubdivision);
  EXPECT_THAT(journal_.GetItems()[0]->GetLastObjects(), ElementsAre(b_, d_, e_));
}

TEST_F(JournalTest, TassKeepsWhatBecameOfEachOrigin) {
  journal_.ReportCreation(a_, b_);
  // Once b_ is folded away, d_ goes back to a_ through a creation and to c_ through an absorption.
  // Only c_ may then count as consumed.
  journal_.ReportAbsorption({b_, c_}, d_);
  VekVertex* lost = Vertex();
  journal_.ReportModification(e_, lost);
  journal_.ReportDeletion(lost);
  journal_.Tass();
  EXPECT_THAT(journal_.SearchReportsAbout(*b_), IsEmpty());
  EXPECT_THAT(journal_.SearchReportsAbout(*lost), IsEmpty());
  EXPECT_THAT(journal_.FindFirsts(*d_), UnorderedElementsAre(a_, c_));
  EXPECT_FALSE(journal_.IsConsumed(*a_));
  EXPECT_TRUE(journal_.IsConsumed(*c_));
  EXPECT_THAT(journal_.FindLasts(*e_), IsEmpty());
}

TEST_F(JournalTest, SearchesSeeEditsMadeAfterThem) {
  journal_.ReportCreation({a_, b_}, c_);
  VekNoxJournalItem& item = *journal_.SearchReportsAbout(*c_).at(0);
  item.ForgetOrigin(*a_);
  EXPECT_THAT(journal_.FindLasts(*a_), ElementsAre(a_));
  EXPECT_THAT(journal_.FindFirsts(*c_), ElementsAre(b_));
  // An inactive item is skipped by searches, which leaves c_ as its own first object, and Tass
  // then drops the item.
  item.SetActive(false);
  EXPECT_THAT(journal_.FindFirsts(*c_), ElementsAre(c_));
  journal_.Tass();
  EXPECT_THAT(journal_.FindLasts(*a_), ElementsAre(a_));
  EXPECT_TRUE(journal_.IsEmpty());
}

TEST_F(JournalTest, ANestedJournalSharesOnlyItsOwnItems) {
  journal_.ReportModification(a_, b_);
  {
    VekNoxJournalList nested(&journal_);
    nested.ReportModification(b_, c_);
    nested.ReportModification(c_, d_);
    // The parent sees the nested reports while they are still open, but the nested journal knows
    // nothing of a_ and stops at b_.
    EXPECT_THAT(journal_.FindLasts(*a_), ElementsAre(d_));
    EXPECT_THAT(nested.FindFirsts(*d_), ElementsAre(b_));
    // Folds b_, c_, d_ into one step from b_ to d_. The parent's own step from a_ to b_ is left
    // alone, hence two items in the end.
    nested.Tass();
    journal_.InsertJournal(nested);
  }
  EXPECT_EQ(journal_.GetItems().size(), 2u);
  EXPECT_THAT(journal_.FindLasts(*a_), ElementsAre(d_));
  EXPECT_THAT(journal_.SearchReportsAbout(*c_), IsEmpty());
}

TEST_F(JournalTest, ALongChainNeedsNoDeepRecursion) {
  VekVertex* last = a_;
  for (int i = 0; i < 50'000; ++i) {
    VekVertex* next = Vertex();
    // The exchange hands over the old end of the chain and stores the new one, so the reports link
    // up without a gap.
    journal_.ReportModification(std::exchange(last, next), next);
  }
  EXPECT_THAT(journal_.FindFirsts(*last), ElementsAre(a_));
  journal_.Tass();
  EXPECT_EQ(journal_.GetItems().size(), 1u);
}

TEST_F(JournalTest, TheToolsLeaveOnlyInputsAndResults) {
  VekEdge* input = Edge();
  VekEdge* result = Edge();
  VekEdge* helper = Edge();
  // The support ties the helper to the input edge, which lets ReplaceOperandes put the input in
  // the helper's place.
  helper->AddSupport(*input);
  const VekBody& input_body = *VekBody::Create(*input);
  const VekBody& result_body = *VekBody::Create(*result);
  journal_.ReportModification(helper, result);
  journal_.ReportCreation(input, a_);
  EXPECT_FALSE(AccountsFor(journal_, result_body, {&input_body}));

  VekTopJournalTools tools(journal_, result_body);
  tools.AddInputBody(&input_body);
  tools.ReplaceOperandes();
  // Drops the report on a_, which belongs to neither body; otherwise the search from the input
  // would find it too.
  tools.TrimJournal();
  EXPECT_THAT(journal_.FindLasts(*input, VekJournalSearch::kAllAndSelf), ElementsAre(input, result));
  EXPECT_FALSE(AccountsFor(journal_, result_body, {&input_body}));
  tools.CorrectOutputs();
  EXPECT_TRUE(AccountsFor(journal_, result_body, {&input_body}));
  journal_.ReportDeletion(result);
  EXPECT_FALSE(AccountsFor(journal_, result_body, {&input_body}));
}

}  // namespace
