#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/occt/model_file.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/validity.h"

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

// Stretches that stay inside faces are taken out of every face, whichever way the face is turned in its shell: each
// face keeps the boundary it had, turning the right way round it (the cylinder's wall and the box's reversed faces
// were left with their loops turned inside out).
TEST_F(DisconnectShell, LeavesEveryFaceItsBoundaryWhereItDropsInnerStretches) {
  struct Case {
    const VekBody* body;
    const VekBody* cut;
    Bodies inside;
    double area, volume;
  };
  const Case cases[] = {
      {&Box(kOrigin, {10, 10, 10}),
       &Line({3, 0, 10}, {3, 10, 10}),
       {Line({6, 2, 10}, {6, 8, 10}), Line({6, 2, 0}, {6, 8, 0}), Line({0, 2, 3}, {0, 8, 3}),
        Line({10, 2, 3}, {10, 8, 3}), Line({2, 0, 3}, {8, 0, 3}), Line({2, 10, 3}, {8, 10, 3})},
       600,
       1000},
      {&Cylinder(kOrigin, {0, 0, 10}, 5),
       &Line({5, 0, 0}, {5, 0, 10}),
       {Line({-5, 0, 2}, {-5, 0, 8}), Line({0, -5, 2}, {0, -5, 8}), Line({1, 1, 10}, {2, 2, 10}),
        Line({1, 1, 0}, {2, 2, 0})},
       2 * kPi * 25 + 2 * kPi * 5 * 10,
       kPi * 25 * 10},
  };
  for (const Case& c : cases) {
    Bodies wires = c.inside;
    wires.push_back(*c.cut);
    const VekBody& result = Run(VekCreateTopDisconnectShell(factory, top_data, *c.body, Group(wires)));
    EXPECT_THAT(result, IsValidBody());
    EXPECT_NEAR(Area(result), c.area, 1e-6 * c.area);
    EXPECT_NEAR(Volume(result), c.volume, 1e-6 * c.volume);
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

// A cut whose ends lie off the border of its face by more than their tolerance, but within the resolution, reaches the
// border: the split in the face's parameters serves, and parts the face as the general split does.
TEST_F(DisconnectShell, CutsEndingWithinTheResolutionOfTheBorderPartTheirFace) {
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  const VekFace* top = nullptr;
  for (const VekFace* face : box.GetFaces())
    if (Center(*VekBody::Create(*const_cast<VekFace*>(face))).z > 9.5) top = face;
  ASSERT_TRUE(top);
  // How far each end stops short of the border (negative: beyond it), and where the cut runs.
  for (const double short_by : {5e-4, -5e-4, 9e-4}) {
    for (const double x : {3.0, 7.5}) {
      SCOPED_TRACE(testing::Message() << "short by " << short_by << ", at x " << x);
      const VekBody& cut = Line({x, short_by, 10}, {x + 1, 10 - short_by, 10});
      const auto general = VekCreateTopDisconnectShell(factory, top_data, box, cut);
      const VekBody& expected = Run(general);
      const auto in_faces = VekCreateTopDisconnectShell(factory, top_data, box, cut);
      in_faces->SetFacesOfWireEdges({top});
      const VekTraceCapture trace;
      const VekBody& result = Run(in_faces);
      EXPECT_NE(trace.GetText().find(kInFaces), std::string::npos);
      EXPECT_THAT(result, IsValidBody());
      EXPECT_EQ(result.GetFaces().size(), 7u);
      EXPECT_EQ(result.GetFaces().size(), expected.GetFaces().size());
      EXPECT_EQ(result.GetEdges().size(), expected.GetEdges().size());
      EXPECT_EQ(result.GetVertices().size(), expected.GetVertices().size());
      EXPECT_NEAR(Volume(result), 1000, 1e-6);
      EXPECT_NEAR(Area(result), Area(expected), 1e-9 * Area(expected));
    }
  }
}

// Reflect lines lie on the faces they were found on, so that the split can cut each face in its own parameters: it must
// give what the intersection of every line with every face gives, with p-curves that follow the lines, and lines where
// the reflect lines are rulings. Splits the body along its reflect lines both ways and compares; tells whether the
// faster way served, and `ran` whether the view has reflect lines at all.
bool ExpectSameSplitBothWays(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                             const VekMathVector& view, bool oriented, bool& ran) {
  VekTopReflectLineCx engine(factory, body, VekReflectView::Along(view));
  engine.ShareEndVertices();
  if (oriented) {
    engine.SkipCurvesOnEdges();
    engine.OrientByFacing();
  }
  VekBody* lines = nullptr;
  ran = !VekCatch([&] { lines = engine.Run(); });
  if (!ran) return false;
  VekNoxJournalList general_journal, in_faces_journal;
  const auto general = VekCreateTopDisconnectShell(
      factory, VekTopData(top_data.GetSoftwareConfiguration(), &general_journal), body, *lines);
  const auto in_faces = VekCreateTopDisconnectShell(
      factory, VekTopData(top_data.GetSoftwareConfiguration(), &in_faces_journal), body, *lines);
  in_faces->SetFacesOfWireEdges(engine.GetSourceFaces());
  const VekBody& expected = general->RunForResult();
  const VekTraceCapture trace;
  const VekBody& result = in_faces->RunForResult();
  const bool was_in_faces = trace.GetText().find(kInFaces) != std::string::npos;
  EXPECT_THAT(result, IsValidBody());
  EXPECT_EQ(result.GetFaces().size(), expected.GetFaces().size());
  EXPECT_NEAR(Area(result), Area(expected), 1e-9 * Area(expected));
  EXPECT_EQ(result.GetEdges().size(), expected.GetEdges().size());
  EXPECT_EQ(result.GetVertices().size(), expected.GetVertices().size());
  std::vector<const VekCell*> inputs;
  for (const VekBody* input : {&body, static_cast<const VekBody*>(lines)}) {
    for (const VekFace* face : input->GetFaces()) inputs.push_back(face);
    for (const VekEdge* edge : input->GetEdges()) inputs.push_back(edge);
  }
  for (const VekCell* cell : inputs) {
    const Images want = ImagesOf(general_journal, *cell), got = ImagesOf(in_faces_journal, *cell);
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.itself, want.itself);
    EXPECT_NEAR(got.measure, want.measure, 1e-9 * std::max(1.0, want.measure));
  }
  if (!was_in_faces) return false;
  // The cut edges' p-curves, sampled on their faces, lie on the edges; on rulings they are lines.
  for (const VekEdge* line : lines->GetEdges()) {
    for (const VekEdge* edge : in_faces_journal.FindLasts<VekEdge>(*line, VekJournalSearch::kAllAndSelf)) {
      for (const VekFace* face : edge->GetFaces(result)) {
        const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(*face);
        EXPECT_TRUE(span);
        if (!span) continue;
        const VekBody& curve = *VekBody::Create(*const_cast<VekEdge*>(edge));
        for (int k = 0; k <= 40; ++k) EXPECT_LT(Distance(span->curve->EvalPoint(span->At(k / 40.0)), curve), 1e-5);
        const VekSurface& surface = *face->GetSurface();
        if (surface.As<VekCylinder>() || surface.As<VekCone>()) {
          EXPECT_TRUE(span->curve->GetInnerKnots(span->GetLimits()).empty());
        }
      }
    }
  }
  return true;
}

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
        bool ran = false;
        served += ExpectSameSplitBothWays(factory, top_data, *body, view, oriented, ran);
        runs += ran;
      }
  }
  // Most reflect lines run from border to border of one face; where two cross, or one stays inside, it cannot serve.
  EXPECT_GT(2 * served, runs);
}

