#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"

namespace {

/// Wires over shells of thirty faces: the cubic Bezier (0,0), (10,10), (20,-10), (30,0) extruded 15 along z, laid
/// flat whole, and the prism of height 20 on the regular 30-gon of radius 10, torn along its ruling at (10, 0).
class TransferManyFaces : public KernelTest {
 protected:
  static constexpr int kSides = 30;

  TransferManyFaces() {
    sheet = &Extrude(Cut(Bezier(kBezier), kSides), {0, 0, 15});
    sheet_unfold.reset(
        VekCreateTopShellUnfold(&factory, &top_data, sheet, static_cast<VekListPtrVekFace*>(nullptr), nullptr));
    pattern = &sheet_unfold->RunForResult();
    for (int k = 0; k < kSides; ++k) {
      const double angle = 2 * kPi * k / kSides;
      ring.emplace_back(10 * std::cos(angle), 10 * std::sin(angle), 0);
    }
    prism = &Extrude(Polygon(ring), {0, 0, 20});
    VekListPtrVekEdge tear;
    for (VekEdge* edge : prism->GetEdges()) {
      if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) tear.Append(edge);
    }
    prism_unfold.reset(
        VekCreateTopShellUnfold(&factory, &top_data, prism, static_cast<VekListPtrVekFace*>(nullptr), &tear));
    prism_flat = &prism_unfold->RunForResult();
  }

  std::unique_ptr<VekTopShellUnfoldTransfer> Service(VekBody& folded, VekBody& flat, short level = kVekNewestLevel) {
    VekTopData data = top_data;
    data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    return std::unique_ptr<VekTopShellUnfoldTransfer>(
        VekCreateTopShellUnfoldTransfer(&factory, &data, &folded, &flat, {}, {}));
  }

  /// Corner k of the prism (taken round), at a height.
  VekMathPoint Corner(int k, double z) const {
    const VekMathPoint& at = ring[static_cast<std::size_t>(((k % kSides) + kSides) % kSides)];
    return {at.x, at.y, z};
  }

  const Points kBezier = {{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}};
  VekBody* sheet = nullptr;
  std::unique_ptr<VekTopShellUnfold> sheet_unfold;
  VekBody* pattern = nullptr;
  Points ring;
  VekBody* prism = nullptr;
  std::unique_ptr<VekTopShellUnfold> prism_unfold;
  VekBody* prism_flat = nullptr;
};

// Two faces carry a point of the border between them to images a few resolutions apart, so an assembly tolerance
// below that must not tear a sound wire: pieces are joined within ten resolutions at least.
TEST_F(TransferManyFaces, JoinsThePiecesOfAWireWithinTenResolutionsAtAnyAssemblyTolerance) {
  // 37 edges over 30 faces: the two sets of cuts meet nowhere inside, so 37 + 29 pieces.
  VekBody& section = Cut(Moved(Bezier(kBezier), VekMathVector(0, 0, 7.5)), 37);
  VekBody* flat_section = nullptr;
  ASSERT_EQ(Service(*sheet, *pattern)->RunTransfer(&section, flat_section, nullptr, 0), 0);
  for (const double assembly : {0.0, 1e-9, 1e-7}) {
    for (const bool reverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << assembly << (reverse ? " back" : " forth"));
      const std::unique_ptr<VekTopShellUnfoldTransfer> service = Service(*sheet, *pattern);
      service->SetAssemblyTolerance(assembly);
      service->SetClean(0);
      VekBody& input = reverse ? *flat_section : section;
      VekBody* carried = nullptr;
      ASSERT_EQ(service->RunTransfer(&input, carried, nullptr, reverse), 0);
      ASSERT_EQ(carried->GetWires().size(), 1u);
      EXPECT_EQ(carried->GetEdges().size(), 66u);
      EXPECT_EQ(carried->GetVertices().size(), 67u);
      EXPECT_NEAR(Length(*carried), Length(section), 1e-6);
      EXPECT_LE(MaxDistance(*carried, reverse ? *sheet : *pattern, 16), 1e-6);
    }
  }
  // It still refuses a wire that the tear cuts apart.
  const std::unique_ptr<VekTopShellUnfoldTransfer> service = Service(*prism, *prism_flat);
  service->SetAssemblyTolerance(0);
  VekBody& across = Polyline({Corner(-1, 5), Corner(0, 5), Corner(1, 6)});
  VekBody* carried = nullptr;
  EXPECT_THAT([&] { service->RunTransfer(&across, carried, nullptr, 0); }, ThrowsKey("TopOpIntInvalidInput"));
  EXPECT_EQ(carried, nullptr);
}

