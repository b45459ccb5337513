#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/occt/model_file.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include "support/fixtures.h"
#include "support/measures.h"
#include "support/validity.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using DisconnectShell = KernelTest;

// On the top of a box: a cut from border to border, and a stretch that stays inside the top and bounds nothing.
TEST_F(DisconnectShell, KeepsTheInternalEdgesOnlyWhenAskedFor) {
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  const VekBody& cut = Line({3, 0, 10}, {3, 10, 10});
  const VekBody& inside = Line({6, 2, 10}, {6, 8, 10});
  const VekBody& wires = Group({cut, inside});
  for (const bool reports : {false, true}) {
    SCOPED_TRACE(reports);
    const auto split = VekCreateTopDisconnectShell(factory, top_data, box, wires);
    split->ReportInternalEdges(reports);
    const VekBody& result = Run(split);
    EXPECT_EQ(result.GetFaces().size(), 7u);
    EXPECT_NEAR(Volume(result), 1000, 1e-9);
    EXPECT_EQ(result.GetEdges().size(), 12u + 3 + (reports ? 1 : 0));
    std::vector<const VekWire*> wire_domains;
    for (const VekDomain* domain : result.GetDomains())
      if (const auto* wire = domain->As<VekWire>()) wire_domains.push_back(wire);
    ASSERT_EQ(wire_domains.size(), reports ? 1u : 0u);
    if (!reports) continue;
    ASSERT_EQ(wire_domains.front()->GetEdges().size(), 1u);
    VekEdge& edge = *wire_domains.front()->GetEdges().front();
    EXPECT_LT(ShapeDistance(*VekBody::Create(edge), inside), 1e-9);
    const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(edge);
    ASSERT_EQ(origins.size(), 1u);
    EXPECT_TRUE(inside.Contains(*origins.front()));
  }
}

// What a split made of one input cell: how many images, whether it stayed itself, and their area or length.
struct Images {
  size_t count = 0;
  bool itself = false;
  double measure = 0;
};

Images ImagesOf(const VekNoxJournalList& journal, const VekCell& cell) {
  Images images;
  for (const VekCell* image : journal.FindLasts<VekCell>(cell, VekJournalSearch::kAllAndSelf)) {
    ++images.count;
    images.itself = images.itself || image == &cell;
    images.measure += image->As<VekFace>() ? Area(*image) : Length(*image);
  }
  return images;
}

// Reflect lines lie on the faces they were found on, so the split cuts each face in its own parameters: it must give
// what the intersection of every line with every face gives.
TEST_F(DisconnectShell, SplitAlongLinesOnTheFacesIsTheGeneralSplit) {
  const std::string models = KORVEX_MODELS_DIR;
  const std::vector<std::pair<std::string, VekBody*>> bodies = {
      {"sphere", &Sphere(kOrigin, 10)},
      {"small sphere", &Sphere({4, 0, 30}, 4)},
      {"torus", &Torus(kOrigin, {0, 0.3, 1}, 30, 10)},
      {"box", &Box(kOrigin, {10, 20, 30})},
      {"nut", VekLoadBody(factory, models + "/occ/Pump_Nut.brep")},
      {"screw", VekLoadBody(factory, models + "/step/screw.step")},
  };
  const std::vector<VekMathVector> views = {{1, 2, 3}, {0, 0, 1}, {-2, 1, 0.5}, {0.3, 0.2, -1}};
  for (const auto& [name, body] : bodies) {
    for (const VekMathVector& view : views)
      for (const bool oriented : {true, false}) {
        SCOPED_TRACE(name + " along " + std::to_string(view.x) + " " + std::to_string(view.y) + " " +
                     std::to_string(view.z) + (oriented ? " oriented" : ""));
        VekTopReflectLineCx engine(factory, *body, VekReflectView::Along(view));
        engine.ShareEndVertices();
        if (oriented) {
          engine.SkipCurvesOnEdges();
          engine.OrientByFacing();
        }
        VekBody* lines = nullptr;
        if (VekCatch([&] { lines = engine.Run(); })) continue;  // no reflect line in this view
        VekNoxJournalList general_journal, fast_journal;
        const auto general = VekCreateTopDisconnectShell(
            factory, VekTopData(top_data.GetSoftwareConfiguration(), &general_journal), *body, *lines);
        general->IntersectAllFaces();
        const auto fast = VekCreateTopDisconnectShell(
            factory, VekTopData(top_data.GetSoftwareConfiguration(), &fast_journal), *body, *lines);
        const VekBody& expected = Run(general);
        const VekBody& result = Run(fast);
        EXPECT_THAT(result, IsValidBody());
        EXPECT_THAT(expected, IsValidBody());
        EXPECT_EQ(result.GetFaces().size(), expected.GetFaces().size());
        EXPECT_NEAR(Area(result), Area(expected), 1e-9 * Area(expected));
        EXPECT_EQ(result.GetEdges().size(), expected.GetEdges().size());
        EXPECT_EQ(result.GetVertices().size(), expected.GetVertices().size());
        std::vector<const VekCell*> inputs;
        for (const VekBody* input : {body, lines}) {
          for (const VekFace* face : input->GetFaces()) inputs.push_back(face);
          for (const VekEdge* edge : input->GetEdges()) inputs.push_back(edge);
        }
        for (const VekCell* cell : inputs) {
          const Images want = ImagesOf(general_journal, *cell), got = ImagesOf(fast_journal, *cell);
          EXPECT_EQ(got.count, want.count);
          EXPECT_EQ(got.itself, want.itself);
          EXPECT_NEAR(got.measure, want.measure, 1e-9 * std::max(1.0, want.measure));
        }
      }
  }
}

}  // namespace