// Lines along the borders of faces, through poles and across holes, and a line to which the splitter gives a p-curve of
// its own, 0.0015 off the circle: the same split either way, and p-curves on their edges.
TEST_F(DisconnectShell, SplitInTheFacesOfLinesOnBordersIsTheGeneralSplit) {
  const VekBody& plate = Extrude(Face(Rectangle({-10, -10, 0}, 20, 20), {Circle({2, 1, 0}, kZ, 4)}), {0, 0, 5});
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& cylinder = Cylinder(kOrigin, {0, 0, 10}, 3);
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathVector view;
  };
  const std::vector<Case> cases = {
      {"sphere along y", &sphere, {0, 1, 0}},
      {"sphere along z", &sphere, {0, 0, 1}},
      {"sphere nearly along y", &sphere, {0, 1, 1e-5}},
      {"sphere askew", &sphere, {0.49594825273191012, -0.46806769770014456, 0.10156527934668835}},
      {"cylinder along x", &cylinder, {1, 0, 0}},
      {"cylinder along y", &cylinder, {0, 1, 0}},
      {"cylinder askew", &cylinder, {1, 1, 0}},
      {"cone along x", &Cone(kOrigin, {0, 0, 8}, 4, 1), {1, 0, 0}},
      {"pointed cone along y", &Cone(kOrigin, {0, 0, 8}, 4, 0), {0, 1, 0}},
      {"torus along its axis", &torus, {0, 0, 1}},
      {"torus across", &torus, {1, 0, 0}},
      {"torus sideways", &torus, {0, 1, 0}},
      {"plate with a hole", &plate, {1, 2, 3}},
      {"plate with a hole along y", &plate, {0, 1, 0}},
      {"plate with a hole along x", &plate, {1, 0, 0}},
  };
  for (const Case& c : cases)
    for (const bool oriented : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (oriented ? " oriented" : ""));
      bool ran = false;
      ExpectSameSplitBothWays(factory, top_data, *c.body, c.view, oriented, ran);
    }
}

