#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>
#include <vek/topology/vertex_domain.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kit/fixtures.h"
#include "unfold/torn_tube.h"
#include "unfold/unfold_shapes.h"

namespace {

/// The transfer service at older kernel levels, between the torn tube and its pattern.
class TransferLevels : public TornTube {
 protected:
  /// The reports that name `result` among their results, in the journal's order.
  static std::vector<const VekNoxJournalItem*> ReportsOf(const VekNoxJournalList& journal, const VekGeometry& result) {
    std::vector<const VekNoxJournalItem*> found;
    for (const VekNoxJournalItem* item : journal.GetItems()) {
      for (const VekGeometry* object : item->GetLastObjects())
        if (object == &result) found.push_back(item);
    }
    return found;
  }
};

using Objects = std::vector<VekGeometry*>;

// Which faces the journal names beside the input edge of each carried edge, forward and back, level by level.
TEST_F(TransferLevels, JournalsEachCarriedEdgeFromTheFacesOfItsLevel) {
  VekFace* upper_image = ImageOf(upper);
  ASSERT_NE(upper_image, nullptr);
  // On the upper half only: one piece, from (2, 2) to (28, 18), hypot(26, 16) long.
  VekBody& helix = Segment({2, 2}, {28, 18});
  VekEdge* input = helix.GetEdges().front();
  enum class Form { kReplacedThenFace, kSource, kTarget, kBoth };
  const struct {
    short level;
    Form form;
  } cases[] = {
      {VekNoxVersionLevel_LayDown_JournalModification - 1, Form::kReplacedThenFace},
      {VekNoxVersionLevel_LayDown_JournalModification, Form::kSource},
      {VekNoxVersionLevel_NoxR23SP5HF2 - 1, Form::kSource},
      {VekNoxVersionLevel_NoxR23SP5HF2, Form::kTarget},
      {VekNoxVersionLevel_NoxR216FD00HF10, Form::kTarget},
      {VekNoxVersionLevel_NoxR25SP4HF2 - 1, Form::kSource},
      {VekNoxVersionLevel_NoxR25SP4HF10, Form::kTarget},
      {VekNoxVersionLevel_IncompleteJournalReferenceFix - 1, Form::kSource},
      {VekNoxVersionLevel_IncompleteJournalReferenceFix, Form::kTarget},
      // Before the correction the referenced face was a stale one; the target face is named there too.
      {VekNoxVersionLevel_UnfoldTransfer_JournalCorrection - 1, Form::kBoth},
      {VekNoxVersionLevel_UnfoldTransfer_NonConnexFix - 1, Form::kTarget},
      {VekNoxVersionLevel_UnfoldTransfer_NonConnexFix, Form::kBoth},
      {kVekNewestLevel, Form::kBoth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    for (const bool reverse : {false, true}) {
      SCOPED_TRACE(reverse);
      const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(c.level);
      VekBody* carried = nullptr;
      ASSERT_EQ(service->RunTransfer(&helix, carried, nullptr, 0), 0);
      VekBody* wire = &helix;
      if (reverse) wire = carried;
      VekNoxJournalList log;
      VekBody* result = nullptr;
      ASSERT_EQ(service->RunTransfer(wire, result, &log, reverse), 0);
      EXPECT_NEAR(Length(*result), std::hypot(26.0, 16.0), 1e-4);
      ASSERT_EQ(result->GetEdges().size(), 1u);
      const VekEdge& edge = *result->GetEdges().front();
      VekGeometry* from_edge = reverse ? carried->GetEdges().front() : input;
      VekFace* source = reverse ? upper_image : upper;
      VekFace* target = reverse ? upper : upper_image;
      const std::vector<const VekNoxJournalItem*> reports = ReportsOf(log, edge);
      if (c.form == Form::kReplacedThenFace) {
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0]->GetType(), VekJournalItemType::kModification);
        EXPECT_EQ(reports[0]->GetFirstObjects(), Objects{from_edge});
        EXPECT_EQ(reports[1]->GetType(), VekJournalItemType::kCreation);
        EXPECT_EQ(reports[1]->GetFirstObjects(), Objects{source});
        continue;
      }
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0]->GetType(), VekJournalItemType::kCreation);
      const Objects expected = c.form == Form::kSource   ? Objects{from_edge, source}
                               : c.form == Form::kTarget ? Objects{from_edge, target}
                                                         : Objects{from_edge, source, target};
      EXPECT_EQ(reports[0]->GetFirstObjects(), expected);
      // The ends of an open wire come from the input's ends at every level.
      const VekWire& given = *wire->GetSingleWire();
      const VekWire& made = *result->GetSingleWire();
      EXPECT_EQ(log.FindFirsts<VekVertex>(*made.GetStartVertex()), std::vector<VekVertex*>{given.GetStartVertex()});
      EXPECT_EQ(log.FindFirsts<VekVertex>(*made.GetEndVertex()), std::vector<VekVertex*>{given.GetEndVertex()});
    }
  }
}

