/*
 * Feeds the sweep report by hand with clones, cuts and implicit profiles and checks what its
 * journals then say. What is reported gathers first in the prepro journal, which a lock can hold
 * back, and reaches the caller's journal only when a result is set and the external report is
 * built. The report version decides which vertices are listed and how they are numbered, so the
 * tests set it before they report anything that depends on it.
 */
#include <korvex/sweep/sweep_report.h>
#include <vek/base/list.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// The sweep report on its own, told by hand what a sweep would tell it.
class SweepReportTest : public KernelTest {
 protected:
  struct Counts {
    int edges = 0;
    int vertices = 0;
    bool operator==(const Counts&) const = default;
  };

  // Counts only items that constructed an edge or a vertex; items without a constructed object, or
  // with one of another kind, add nothing.
  static Counts CountItems(const VekNoxJournalList& prepro) {
    Counts counts;
    for (const VekNoxJournalItem* item : prepro.GetItems()) {
      const VekGeometry* made = item->GetConstructedObject();
      counts.edges += made && made->As<VekEdge>() != nullptr;
      counts.vertices += made && made->As<VekVertex>() != nullptr;
    }
    return counts;
  }

  // Gives 0 for a cell that the journal does not know, so the tests expect numbers other than 0.
  static int NumberOn(const VekNoxJournalList& journal, const VekCell& cell) {
    const VekNoxJournalList::Info info = journal.TrackObjectInfo(cell);
    return info ? info->GetNumber() : 0;
  }

  static VekListPtrVekBody List(std::initializer_list<const VekBody*> bodies) {
    VekListPtrVekBody list;
    for (const VekBody* body : bodies) list.Append(const_cast<VekBody*>(body));
    return list;
  }
};

TEST_F(SweepReportTest, AClonedWireIsReportedEdgeByEdgeAndAtItsEnds) {
  struct Case {
    int version;
    bool closed;
    Counts expected;
  };
  // The first version reports only the ends of open wires; the second every vertex that an edge ends on.
  for (const auto& [version, closed, expected] :
       {Case{1, false, {2, 2}}, Case{2, false, {2, 3}}, Case{1, true, {3, 0}}, Case{2, true, {3, 3}}}) {
    SCOPED_TRACE(testing::Message() << "version " << version << (closed ? ", closed" : ", open"));
    // Called twice for two separate bodies of the same shape, so that edges can be matched by
    // their order but not by identity.
    const auto make = [&] {
      return closed ? &Polygon({kOrigin, {4, 0, 0}, {4, 3, 0}}) : &Polyline({kOrigin, {4, 0, 0}, {4, 3, 0}});
    };
    const VekBody* source = make();
    const VekBody* clone = make();
    VekFrFTopologicalSweepReport report(&top_data);
    report.SetReportVersion(version);
    report.ReportCloneBody(source, clone);
    EXPECT_EQ(CountItems(*report.GetPreproReport()), expected);
    EXPECT_THAT(report.GetPreproReport()->FindFirsts<VekEdge>(*clone->GetEdges()[1]),
                ElementsAre(source->GetEdges()[1]));
  }
}

TEST_F(SweepReportTest, TwoWiresClonedIntoOneMeetAtOneItem) {
  // The point (4, 3, 0) ends the first wire and starts the second, but is a single vertex in the
  // joined wire. The report refuses such a pair of bodies; the function called directly below
  // accepts it and names both sources.
  const VekBody& two = Group({Polyline({kOrigin, {4, 0, 0}, {4, 3, 0}}), Polyline({{4, 3, 0}, {0, 3, 0}, {0, 6, 0}})});
  const VekBody& one = Polyline({kOrigin, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 6, 0}});
  VekFrFTopologicalSweepReport report(&top_data);
  report.SetReportVersion(2);
  EXPECT_THAT([&] { report.ReportCloneBody(&two, &one); }, ThrowsId(0x20001));

  VekNoxJournalList tracking;
  VekNoxJournalList target;
  ReportCloneBodyInJournals(&tracking, &target, &two, &one, true, true, true);
  const VekWire& first = *two.GetDomain(1)->As<VekWire>();
  const VekWire& second = *two.GetDomain(2)->As<VekWire>();
  // Vertices of a wire count from 0, so 2 is the third point, (4, 3, 0), while the domains above
  // count from 1.
  EXPECT_THAT(target.FindFirsts<VekVertex>(*one.GetSingleWire()->GetVertex(2)),
              testing::UnorderedElementsAre(first.GetEndVertex(), second.GetStartVertex()));
}

TEST_F(SweepReportTest, TheEndsOfAnImplicitProfileAreSignedFromVersion6) {
  for (const auto& [version, start, end] : {std::tuple{5, 1, 2}, std::tuple{6, -1, -2}}) {
    VekBody& profile = Line(kOrigin, {0, 5, 0});
    VekFrFTopologicalSweepReport report(&top_data);
    report.SetReportVersion(version);
    // The -1 shows in the numbers only from version 6: the ends are 1 and 2 in version 5, and -1
    // and -2 in version 6.
    report.ReportOnImplicitProfile(&profile, -1);
    const VekWire& wire = *profile.GetSingleWire();
    EXPECT_EQ(NumberOn(*report.GetPreproReport(), *wire.GetStartVertex()), start) << "version " << version;
    EXPECT_EQ(NumberOn(*report.GetPreproReport(), *wire.GetEndVertex()), end) << "version " << version;
  }
}