// Wires through the corners of the pattern's faces and along its borders go onto the sheet and come back as they
// were: carrying is an isometry, so lengths are kept exactly.
TEST_F(TransferManyFaces, CarriesWiresThroughCornersAndAlongBordersOfThirtyFacesBothWays) {
  Points low, high;
  for (const VekVertex* vertex : pattern->GetVertices())
    (vertex->GetPosition().z < 7.5 ? low : high).push_back(vertex->GetPosition());
  ASSERT_EQ(low.size(), kSides + 1u);
  ASSERT_EQ(high.size(), kSides + 1u);
  const auto along = [](const VekMathPoint& a, const VekMathPoint& b) { return a.x < b.x; };
  std::ranges::sort(low, along);
  std::ranges::sort(high, along);
  Points zigzag;  // corner to corner over three faces at a time
  for (std::size_t k = 0; k < low.size(); k += 3) zigzag.push_back(k / 3 % 2 ? high[k] : low[k]);
  Points outline(low);
  outline.insert(outline.end(), high.rbegin(), high.rend());
  struct Case {
    std::string name;
    VekBody* wire;
    std::size_t edges;  // on the sheet
  };
  const std::vector<Case> cases = {
      {"zigzag", &Polyline(zigzag), 30},     {"zigzag reversed", &Polyline(Points(zigzag.rbegin(), zigzag.rend())), 30},
      {"bottom border", &Polyline(low), 30}, {"ruling", &Polyline({low[7], high[7]}), 1},
      {"outline", &Polygon(outline), 62},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const VekWire& given = *test.wire->GetSingleWire();
    for (const bool clean : {false, true}) {
      const std::unique_ptr<VekTopShellUnfoldTransfer> service = Service(*sheet, *pattern);
      service->SetClean(clean ? 1 : 0);
      VekBody* folded = nullptr;
      ASSERT_EQ(service->RunTransfer(test.wire, folded, nullptr, 1), 0);
      ASSERT_NE(folded->GetSingleWire(), nullptr);
      EXPECT_EQ(folded->GetSingleWire()->IsClosed(), given.IsClosed());
      EXPECT_EQ(folded->GetEdges().size(), test.edges);
      EXPECT_EQ(folded->GetVertices().size(), test.edges + (given.IsClosed() ? 0 : 1));
      EXPECT_NEAR(Length(*folded), Length(*test.wire), 1e-9);
      EXPECT_LE(MaxDistance(*folded, *sheet, 16), 1e-6);
      const OcctVerdict verdict = CheckWithOcct(*folded);
      EXPECT_TRUE(verdict.valid);
      EXPECT_FALSE(verdict.self_crossing);
      VekBody* again = nullptr;
      ASSERT_EQ(service->RunTransfer(folded, again, nullptr, 0), 0);
      EXPECT_NEAR(Length(*again), Length(*test.wire), 1e-9);
      EXPECT_LE(MaxDistance(*again, *test.wire, 16), 1e-9);
      EXPECT_LE(MaxDistance(*test.wire, *again, 16), 1e-9);
    }
  }
}

