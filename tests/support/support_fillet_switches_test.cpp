/*
 * Tests the environment variables that steer the support fillets: the trace of setter calls, the
 * sharing of meshes between equal cones, and the saving of intermediate steps. Each test sets its
 * variables through a scoped guard that makes the switches be read again, builds a fillet under
 * it, and compares the trace text, the files or the meshes with what is expected. The guard has to
 * stay alive for as long as the calls it should affect.
 */
#include <gmock/gmock.h>
#include <korvex/support/support_fillet.h>
#include <vek/base/file.h>
#include <vek/base/output.h>
#include <vek/math/constants.h>
#include <vek/mesh/mesh_files.h>
#include <vek/modeling/analysis/mass_properties.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "support/fillet/fillet_switches.h"

namespace {

constexpr double kPi = VekPI;

/// Sets environment variables for its lifetime and has the support fillets read them again, then puts them back.
class ScopedEnvironment {
 public:
  // A null value unsets the variable for the lifetime of the object, while "" sets it to an empty
  // text. Names should be distinct within one list.
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      // Copied into a string before the variable changes, because the pointer from getenv may not
      // outlive a call to setenv or unsetenv.
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    // Comes after the loop, so that the switches see the whole set of values at once.
    VekSupportFilletSwitches::Reread();
  }
  // Restores in the order of the list. Guards in nested or successive scopes undo each other
  // properly, since the later one is destroyed first.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    VekSupportFilletSwitches::Reread();
  }

 private:
  // The earlier values; nullopt stands for a variable that was not set, which is kept apart from
  // one set to an empty text.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A newline at the end adds no empty line: "a\nb\n" gives two lines and an empty text gives none.
