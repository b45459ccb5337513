/*
 * Draws debug scenes, saves them and reads them back to compare bodies, colours and positions.
 * Drawing calls take effect between StartDump and EndDump, which writes a model file and a text
 * file of colour lines beside it. A colour line holds the body's number, counted from 1 in drawing
 * order, and three colour values. Find picks the saved file by the start of its name and Load
 * reads both files. The scene, output path and replay name are static state of VekPrintSetupDebug,
 * so a test has to close or reset what it sets.
 */
#include <korvex/nesting/nesting_polygon.h>
#include <korvex/printing/print_setup.h>
#include <korvex/printing/print_setup_debug.h>
#include <vek/base/file.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/occt/debug_save.h>
#include <vek/occt/model_file.h>
#include <vek/topology/body.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "printing/debug_folder.h"

namespace {

using Color = VekPrintSetupDebug::Color;

// Spans the sample points of the body, so it is as exact as those points reach the body's
// extremes.
VekMathBox BoundingBox(const VekBody& body) {
  VekMathBox box;
  for (const VekMathPoint& p : SamplePoints(body)) box.AddInside(p);
  return box;
}

class DebugSceneTest : public PrintSetupDebugFolderTest {
 protected:
  DebugSceneTest() : PrintSetupDebugFolderTest("print-scene") {}

  // The one file of the folder whose name begins so and ends in the model file extension.
  std::filesystem::path Find(const std::string& prefix) const {
    // Stays empty when nothing matches. The colour file starts with the same name, but its
    // extension differs, so it does not count as a second match.
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0 && entry.path().extension() == VekNoxDebug::kModelFileExtension) {
        EXPECT_TRUE(found.empty()) << "two files begin with " << prefix;
        found = entry.path();
      }
    }
    return found;
  }

  // The bodies of a saved scene, read back by the model file reader, and the colour lines beside it.
  struct Saved {
    // Bare pointers to bodies made in the fixture's factory; they are not owned here.
    std::vector<VekBody*> bodies;
    std::vector<std::string> colors;
  };
  Saved Load(const std::filesystem::path& path) {
    Saved saved;
    saved.bodies = VekLoadModel(factory, path.string());
    std::istringstream lines(VekReadFile(path.string() + ".colors"));
    for (std::string line; std::getline(lines, line);) saved.colors.push_back(line);
    return saved;
  }
};