// A closed wire round the prism opens where it meets the tear, at every level of the journal; one that crosses the
// tear twice falls in two and is refused.
TEST_F(TransferManyFaces, OpensRingsOfThirtyFacesAtTheTearAtEveryLevel) {
  Points corners, wave, later;  // the last starts at corner 5 and meets the tear half-way
  for (int k = 0; k < kSides; ++k) {
    corners.push_back(Corner(k, 10));
    wave.push_back(Corner(k, k % 2 ? 8 : 12));
    later.push_back(Corner(k + 5, k % 3 ? 6 : 9));
  }
  const double perimeter = kSides * 20 * std::sin(kPi / kSides);
  for (const short level : {short(kVekNewestLevel), short(VekNoxVersionLevel_UnfoldTransfer_IncorrectMerge - 1),
                            short(VekNoxVersionLevel_UnfoldTransfer_NonConnexFix - 1),
                            short(VekNoxVersionLevel_LayDown_JournalModification - 1)}) {
    for (VekBody* ring_wire : {&Polygon(corners), &Reversed(Polygon(wave)), &Polygon(later)}) {
      SCOPED_TRACE(testing::Message() << level << " " << Length(*ring_wire));
      VekNoxJournalList log;
      VekBody* carried = nullptr;
      ASSERT_EQ(Service(*prism, *prism_flat, level)->RunTransfer(ring_wire, carried, &log, 0), 0);
      const VekWire* opened = carried->GetSingleWire();
      ASSERT_NE(opened, nullptr);
      EXPECT_FALSE(opened->IsClosed());
      EXPECT_EQ(carried->GetEdges().size(), kSides + 0u);
      EXPECT_EQ(carried->GetVertices().size(), kSides + 1u);
      EXPECT_NEAR(Length(*carried), Length(*ring_wire), 1e-9);
      EXPECT_NEAR(opened->GetStartVertex()->GetPosition().DistanceTo(opened->GetEndVertex()->GetPosition()), perimeter,
                  1e-9);
      EXPECT_LE(MaxDistance(*carried, *prism_flat, 16), 1e-9);
      // Each carried edge comes from one input edge, and each input edge gives one.
      std::set<const VekEdge*> sources;
      for (const VekEdge* edge : carried->GetEdges()) {
        const std::vector<VekEdge*> from = log.FindFirsts<VekEdge>(*edge);
        ASSERT_EQ(from.size(), 1u);
        EXPECT_TRUE(ring_wire->Contains(*from.front()));
        EXPECT_NEAR(from.front()->GetLength(), edge->GetLength(), 1e-9);
        sources.insert(from.front());
      }
      EXPECT_EQ(sources.size(), kSides + 0u);
      // The new ends come from the input edges at the two ends of the result; before the non-connex fix a closed
      // input, which has no extremities, gave them no origin.
      const std::vector<VekEdge*> edges = opened->GetEdges();
      for (const auto& [end, edge] :
           {std::pair{opened->GetStartVertex(), edges.front()}, std::pair{opened->GetEndVertex(), edges.back()}}) {
        std::vector<const VekGeometry*> origins;
        for (const VekNoxJournalItem* item : log.GetItems()) {
          const std::vector<VekGeometry*> made = item->GetLastObjects();
          if (std::ranges::find(made, end) == made.end()) continue;
          EXPECT_EQ(item->GetType(), VekJournalItemType::kCreation);
          const std::vector<VekGeometry*> from = item->GetFirstObjects();
          origins.insert(origins.end(), from.begin(), from.end());
        }
        if (level >= VekNoxVersionLevel_UnfoldTransferWireExtremitiesJournal) {
          EXPECT_EQ(origins, std::vector<const VekGeometry*>(1, log.FindFirsts<VekEdge>(*edge).front()));
        } else {
          EXPECT_TRUE(origins.empty());
        }
      }
    }
    VekBody& twice = Polygon({Corner(-1, 5), Corner(0, 5), Corner(1, 5), Corner(1, 15), Corner(0, 15), Corner(-1, 15)});
    VekBody* carried = nullptr;
    EXPECT_THAT([&] { Service(*prism, *prism_flat, level)->RunTransfer(&twice, carried, nullptr, 0); },
                ThrowsKey("TopOpIntInvalidInput"));
    EXPECT_EQ(carried, nullptr);
  }
}

}  // namespace