TEST_F(SweepReportTest, InitialCellsAreTheCallersEdgesEndsAndCutVertices) {
  VekBody& guide = Polyline({kOrigin, {10, 0, 0}, {20, 0, 0}});
  VekBody& clone = Polyline({kOrigin, {10, 0, 0}, {20, 0, 0}});
  VekFrFTopologicalSweepReport report(&top_data);
  report.SetReportVersion(2);
  // Names the caller's own body before its clone is reported. An edge of the clone then leads back
  // to the caller's edge for the kinds 1 and 3, and to nothing for 2 and 4.
  report.SetInitialGuides(List({&guide}));
  report.ReportCloneBody(&guide, &clone);
  const VekEdge& cloned = *clone.GetEdges()[0];
  EXPECT_EQ(report.GetInitialCell(1, &cloned), guide.GetEdges()[0]);
  EXPECT_EQ(report.GetInitialCell(3, &cloned), guide.GetEdges()[0]);
  EXPECT_EQ(report.GetInitialCell(2, &cloned), nullptr);
  EXPECT_EQ(report.GetInitialCell(4, &cloned), nullptr);
  EXPECT_EQ(report.GetInitialCell(1, nullptr), nullptr);
  // The middle vertex bounds no domain of the guide, so it is no initial cell.
  const VekVertex& middle = *clone.GetSingleWire()->GetVertex(1);
  EXPECT_EQ(report.GetInitialCell(1, &middle), nullptr);

  // A vertex at which the guide is cut stands for the guide from then on.
  VekBody& broken = Group({Line(kOrigin, {10, 0, 0}), Line({10, 0, 0}, {20, 0, 0})});
  VekVertex* cause = Point({10, 0, 0}).GetVertices()[0];
  VekListPtrVekVertex cuts;
  // Two pieces have three borders: the start, the cut between them and the end. Only the cut has a
  // vertex as its cause, so the outer entries are null.
  for (VekVertex* vertex : {static_cast<VekVertex*>(nullptr), cause, static_cast<VekVertex*>(nullptr)})
    cuts.Append(vertex);
  VekRawCollint kept;
  kept.Append(1);
  kept.Append(1);
  report.ReportCutBody(&clone, &broken, &kept, &cuts);
  EXPECT_EQ(report.GetInitialCell(1, cause), cause);
  VekListPtrVekCell all;
  // The second piece's start leads to the cause of the cut, not to the guide's middle vertex, and
  // the list receives that one cell only.
  EXPECT_EQ(report.GetInitialCell(1, broken.GetDomain(2)->As<VekWire>()->GetStartVertex(), &all), cause);
  EXPECT_EQ(all.Size(), 1);
  // Follows two reports in a row: from the broken body to the clone, and from the clone to the
  // guide.
  EXPECT_THAT(report.GetPreproReport()->FindFirsts<VekEdge>(*broken.GetEdges()[1]), ElementsAre(guide.GetEdges()[1]));
}

TEST_F(SweepReportTest, ALockedPreproJournalJoinsAtTheLastUnlock) {
  VekFrFTopologicalSweepReport report(&top_data);
  VekBody& profile = Line(kOrigin, {0, 5, 0});
  // Locks are counted. After two of them the first unlock still shows an empty journal, and the
  // second brings in what was reported meanwhile, so nothing is lost.
  report.LockPreproReport();
  report.LockPreproReport();
  report.ReportOnImplicitProfile(&profile, 1);
  report.UnlockPreproReport();
  EXPECT_TRUE(report.GetPreproReport()->IsEmpty());
  report.UnlockPreproReport();
  EXPECT_EQ(NumberOn(*report.GetPreproReport(), *profile.GetSingleWire()->GetEndVertex()), 2);
}

TEST_F(SweepReportTest, WithoutAJournalNothingIsReportedOrBuilt) {
  // Without a journal in the top data both reports are null, yet the calls below must still be
  // harmless and the check must still pass.
  const VekTopData unjournalled;
  VekFrFTopologicalSweepReport report(&unjournalled);
  EXPECT_EQ(report.GetPreproReport(), nullptr);
  EXPECT_EQ(report.GetExtruderReport(), nullptr);
  // Bodies that do not match are not even looked at.
  report.ReportCloneBody(&Polyline({kOrigin, {1, 0, 0}, {1, 1, 0}}), &Line(kOrigin, {1, 0, 0}));
  report.ReportOnImplicitProfile(&Line(kOrigin, {0, 5, 0}), 1);
  report.SetResult(&Box(kOrigin, {1, 1, 1}));
  report.BuildExternalReport();
  EXPECT_TRUE(report.Check(true));

  // With a journal but no result, the caller's journal is left as it was.
  VekFrFTopologicalSweepReport unfinished(&top_data);
  // Something is reported, but SetResult is not called, so building the external report must write
  // nothing.
  unfinished.ReportOnImplicitProfile(&Line(kOrigin, {0, 5, 0}), 1);
  unfinished.BuildExternalReport();
  EXPECT_TRUE(journal.IsEmpty());
  EXPECT_THAT([] { VekFrFTopologicalSweepReport(nullptr); }, ThrowsKey("TopOpInNull"));
}

TEST_F(SweepReportTest, TheOldJournalIsTheInternalJournalsAsTheyAre) {
  VekBody& profile = Line(kOrigin, {0, 5, 0});
  VekBody& result = Box(kOrigin, {1, 1, 1});
  for (const int version : {-3, 0}) {
    // Both passes write to the same journal. Without this the second would find 3 + 3 items.
    journal.Clear();
    VekFrFTopologicalSweepReport report(&top_data);
    report.SetReportVersion(version);
    report.ReportOnImplicitProfile(&profile, 1);
    report.SetResult(&result);
    report.BuildExternalReport();
    // The three items of the implicit profile, and no creation of a cell of the result.
    EXPECT_EQ(journal.GetItems().size(), 3u);
    for (const VekFace* face : result.GetFaces()) EXPECT_FALSE(journal.IsReported(*face));
  }
}

}  // namespace