// A closed ring round the tube opens at the tear; the two extremities it gains are journalled from the input edge
// their end edges come from, from those end edges themselves a little earlier, and not at all before that.
TEST_F(TransferLevels, JournalsTheEndsOfAnOpenedRingByLevel) {
  const VekMathPlane middle({0, 0, 10}, kX, kY);
  VekBody& ring = Chain({Arc(middle, 10, 1, 1 + kPi), Arc(middle, 10, 1 + kPi, 1 + 2 * kPi)});
  // Both new ends lie on the second arc, which crosses the tear at angle 2 pi.
  VekEdge* crossing = ring.GetEdges().back();
  ASSERT_NEAR(crossing->GetEndPoint().DistanceTo({10 * std::cos(1.0), 10 * std::sin(1.0), 10}), 0, 1e-9);
  enum class Origin { kNone, kResultEdge, kInputEdge };
  const struct {
    short level;
    Origin origin;
  } cases[] = {
      {VekNoxVersionLevel_UnfoldTransfer_NonConnexFix - 1, Origin::kNone},
      {VekNoxVersionLevel_UnfoldTransfer_NonConnexFix, Origin::kResultEdge},
      {VekNoxVersionLevel_UnfoldTransferWireExtremitiesJournal - 1, Origin::kResultEdge},
      {VekNoxVersionLevel_UnfoldTransferWireExtremitiesJournal, Origin::kInputEdge},
      {kVekNewestLevel, Origin::kInputEdge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(c.level, false);
    VekNoxJournalList log;
    VekBody* result = nullptr;
    // A first transfer, whose end edges must not be named for the second.
    ASSERT_EQ(service->RunTransfer(&ring, result, &log, 0), 0);
    VekNoxJournalList second;
    ASSERT_EQ(service->RunTransfer(&ring, result, &second, 0), 0);
    const VekWire& line = *result->GetSingleWire();
    ASSERT_FALSE(line.IsClosed());
    EXPECT_NEAR(line.GetStartPoint().DistanceTo(line.GetEndPoint()), 20 * kPi, 1e-4);
    const std::vector<VekEdge*> edges = line.GetEdges();
    ASSERT_EQ(edges.size(), 4u);  // one piece of each arc on each half
    const std::vector<const VekNoxJournalItem*> at_start = ReportsOf(second, *line.GetStartVertex());
    const std::vector<const VekNoxJournalItem*> at_end = ReportsOf(second, *line.GetEndVertex());
    if (c.origin == Origin::kNone) {
      EXPECT_TRUE(at_start.empty());
      EXPECT_TRUE(at_end.empty());
      continue;
    }
    ASSERT_EQ(at_start.size(), 1u);
    ASSERT_EQ(at_end.size(), 1u);
    EXPECT_EQ(at_start[0]->GetType(), VekJournalItemType::kCreation);
    EXPECT_EQ(at_end[0]->GetType(), VekJournalItemType::kCreation);
    if (c.origin == Origin::kResultEdge) {
      EXPECT_EQ(at_start[0]->GetFirstObjects(), Objects{edges.front()});
      EXPECT_EQ(at_end[0]->GetFirstObjects(), Objects{edges.back()});
    } else {
      EXPECT_EQ(at_start[0]->GetFirstObjects(), Objects{crossing});
      EXPECT_EQ(at_end[0]->GetFirstObjects(), Objects{crossing});
    }
  }
}

// A wire of several domains is cleaned only from the level that brought it, and within a service window before. The
// cleaning closes gaps alone (continuity G0), up to the wire's own widest gap: corners stay as they are.
TEST_F(TransferLevels, CleansWiresOfSeveralDomainsFromTheirLevel) {
  // Two wires on the upper half, each of two straight pieces with a corner and a gap in v of `gap` between them,
  // under the service's assembly tolerance of 5 resolutions.
  const auto gapped = [&](double v, double rise, double gap) {
    return std::vector<VekCurveSpan>{
        VekSpanOf(*factory.CreatePLine(*cylinder, {2, v}, {10, v + rise})),
        VekSpanOf(*factory.CreatePLine(*cylinder, {10, v + rise + gap}, {18, v + rise + gap - rise / 2}))};
  };
  const double gaps[] = {0.003, 0.002};
  VekBody& first = *VekCreateWire(factory, VekTopData(), gapped(2, 4, gaps[0]));
  VekBody& second = *VekCreateWire(factory, VekTopData(), gapped(12, 2, gaps[1]));
  VekBody& both = *VekBody::Create(factory, std::vector<VekDomain*>{first.GetDomain(1), second.GetDomain(1)});
  // The pieces are laid flat as they are drawn in (u, v): the gap keeps its length, and the corner its angle.
  const double corners[] = {std::atan2(4, 8) + std::atan2(2, 8), std::atan2(2, 8) + std::atan2(1, 8)};
  const auto gap_at_junction = [](const VekWire& wire) {
    const std::vector<VekEdge*> edges = wire.GetEdges();
    return edges[0]->GetEndPoint().DistanceTo(edges[1]->GetStartPoint());
  };
  const auto turn_at_junction = [](const VekWire& wire) {
    const std::vector<VekEdge*> edges = wire.GetEdges();
    const VekMathVector in = edges[0]->GetEndTangent(), out = edges[1]->GetStartTangent();
    return std::acos(std::clamp(in.Dot(out) / (in.Norm() * out.Norm()), -1.0, 1.0));
  };
  const auto check = [&](const VekWire& wire, std::size_t w, bool cleaned) {
    ASSERT_EQ(wire.GetEdges().size(), 2u);
    if (cleaned) {
      EXPECT_LT(gap_at_junction(wire), 1e-9);
    } else {
      EXPECT_NEAR(gap_at_junction(wire), gaps[w], 1e-9);
    }
    // Deformation has priority and is at most the gap: the corner stays, and the wire does not move further.
    EXPECT_NEAR(turn_at_junction(wire), corners[w], cleaned ? 1e-3 : 1e-9);
    EXPECT_NEAR(wire.GetEdges()[0]->GetLength(), std::hypot(8, w == 0 ? 4 : 2), gaps[w]);
  };
  const struct {
    short level;
    bool cleaned;
  } cases[] = {
      {VekNoxVersionLevel_NoxR27SP5HF1 - 1, false},
      {VekNoxVersionLevel_NoxR27SP5HF1, true},
      {VekNoxVersionLevel_NoxR27SP6HF10, true},
      {VekNoxVersionLevel_NoxR27SP6HF10 + 1, false},
      {VekNoxVersionLevel_UnfoldTransfer_MultiDomainCleanCurve - 1, false},
      {VekNoxVersionLevel_UnfoldTransfer_MultiDomainCleanCurve, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(c.level);
    VekBody* result = nullptr;
    ASSERT_EQ(service->RunTransfer(&both, result, nullptr, 0), 0);
    const std::vector<VekWire*> wires = result->GetWires();
    ASSERT_EQ(wires.size(), 2u);
    for (std::size_t w = 0; w < 2; ++w) check(*wires[w], w, c.cleaned);
    // One wire alone is cleaned at every level of the service.
    VekBody* alone = nullptr;
    ASSERT_EQ(service->RunTransfer(&first, alone, nullptr, 0), 0);
    check(*alone->GetSingleWire(), 0, true);
  }
}

// Pieces that the carrying laid apart were merged across the gap before the level of the incorrect merge; that was a
// wrong result reported as a success, and a wire torn apart is refused at every level.
TEST_F(TransferLevels, RefusesAWireTornApartAtEveryLevel) {
  VekBody& across = Segment({-5, 2}, {5, 18});
  for (const short level : {short(VekNoxVersionLevel_UnfoldTransfer_NonConnexFix - 1),
                            short(VekNoxVersionLevel_UnfoldTransfer_IncorrectMerge - 1), kVekNewestLevel}) {
    SCOPED_TRACE(level);
    const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(level);
    VekBody* result = nullptr;
    EXPECT_TRUE(FailsCleanly([&] { service->RunTransfer(&across, result, nullptr, 0); }, "TopOpIntInvalidInput"));
    EXPECT_EQ(result, nullptr);
  }
}

// An isolated vertex goes where its face's development takes it, at every level; its journal changed twice.
TEST_F(TransferLevels, JournalsACarriedVertexByLevel) {
  VekFace* upper_image = ImageOf(upper);
  VekFace* lower_image = ImageOf(lower);
  ASSERT_TRUE(upper_image && lower_image);
  // A spot on each half, (2, 2) and (50, 18) in arc length and height: hypot(48, 16) apart on the pattern.
  VekVertex& a = *VekVertex::Create(factory, cylinder->EvalPoint({2, 2}));
  VekVertex& b = *VekVertex::Create(factory, cylinder->EvalPoint({50, 18}));
  VekBody& spots =
      *VekBody::Create(factory, std::vector<VekDomain*>{VekVertexDomain::Create(a), VekVertexDomain::Create(b)});
  enum class Form { kReplacedThenFace, kWithFace, kReplaced };
  const struct {
    short level;
    Form form;
  } cases[] = {
      {VekNoxVersionLevel_LayDown_JournalModification - 1, Form::kReplacedThenFace},
      {VekNoxVersionLevel_LayDown_JournalModification, Form::kWithFace},
      {VekNoxVersionLevel_ShellUnfold_VertexTransferFix - 1, Form::kWithFace},
      {VekNoxVersionLevel_Unfold_VertexTransferFix, Form::kWithFace},
      {VekNoxVersionLevel_VertexTransfer_JournalModification - 1, Form::kWithFace},
      {VekNoxVersionLevel_VertexTransfer_JournalModification, Form::kReplaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const std::unique_ptr<VekTopShellUnfoldTransfer> service = ServiceAt(c.level);
    VekNoxJournalList log;
    VekBody* result = nullptr;
    ASSERT_EQ(service->RunTransfer(&spots, result, &log, 0), 0);
    ASSERT_EQ(result->GetNbDomains(), 2);
    const VekVertex* made[] = {result->GetDomain(1)->As<VekVertexDomain>()->GetVertex(),
                               result->GetDomain(2)->As<VekVertexDomain>()->GetVertex()};
    EXPECT_NEAR(made[0]->GetPosition().DistanceTo(made[1]->GetPosition()), std::hypot(48.0, 16.0), 1e-6);
    EXPECT_LE(MaxDistance(*result, *flat, 1), 1e-6);
    const VekVertex* given[] = {&a, &b};
    VekFace* faces[] = {upper, lower};
    for (int i = 0; i < 2; ++i) {
      const std::vector<const VekNoxJournalItem*> reports = ReportsOf(log, *made[i]);
      if (c.form == Form::kReplaced) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]->GetType(), VekJournalItemType::kModification);
        EXPECT_EQ(reports[0]->GetFirstObjects(), Objects{const_cast<VekVertex*>(given[i])});
      } else if (c.form == Form::kWithFace) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]->GetType(), VekJournalItemType::kCreation);
        EXPECT_EQ(reports[0]->GetFirstObjects(), (Objects{const_cast<VekVertex*>(given[i]), faces[i]}));
      } else {
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0]->GetType(), VekJournalItemType::kModification);
        EXPECT_EQ(reports[0]->GetFirstObjects(), Objects{const_cast<VekVertex*>(given[i])});
        EXPECT_EQ(reports[1]->GetType(), VekJournalItemType::kCreation);
        EXPECT_EQ(reports[1]->GetFirstObjects(), Objects{faces[i]});
      }
    }
    // And back onto the tube, where they came from.
    VekBody* back = nullptr;
    ASSERT_EQ(service->RunTransfer(result, back, nullptr, 1), 0);
    ASSERT_EQ(back->GetNbDomains(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(
          back->GetDomain(i + 1)->As<VekVertexDomain>()->GetVertex()->GetPosition().DistanceTo(given[i]->GetPosition()),
          0, 1e-6);
    }
  }
}

}  // namespace