// The segments of a wire drawn through a point list, and whether its ends meet.
TEST_F(DebugSceneTest, AWireThroughPointsSkipsWhatTheResolutionMerges) {
  // The cases are built from the factory's own resolution, so they stay on the intended side of it
  // if the default changes.
  const double r = factory.GetResolution();
  struct Case {
    const char* name;
    std::vector<VekMathPoint> points;
    bool closed;
    int edges;  // 0: no wire
  };
  const std::vector<Case> cases = {
      {"all within the resolution of the first", {{0, 0, 0}, {r / 2, 0, 0}, {0, r / 2, 0}}, true, 0},
      {"closed square", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, true, 4},
      {"closed, ending on its first point", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, true, 4},
      {"open", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, false, 2},
      {"a point near the previous is skipped", {{0, 0, 0}, {4, 0, 0}, {4, r / 3, 0}, {4, 4, 0}}, false, 2},
      {"a single point", {{1, 1, 1}}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Points closer than the resolution to the one before are dropped, and so is a last point that
    // repeats the first of a closed list. The square given with five points thus still has 4
    // edges, and a list that shrinks to one point gives null.
    VekBody* wire = VekPrintSetupDebug::CreateWireFromPointList(factory, c.points, c.closed, {3, 4, 5});
    if (c.edges == 0) {
      EXPECT_EQ(wire, nullptr);
      continue;
    }
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(static_cast<int>(wire->GetEdges().size()), c.edges);
    // A closed wire shares its first and last vertex; an open one has one vertex more than edges.
    EXPECT_EQ(wire->GetVertices().size(), static_cast<std::size_t>(c.closed ? c.edges : c.edges + 1));
    EXPECT_EQ(VekNoxDebug::GetColor(*wire), (Color{3, 4, 5}));
    // The closed cases are the square of side 4, length 16; the open ones run 4 + 4 = 8.
    EXPECT_NEAR(Length(*wire), c.closed ? 16 : 8, 1e-9);
  }
}

TEST_F(DebugSceneTest, ASceneIsSavedWithItsColoursAndClosed) {
  // Nothing is drawn while no scene is begun.
  VekPrintSetupDebug::AddPoint({0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(VekPrintSetupDebug::GetDumpFactory(), nullptr);

  VekPrintSetupDebug::StartDump();
  ASSERT_NE(VekPrintSetupDebug::GetDumpFactory(), nullptr);
  const VekMathBox box(0, 10, 0, 20, 0, 5);
  VekPrintSetupDebug::AddBox(box, {2, 2, 15});
  VekPrintSetupDebug::AddGrid(box, 1, {4, 4, 4});  // the box's four edges at its top: two lines each way
  VekPrintSetupDebug::Add3DBox(box, {5, 15, 5});
  VekPrintSetupDebug::Add3DBox(VekMathBox(0, 1, 0, 1, 2, 2), {6, 6, 6});  // flat: nothing
  VekPrintSetupDebug::AddPoint({1, 2, 3}, {7, 7, 7});
  VekPrintSetupDebug::AddObject(Box({30, 0, 0}, {31, 1, 1}), {8, 8, 8});
  VekNestingPolygonSet set;
  set.AddPolygon(1, true, VekNestingPolygon({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}}));
  set.AddPolygon(-1, false, VekNestingPolygon({{1, 1, 0}, {1, 2, 0}, {2, 1, 0}}));
  VekPrintSetupDebug::AddPolygon(set, {9, 9, 9});
  VekPrintSetupDebug::EndDump("scene");
  EXPECT_EQ(VekPrintSetupDebug::GetDumpFactory(), nullptr);

  const Saved saved = Load(Find("scene0"));
  // In drawing order: the rectangle, four grid lines, the solid, the point, the object and the two
  // polygons of the set, 10 in all. The flat 3D box adds none, or the numbers in the colour lines
  // after it would shift.
  ASSERT_EQ(saved.bodies.size(), 1u + 4 + 1 + 1 + 1 + 2);
  EXPECT_EQ(saved.colors, (std::vector<std::string>{"1 2 2 15", "2 4 4 4", "3 4 4 4", "4 4 4 4", "5 4 4 4", "6 5 15 5",
                                                    "7 7 7 7", "8 8 8 8", "9 9 9 9", "10 9 9 9"}));
  // The grid lies at the box's top, the rectangle at Z 0, the solid fills the box.
  for (int i : {1, 2, 3, 4}) EXPECT_NEAR(BoundingBox(*saved.bodies[i]).GetLow().z, 5, 1e-9);
  EXPECT_NEAR(BoundingBox(*saved.bodies[0]).GetHigh().z, 0, 1e-9);
  EXPECT_NEAR(Volume(*saved.bodies[5]), 1000, 1e-6);

  // A second save counts on.
  VekPrintSetupDebug::StartDump();
  VekPrintSetupDebug::AddLine({0, 0, 0}, {1, 0, 0}, {1, 2, 3});
  VekPrintSetupDebug::EndDump("scene");
  EXPECT_EQ(Load(Find("scene1")).bodies.size(), 1u);
}

TEST_F(DebugSceneTest, ANoFitPolygonDumpShowsEveryPositionOfTheOrbit) {
  const std::vector<VekMathPoint> stationary{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const std::vector<VekMathPoint> orbiting{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  VekGeoFactory scene;
  VekPrintSetupDebug::DumpNoFitPolygon(scene, top_data.GetSoftwareConfiguration(), stationary, orbiting);
  const Saved saved = Load(Find("NFP"));
  // The best position, at least the four corners of the orbit, and the stationary square last.
  ASSERT_GE(saved.bodies.size(), 6u);
  // The first and last bodies have colours of their own, which is why the loop below runs over the
  // ones between.
  EXPECT_EQ(saved.colors.front(), "1 8 15 8");
  EXPECT_EQ(saved.colors.back(), VekText(saved.bodies.size(), " 1 15 15"));
  // Each orbit position touches the stationary square without entering it: its box stays in [-1, 3]^2.
  const VekMathBox reach(-1, 3, -1, 3, 0, 0);
  for (std::size_t i = 1; i + 1 < saved.bodies.size(); ++i) {
    EXPECT_EQ(saved.colors[i], VekText(i + 1, " 15 1 1"));
    const VekMathBox b = BoundingBox(*saved.bodies[i]);
    EXPECT_TRUE(reach.IsContaining(b, 1e-9));
    // Both shapes are axis-parallel squares, so their boxes tell whether they overlap. Touching
    // along an edge or at a corner leaves an intersection without area, which is allowed; the area
    // is used because everything is flat at Z 0.
    const VekMathBox overlap = b.Intersection(VekMathBox(0, 2, 0, 2, 0, 0));
    EXPECT_TRUE(overlap.IsEmpty() || overlap.GetSize().x * overlap.GetSize().y < 1e-12);
  }
}

TEST_F(DebugSceneTest, TheOutputCheckSavesTheScenarioScene) {
  const auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
  op->AddPart(VekMathBox(0, 50, 0, 30, 0, 10), 3, nullptr, nullptr);
  op->AddPart(VekListPtrVekBody{&Box({0, 0, 0}, {20, 10, 5})}, 2, nullptr, nullptr);
  op->SetTrayDimensions(VekMathBox(0, 120, 0, 100, 0, 50));
  op->SetNestingOptimizationTarget(1);
  op->Run();
  VekRawCollint status;
  op->GetTrayStatus(status);
  // The scene's body count and order below rely on all five instances being on the tray.
  ASSERT_EQ(status.Items(), (std::vector<int>{1, 1, 1, 1, 1}));

  VekPrintSetupDebug::SetNoxReplayName("tray");
  // The variable makes CheckOutput save its scene. It holds for the whole process, so it is
  // removed right after the call, as is the replay name, which gives the file its prefix.
  setenv("VekPrintSetupStreamOutput", "True", 1);
  const auto verdict = op->CheckOutput(VekNoxOutput::GetOut());
  unsetenv("VekPrintSetupStreamOutput");
  VekPrintSetupDebug::SetNoxReplayName("");
  EXPECT_EQ(verdict, VekNoxOperator::VekCheckDiagnostic::kPassed);
  EXPECT_EQ(VekPrintSetupDebug::GetDumpFactory(), nullptr);

  // This name carries no running number, unlike those EndDump writes, so the path is built
  // directly.
  const Saved saved = Load(folder / ("tray_Output" + std::string(VekNoxDebug::kModelFileExtension)));
  // Three box rectangles, two moved bodies, the tray and the filled box.
  ASSERT_EQ(saved.bodies.size(), 7u);
  EXPECT_EQ(saved.colors, (std::vector<std::string>{"1 2 2 15", "2 2 2 15", "3 2 2 15", "4 2 2 15", "5 3 9 4",
                                                    "6 1 15 15", "7 5 15 5"}));
  VekListValVekMathTransformation placements;
  op->GetTransformations(placements);
  for (int i = 0; i < 2; ++i) {
    // The three box instances come first, both in the placements and in the scene, so the moved
    // bodies start at index 3 in each. Containment both ways means the boxes are equal within
    // 1e-6.
    const VekMathBox expected = placements.Items()[3 + i].ApplyToBox(VekMathBox(0, 20, 0, 10, 0, 5));
    const VekMathBox shown = BoundingBox(*saved.bodies[3 + i]);
    EXPECT_TRUE(expected.IsContaining(shown, 1e-6) && shown.IsContaining(expected, 1e-6));
  }
  VekMathBox tray = BoundingBox(*saved.bodies[5]);
  EXPECT_TRUE(tray.IsContaining(VekMathBox(0, 120, 0, 100, 0, 0), 1e-9));
}

}  // namespace