// Blank lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// A folder of its own under the system's temporary folder, removed with its files.
struct TemporaryFolder {
  // The process id keeps test processes that run side by side apart. Within one process the path
  // is the same each time, so leftovers are cleared first and only one such folder may be alive at
  // a time.
  TemporaryFolder() : path(std::filesystem::temp_directory_path() / ("korvex-support-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    // A directory iterator gives no fixed order, so the names are sorted to let tests compare them
    // by position.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path path;
};

class SupportFilletSwitchesTest : public KernelTest {
 protected:
  std::unique_ptr<VekConeSupportFillet> Cone(const VekMathPoint& top, const VekMathPoint& bottom) {
    std::unique_ptr<VekConeSupportFillet> cone(
        VekCreateConeSupportFillet(&factory, top_data.GetSoftwareConfiguration()));
    cone->SetTopConeDefinition(top, bottom, kPi / 2, 5);
    cone->SetFilletRadius(2);
    cone->SetOutpuMeshSAG(0.05);
    return cone;
  }

  // Takes the same angle, radius, fillet radius and SAG as Cone, so that each of its cones can be
  // compared with one computed alone. Both lists must be equally long, as only the size of tops is
  // passed on.
  std::unique_ptr<VekMultiConeSupportFillet> Multi(const std::vector<VekMathPoint>& tops,
                                                   const std::vector<VekMathPoint>& bottoms) {
    std::unique_ptr<VekMultiConeSupportFillet> multi(
        VekCreateMultiConeSupportFillet(&factory, top_data.GetSoftwareConfiguration()));
    const std::vector<double> angles(tops.size(), kPi / 2), radii(tops.size(), 5);
    multi->SetTopConesList(static_cast<int>(tops.size()), tops.data(), bottoms.data(), angles.data(), radii.data());
    multi->SetFilletRadius(2);
    multi->SetOutpuMeshSAG(0.05);
    return multi;
  }

  /// Every setter of the base once.
  void CallEverySetter(VekSupportFillet& fillet, VekBody* profile) {
    // The trace test expects one line for each call in this very order and with these values, so a
    // change here needs the same change there. SetPerforationDepth is called twice to show both
    // values of its flag.
    fillet.SetFilletRadius(2);
    fillet.SetOutpuMeshSAG(0.5);
    fillet.SetThickness(0.25);
    fillet.SetCurvilinearPerfo(3);
    fillet.SetOneAxisPerfo({1, 0, 0}, 4);
    fillet.SetTwoAxisPerfo({1, 0, 0}, {0, 1, 0}, 4, 6);
    fillet.SetPerforationDepth(true, 5);
    fillet.SetPerforationDepth(false, 7);
    fillet.SetPerforationStart({1, 2, 3});
    fillet.SetPerforationProfile(profile);
  }
};

struct MeshCentroid {
  double volume = 0;
  VekMathPoint center;
};

// Summed signed tetrahedra from the origin and their first moments.
MeshCentroid Centroid(const VekIPolyMesh& mesh) {
  MeshCentroid result;
  VekMathVector moment;
  for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
    const auto [a, b, c] = mesh.GetTrianglePositions(t);
    // The sign follows the winding, so on a closed mesh the parts outside the body cancel. For the
    // tetrahedron between the origin and the unit points of the axes, only the slanted face
    // counts: v is 1/6, the moment 1/24 along each axis, and the center 0.25 along each.
    const double v = a.AsVector().Dot(b.AsVector().Cross(c.AsVector())) / 6;
    result.volume += v;
    moment = moment + v / 4 * (a.AsVector() + b.AsVector() + c.AsVector());
  }
  // Needs a mesh with a volume other than zero.
  result.center = VekMathPoint() + moment / result.volume;
  return result;
}

TEST_F(SupportFilletSwitchesTest, SettersPrintTheirReplayLinesOnlyWhenTheTraceIsOn) {
  VekBody& profile = Face(Polygon({{-0.5, 0, 3}, {0.5, 0, 3}, {0.5, 0, 4}, {-0.5, 0, 4}}));
  // Unset and empty must both leave the trace off.
  for (const char* off : {static_cast<const char*>(nullptr), ""}) {
    const ScopedEnvironment environment({{"SupportFillet_ExportInput", off}});
    auto cone = Cone({0, 0, 20}, {0, 0, 0});
    const VekTraceCapture trace;
    CallEverySetter(*cone, &profile);
    EXPECT_EQ(trace.GetText(), "");
  }
  const ScopedEnvironment environment({{"SupportFillet_ExportInput", "trace"}});
  auto cone = Cone({0, 0, 20}, {0, 0, 0});
  // Capturing starts after Cone, which itself calls SetFilletRadius and SetOutpuMeshSAG; their
  // lines would otherwise come ahead of the expected ones.
  const VekTraceCapture trace;
  CallEverySetter(*cone, &profile);
  // The tag is asked of the body at run time, so the expected text does not depend on how many
  // bodies were made before.
  const std::string tag = std::to_string(profile.GetPersistentTag());
  EXPECT_THAT(
      Lines(trace.GetText()),
      testing::ElementsAre(
          "VekSupportFillet::SetFilletRadius(2); //", "VekSupportFillet::SetOutpuMeshSAG(0.5); //",
          "VekSupportFillet::SetThickness(0.25); //", "VekSupportFillet::SetCurvilinearPerfo( 3); //",
          "VekSupportFillet::SetOneAxisPerfo( (1, 0, 0), 4); //",
          "VekSupportFillet::SetTwoAxisPerfo((1, 0, 0),(0, 1, 0),4,6); //",
          "VekSupportFillet::SetPerforationDepth(true,5); //", "VekSupportFillet::SetPerforationDepth(false,7); //",
          "VekSupportFillet::SetPerforationStart((1, 2, 3)); //", "// Requires set VekCX_NNox=1",
          "VekSupportFillet::SetPerforationProfile(SupportFillet_Perforation_Profile <Body tag:" + tag + "> ); //"));
  // A null profile prints nothing.
  const VekTraceCapture none;
  cone->SetPerforationProfile(nullptr);
  EXPECT_EQ(none.GetText(), "");
}

TEST_F(SupportFilletSwitchesTest, VolumeFilletTracesItsLoopsAndMeshesToFiles) {
  const TemporaryFolder folder;
  // Both a folder and the start of a file name: with "Top.txt" appended it gives case_Top.txt in
  // the folder.
  const std::string prefix = (folder.path / "case_").string();
  const ScopedEnvironment environment({{"SupportFillet_ExportInput", prefix.c_str()}});
  const std::vector<VekMathPoint> bottom = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  const std::vector<VekMathPoint> top = {{0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
  const std::vector<VekMathPoint> hole = {{4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}};
  VekRef<VekIPolyMesh> cap = VekPolyMeshImpl::New();
  for (const VekMathPoint& p : top) cap->AddVertex(p);
  cap->AddTriangle(1, 3, 2);
  cap->AddTriangle(1, 4, 3);

  std::unique_ptr<VekVolumeSupportFillet> volume(
      VekCreateVolumeSupportFillet(&factory, top_data.GetSoftwareConfiguration()));
  const VekTraceCapture trace;
  volume->SetOuterLoop(4, top.data(), bottom.data());
  volume->SetOuterFilletParam(2, 3);
  // The loop is added before the outer call runs, so its index, expected to be 1, can be passed
  // straight on.
  volume->SetInnerFilletParam(volume->AddInnerLoop(4, hole.data(), hole.data()), 0.5, 1);
  volume->SetTopBottomMesh(cap.Get(), nullptr);
  const std::vector<std::string> lines = Lines(trace.GetText());
  // Looks for a whole line anywhere in the trace, so these checks do not fix the order of the
  // lines.
  const auto has = [&](const std::string& line) { return std::ranges::find(lines, line) != lines.end(); };
  EXPECT_TRUE(has("VekVolumeSupportFilletImpl::SetOuterLoop(4, Top, Bottom); //" + prefix));
  EXPECT_TRUE(has("VekVolumeSupportFilletImpl::SetOuterFilletParam(2, 3); //"));
  EXPECT_TRUE(has("VekVolumeSupportFilletImpl::AddInnerLoop(4, Top_2,Bottom_2>); // " + prefix));
  EXPECT_TRUE(has("VekVolumeSupportFilletImpl::SetInnerFilletParam(1,0.5, 1); //"));
  EXPECT_TRUE(has("VekVolumeSupportFilletImpl::SetTopBottomMesh(" + prefix + "); // " + prefix));
  EXPECT_TRUE(has("Failed to export Mesh"));  // the bottom is null
  // The outer loop's files carry no number and the inner loop's carry _2. There is no
  // case_Bot.obj, because the bottom mesh is null.
  EXPECT_THAT(folder.Names(),
              testing::ElementsAre("case_Bot.txt", "case_Bot_2.txt", "case_Top.obj", "case_Top.txt", "case_Top_2.txt"));
  // One coordinate a line, point after point.
  EXPECT_EQ(VekReadFile(prefix + "Top.txt"), "0\n0\n10\n10\n0\n10\n10\n10\n10\n0\n10\n10\n");
  // Four points of three coordinates each.
  EXPECT_EQ(Lines(VekReadFile(prefix + "Bot_2.txt")).size(), 12u);
  const VekRef<VekIPolyMesh> written = VekPolyFileOBJ::Read(prefix + "Top.obj");
  ASSERT_EQ(written->GetNbTriangles(), 2);
  // Corners are compared in order and exactly, so a changed winding or a rounded coordinate fails
  // as well.
  for (int t = 1; t <= 2; ++t) {
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(written->GetTrianglePositions(t)[k].DistanceTo(cap->GetTrianglePositions(t)[k]), 0);
  }
}

TEST_F(SupportFilletSwitchesTest, SharedMeshesAreComputedOnceAndTurnedOntoEachCone) {
  // Three cones of one shape: two leaning along +X, one along +Y. Leaning cones take the horizontal cut, so the
  // rotated copy must match what the cone gives when computed on its own.
  const std::vector<VekMathPoint> bottoms = {{0, 0, 0}, {40, 0, 0}, {0, 40, 0}};
  // Each top lies 4 sideways and 20 above its bottom, so the third cone is the first one turned by
  // 90 degrees about Z and moved.
  const std::vector<VekMathPoint> tops = {{4, 0, 20}, {44, 0, 20}, {0, 44, 20}};
  struct Expected {
    double volume;
    VekMathPoint center;
  };
  // Reference values from the exact bodies, each cone run by itself before the guard below changes
  // the variable.
  std::vector<Expected> alone;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    auto cone = Cone(tops[i], bottoms[i]);
    ASSERT_EQ(cone->Run(), 0);
    const VekDynMassProperties3D measures = VekDynCreateMassProperties3D(*cone->GetExactResult());
    alone.push_back({measures.volume, measures.center});
  }
  for (const char* no_copy : {static_cast<const char*>(nullptr), "1", "0"}) {
    const ScopedEnvironment environment({{"SupportFillet_NoCopy", no_copy}});
    // Sharing is expected for "0" only; unset and "1" both have every cone computed.
    const bool shares = no_copy && std::string(no_copy) == "0";
    auto multi = Multi(tops, bottoms);
    ASSERT_EQ(multi->Run(), 0);
    int index = 0;
    for (multi->BeginningResult(); multi->NextResult(); ++index) {
      SCOPED_TRACE(testing::Message() << "NoCopy " << (no_copy ? no_copy : "unset") << ", cone " << index);
      // Only the first cone of the configuration is computed when meshes are shared.
      EXPECT_EQ(multi->GetExactResult() != nullptr, !shares || index == 0);
      ASSERT_NE(multi->GetMeshResult(), nullptr);
      const MeshCentroid mesh = Centroid(*multi->GetMeshResult());
      // The mesh only approximates the exact body, hence the margin of one percent. Volume cannot
      // tell a copy that was left unturned, but the center can, since the lean shifts it towards X
      // or Y.
      EXPECT_NEAR(mesh.volume, alone[index].volume, 0.01 * alone[index].volume);
      EXPECT_LT(mesh.center.DistanceTo(alone[index].center), 0.02);
    }
    // Without this, a loop that ended early or never ran would pass.
    EXPECT_EQ(index, 3);
  }
}

TEST_F(SupportFilletSwitchesTest, DebugSavesWriteTheStepsThatAreSwitchedOn) {
  const TemporaryFolder folder;
  const ScopedEnvironment environment({{"VekCX_NNox", "1"},
                                       {"VekDebugSave", "Output_Raw,Output_Closed,Perfo_All"},
                                       {"VekDebugSaveDir", folder.path.c_str()}});
  auto cone = Cone({0, 0, 20}, {0, 0, 0});
  cone->SetPerforationProfile(&Face(Polygon({{-0.5, 0, 3}, {0.5, 0, 3}, {0.5, 0, 4}, {-0.5, 0, 4}})));
  cone->SetOneAxisPerfo({1, 0, 0}, 100);
  const VekTraceCapture trace;
  ASSERT_EQ(cone->Run(), 0) << trace.GetText();
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("VekSupportFillet::ExportNNox 1 bodies to Output_Raw.NNox.\n"));
  // This step is announced in the trace although the VekDebugSave list does not name it, and the
  // folder is expected to hold no file for it.
  EXPECT_THAT(trace.GetText(),
              testing::HasSubstr("VekSupportFillet::ExportNNox 1 bodies to Output_Horizontal_Cut.NNox.\n"));
  const std::vector<std::string> names = folder.Names();
  // Stops the test here on a wrong count, before the names are read by index.
  ASSERT_EQ(names.size(), 3u) << testing::PrintToString(names);
  // The number in each name is left open; the sorted order puts Output_Closed before Output_Raw
  // and Perfo_All last.
  EXPECT_THAT(names[0], testing::MatchesRegex("Output_Closed_[0-9]+\\.brep"));
  EXPECT_THAT(names[1], testing::MatchesRegex("Output_Raw_[0-9]+\\.brep"));
  EXPECT_THAT(names[2], testing::MatchesRegex("Perfo_All_[0-9]+\\.brep"));
}

}  // namespace