// The largest distance from the images of the lines in the split to the faces that they bound, sampled along their
// p-curves on those faces at 200 points each; -1 where an image has no p-curve on one of its faces.
double LargestGapOfTheCuts(const VekBody& result, const VekBody& lines, const VekNoxJournalList& journal) {
  double largest = 0;
  for (const VekEdge* line : lines.GetEdges()) {
    for (const VekEdge* edge : journal.FindLasts<VekEdge>(*line, VekJournalSearch::kAllAndSelf)) {
      const VekBody& curve = *VekBody::Create(*const_cast<VekEdge*>(edge));
      for (const VekFace* face : edge->GetFaces(result)) {
        const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(*face);
        if (!span) return -1;
        for (int k = 0; k <= 200; ++k)
          largest = std::max(largest, Distance(span->curve->EvalPoint(span->At(k / 200.0)), curve));
      }
    }
  }
  return largest;
}

// Free-form faces whose reflect lines no p-curve of a few spans follows: a solid of revolution of a spline profile and
// a slab under a spline patch. Given the faces the lines lie on, the split succeeds either way it goes, and every cut
// lies on the faces it bounds within the resolution.
TEST_F(DisconnectShell, CutsAlongReflectLinesOnFreeFormFacesFollowTheirFaces) {
  const VekBody& vase = Revolve(
      Face(Chain({Spline({{0, 0, 0}, {3, 0, 1}, {2, 0, 4}, {4, 0, 7}, {0, 0, 9}}), Line({0, 0, 9}, {0, 0, 0})})),
      kOrigin, kZ, 2 * kPi);
  const VekBody& slab =
      Extrude(HeightField(20, [](double x, double y) { return 2 * std::sin(x / 4) * std::cos(y / 5); }), 6 * kZ);
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathVector view;
  };
  const std::vector<Case> cases = {
      {"vase along x", &vase, {1, 0, 0}},         {"vase along x and z", &vase, {1, 0, 1}},
      {"vase askew", &vase, {0.3, -1, 0.4}},      {"vase nearly along its axis", &vase, {0.2, 0.1, 1}},
      {"slab along x and z", &slab, {1, 0, 0.3}}, {"slab along y and z", &slab, {0, 1, 0.2}},
      {"slab askew", &slab, {1, 0.7, 0.2}},
  };
  const double resolution = factory.GetResolution();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekTopReflectLineCx engine(factory, *c.body, VekReflectView::Along(c.view));
    engine.ShareEndVertices();
    engine.SkipCurvesOnEdges();
    engine.OrientByFacing();
    const VekBody& lines = *engine.Run();
    VekNoxJournalList in_faces_journal;
    const auto in_faces = VekCreateTopDisconnectShell(
        factory, VekTopData(top_data.GetSoftwareConfiguration(), &in_faces_journal), *c.body, lines);
    in_faces->SetFacesOfWireEdges(engine.GetSourceFaces());
    const VekBody& result = in_faces->RunForResult();
    EXPECT_THAT(result, IsValidBody(0.01));
    EXPECT_NEAR(Area(result), Area(*c.body), 1e-9 * Area(*c.body));
    const double gap = LargestGapOfTheCuts(result, lines, in_faces_journal);
    EXPECT_GE(gap, 0);
    EXPECT_LE(gap, resolution);

    // Without the faces the split intersects everything; it fails rather than give cuts off their faces.
    VekNoxJournalList journal;
    const auto general =
        VekCreateTopDisconnectShell(factory, VekTopData(top_data.GetSoftwareConfiguration(), &journal), *c.body, lines);
    VekBody* split = nullptr;
    if (VekCatch([&] { split = &general->RunForResult(); })) continue;
    EXPECT_THAT(*split, IsValidBody(0.01));
    const double general_gap = LargestGapOfTheCuts(*split, lines, journal);
    EXPECT_GE(general_gap, 0);
    EXPECT_LE(general_gap, resolution);
  }
}

}  // namespace

