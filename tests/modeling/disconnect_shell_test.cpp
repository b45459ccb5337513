#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/occt/model_file.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.h"
#include "support/measures.h"
#include "support/validity.h"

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

constexpr char kInFaces[] = "each face cut in its own parameters";

// The faces given for the wire edges only choose the way: a face that is missing, or that does not hold its edge, sends
// the split back to intersecting everything, with the same result.
TEST_F(DisconnectShell, FacesOfTheWireEdgesChooseOnlyTheWay) {
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  const VekBody& cut = Line({3, 0, 10}, {3, 10, 10});
  const VekFace* top = nullptr;
  const VekFace* bottom = nullptr;
  for (const VekFace* face : box.GetFaces()) {
    const double z = Center(*VekBody::Create(*const_cast<VekFace*>(face))).z;
    if (z > 9.5) top = face;
    if (z < 0.5) bottom = face;
  }
  ASSERT_TRUE(top && bottom);
  const std::vector<std::pair<std::vector<const VekFace*>, bool>> cases = {
      {{top}, true}, {{}, false}, {{nullptr}, false}, {{bottom}, false}, {{top, top}, false}};
  for (const auto& [faces, in_faces] : cases) {
    SCOPED_TRACE(testing::Message() << faces.size() << " faces, in faces " << in_faces);
    const auto split = VekCreateTopDisconnectShell(factory, top_data, box, cut);
    split->SetFacesOfWireEdges(faces);
    const VekTraceCapture trace;
    const VekBody& result = Run(split);
    EXPECT_EQ(trace.GetText().find(kInFaces) != std::string::npos, in_faces);
    EXPECT_THAT(result, IsValidBody());
    EXPECT_EQ(result.GetFaces().size(), 7u);
    EXPECT_NEAR(Volume(result), 1000, 1e-9);
  }
}

// Reflect lines lie on the faces they were found on, so that the split can cut each face in its own parameters: it must
// give what the intersection of every line with every face gives, with p-curves that follow the lines, and lines where
// the reflect lines are rulings.
TEST_F(DisconnectShell, SplitInTheFacesOfTheLinesIsTheGeneralSplit) {
  const std::string models = KORVEX_MODELS_DIR;
  const std::vector<std::pair<std::string, VekBody*>> bodies = {
      {"sphere", &Sphere(kOrigin, 10)},
      {"small sphere", &Sphere({4, 0, 30}, 4)},
      {"torus", &Torus(kOrigin, {0, 0.3, 1}, 30, 10)},
      {"cylinder", &Cylinder({1, 2, 3}, {0, 4, 10}, 3)},
      {"cone", &Cone({0, 0, 0}, {2, 0, 8}, 4, 1)},
      {"nut", VekLoadBody(factory, models + "/occ/Pump_Nut.brep")},
      {"screw", VekLoadBody(factory, models + "/step/screw.step")},
  };
  // Along x the sphere's outline runs through its poles, where no p-curve follows it: the general split serves.
  const std::vector<VekMathVector> views = {{1, 2, 3}, {0, 0, 1}, {1, 0, 0}, {-2, 1, 0.5}, {0.3, 0.2, -1}};
  int served = 0, runs = 0;
  for (const auto& [name, body] : bodies) {
    for (const VekMathVector& view : views)
      for (const bool oriented : {true, false}) {
        SCOPED_TRACE(testing::Message() << name << " along " << view.x << " " << view.y << " " << view.z
                                        << (oriented ? " oriented" : ""));
        VekTopReflectLineCx engine(factory, *body, VekReflectView::Along(view));
        engine.ShareEndVertices();
        if (oriented) {
          engine.SkipCurvesOnEdges();
          engine.OrientByFacing();
        }
        VekBody* lines = nullptr;
        if (VekCatch([&] { lines = engine.Run(); })) continue;  // no reflect line in this view
        ++runs;
        VekNoxJournalList general_journal, in_faces_journal;
        const auto general = VekCreateTopDisconnectShell(
            factory, VekTopData(top_data.GetSoftwareConfiguration(), &general_journal), *body, *lines);
        const auto in_faces = VekCreateTopDisconnectShell(
            factory, VekTopData(top_data.GetSoftwareConfiguration(), &in_faces_journal), *body, *lines);
        in_faces->SetFacesOfWireEdges(engine.GetSourceFaces());
        const VekBody& expected = Run(general);
        const VekTraceCapture trace;
        const VekBody& result = Run(in_faces);
        const bool was_in_faces = trace.GetText().find(kInFaces) != std::string::npos;
        served += was_in_faces;
        EXPECT_THAT(result, IsValidBody());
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
          const Images want = ImagesOf(general_journal, *cell), got = ImagesOf(in_faces_journal, *cell);
          EXPECT_EQ(got.count, want.count);
          EXPECT_EQ(got.itself, want.itself);
          EXPECT_NEAR(got.measure, want.measure, 1e-9 * std::max(1.0, want.measure));
        }
        if (!was_in_faces) continue;
        // The cut edges' p-curves, sampled on their faces, lie on the edges; on rulings they are lines.
        for (const VekEdge* line : lines->GetEdges()) {
          for (const VekEdge* edge : in_faces_journal.FindLasts<VekEdge>(*line, VekJournalSearch::kAllAndSelf)) {
            for (const VekFace* face : edge->GetFaces(result)) {
              const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(*face);
              ASSERT_TRUE(span);
              const VekBody& curve = *VekBody::Create(*const_cast<VekEdge*>(edge));
              for (const double fraction : {0.1, 0.37, 0.5, 0.81}) {
                const VekMathPoint on = span->curve->EvalPoint(span->At(fraction));
                EXPECT_LT(Distance(on, curve), 1e-5);
              }
              const VekSurface& surface = *face->GetSurface();
              if (surface.As<VekCylinder>() || surface.As<VekCone>()) {
                EXPECT_TRUE(span->curve->GetInnerKnots(span->GetLimits()).empty());
              }
            }
          }
        }
      }
  }
  // Most reflect lines run from border to border of one face; where two cross, or one stays inside, it cannot serve.
  EXPECT_GT(2 * served, runs);
}

}  // namespace