// A hilly sheet far from the origin, of many spans, like a terrain survey: its reflect lines must lie on it as closely
// as the split fits p-curves to them (a thousandth of the resolution), whatever the sheet's size; a line that a size-
// relative tolerance let stray by a hundred thousandth of the sheet leaves the split no p-curve to fit.
TEST_F(DisconnectShell, ReflectLinesOnAHillySheetFarFromTheOriginLieOnItAsCloselyAsTheSplitFitsPCurves) {
  constexpr int kCount = 41;
  constexpr double kSpan = 25, kX = 82100, kY = 80300, kZ = 10000;
  VekSurfaceGrid grid{.points = {}, .v_count = kCount};
  for (int i = 0; i < kCount; ++i) {
    for (int j = 0; j < kCount; ++j) {
      const double x = kSpan * i, y = kSpan * j;
      grid.points.emplace_back(kX + x, kY + y,
                               kZ + 40 * std::sin(x / 90) * std::cos(y / 130) + 15 * std::sin((x + 2 * y) / 55));
    }
  }
  const VekBody& sheet = Skin(*VekInterpolateSurface(factory, grid));
  const double within = 1e-3 * factory.GetResolution();
  for (const VekMathVector& view : {VekMathVector(1, 0, 0), VekMathVector(0, 1, 0.2)}) {
    SCOPED_TRACE(testing::Message() << "along (" << view.x << ", " << view.y << ", " << view.z << ")");
    const VekBody& lines = *VekCreateTopReflectLine(factory, sheet, VekReflectView::Along(view));
    ASSERT_FALSE(lines.GetEdges().empty());
    double largest = 0;
    for (const VekEdge* edge : lines.GetEdges()) {
      const VekEdgeSpan<VekEdgeCurve> span = edge->GetSpan();
      for (int k = 1; k < 8; ++k) largest = std::max(largest, Distance(edge->GetPoint(span.At(k / 8.0)), sheet));
    }
    EXPECT_LE(largest, within);
  }
}

namespace {

// A survey sheet: the cubic surface through a grid of heights on a square of `count` x `count` points 25 apart, far
// from the origin, over steep hills.
VekBody& SurveySheet(Modeler& modeler, int count) {
  constexpr double kSpan = 25, kX = 82100, kY = 80300, kZ = 10000;
  VekSurfaceGrid grid{.points = {}, .v_count = count};
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      const double x = kSpan * i, y = kSpan * j;
      grid.points.emplace_back(kX + x, kY + y,
                               kZ + 90 * std::sin(x / 70) * std::cos(y / 110) + 35 * std::sin((x + 2 * y) / 45));
    }
  }
  return modeler.Skin(*VekInterpolateSurface(modeler.factory, grid));
}

}  // namespace

// Reflect lines that run out over the border of a survey sheet are cut where they leave it: the inner points of every
// line lie on the sheet, however the curve through the traced points turns between the points where it is clipped.
struct SurveyView {
  int count;  ///< points of the sheet along each side
  VekMathVector view;
  const char* name;  ///< of the view
};

class ReflectLinesOfSurveySheets : public KernelTest, public testing::WithParamInterface<SurveyView> {};

// One case a sheet and view, so that the sharded suite spreads them.
TEST_P(ReflectLinesOfSurveySheets, LieOnThemUpToTheirEnds) {
  const auto& [count, view, name] = GetParam();
  const VekBody& sheet = SurveySheet(*this, count);
  const VekBody& lines = *VekCreateTopReflectLine(factory, sheet, VekReflectView::Along(view));
  ASSERT_FALSE(lines.GetEdges().empty());
  double largest = 0;
  for (const VekEdge* edge : lines.GetEdges()) {
    const VekEdgeSpan<VekEdgeCurve> span = edge->GetSpan();
    // Most closely next to the ends, where a line that turned beyond the border was cut.
    for (const double at : {0.002, 0.02, 0.1, 0.5, 0.9, 0.98, 0.998})
      largest = std::max(largest, Distance(edge->GetPoint(span.At(at)), sheet));
  }
  EXPECT_LE(largest, 1e-6);
}

std::vector<SurveyView> SurveyViews() {
  std::vector<SurveyView> cases;
  for (const int count : {41, 61}) {
    cases.push_back({count, {1, 0, 0}, "x"});
    cases.push_back({count, {0, 1, 0}, "y"});
    cases.push_back({count, {1, 2, 3}, "1_2_3"});
    cases.push_back({count, {1, -0.5, 0.2}, "1_minus_half_fifth"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(DisconnectShell, ReflectLinesOfSurveySheets, testing::ValuesIn(SurveyViews()),
                         [](const testing::TestParamInfo<SurveyView>& info) {
                           return std::to_string(info.param.count) + "_along_" + info.param.name;
                         });

// A sheet of 25 tall waves, cut along its own profile: the search for each point's parameters from the point before
// settles in another hollow, far from the point, where the search over the whole sheet finds it. The cut is fitted a
// p-curve and made in the sheet's own parameters.
TEST_F(DisconnectShell, ACutAlongTheProfileOfAWavySheetIsMadeInItsParameters) {
  constexpr int kWaves = 25, kPerWave = 8;
  constexpr double kLength = 10, kHeight = 20, kWidth = 30;
  const auto profile = [&](double y) {
    Points points;
    for (int k = 0; k <= kWaves * kPerWave; ++k) {
      const double x = kLength * k / kPerWave;
      points.emplace_back(x, y, kHeight * std::sin(2 * kPi * k / kPerWave));
    }
    return points;
  };
  const VekBody& sheet = Extrude(Spline(profile(0)), {0, kWidth, 0});
  ASSERT_EQ(sheet.GetFaces().size(), 1u);
  const VekBody& cut = Spline(profile(kWidth / 2));
  const auto split = VekCreateTopDisconnectShell(factory, top_data, sheet, cut);
  split->SetFacesOfWireEdges({sheet.GetFaces().front()});
  const VekTraceCapture trace;
  const VekBody& result = Run(split);
  EXPECT_NE(trace.GetText().find(kInFaces), std::string::npos);
  EXPECT_THAT(result, IsValidBody());
  EXPECT_EQ(result.GetFaces().size(), 2u);
  EXPECT_NEAR(Area(result), Area(sheet), 1e-9 * Area(sheet));
}
