/*
 * Checks the text, mesh and replay files that the print set-up debug functions write, by reading
 * them back from the test's own folder. Further tests cover exporting parts as meshes, the pallet
 * count and the replay name. The output path and replay name are static state and the replay path
 * comes from the environment, so the tests put back what they change.
 */
#include <korvex/printing/print_setup.h>
#include <korvex/printing/print_setup_debug.h>
#include <vek/base/stream.h>
#include <vek/mesh/mesh_files.h>
#include <vek/topology/replay/replay_factory.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "printing/debug_folder.h"

namespace {

// Opens in binary mode so that bytes and line ends arrive as written. A missing file gives an
// empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PrintSetupDebugFilesTest : public PrintSetupDebugFolderTest {
 protected:
  PrintSetupDebugFilesTest() : PrintSetupDebugFolderTest("print-debug") {}
};

TEST_F(PrintSetupDebugFilesTest, PointDumpsAreNumberedPerKind) {
  // The name is simply appended: the fixture's output path already ends in a slash.
  EXPECT_EQ(VekPrintSetupDebug::GetFullPath("scene"), folder.string() + "/scene");
  VekPrintSetupDebug::Dump2DPointCoord({{1, 2}, {0.5, -3}}, "outline");
  VekPrintSetupDebug::Dump2DPointCoord({{4, 4}}, "outline");
  VekPrintSetupDebug::Dump3DPointCoord({{7, 8, 9}}, "cloud");
  EXPECT_EQ(ReadFile(folder / "outline0.txt"),
            "x = 1.000000000000000 , y = 2.000000000000000 \nx = 0.500000000000000 , y = -3.000000000000000 \n");
  EXPECT_EQ(ReadFile(folder / "outline1.txt"), "x = 4.000000000000000 , y = 4.000000000000000 \n");
  EXPECT_EQ(ReadFile(folder / "cloud0.txt"), "x = 7.000000000000000 , y = 8.000000000000000\n");

  const TestMesh mesh = BoxMesh(0, 1, 0, 2, 0, 3);
  VekPrintSetupDebug::DumpPolyMesh("part", *mesh);
  // Mesh files are numbered from 1 after an underscore, while the point files above count from 0.
  const VekRef<VekIPolyMesh> read = VekPolyFileOBJ::Read((folder / "part_1.obj").string());
  EXPECT_EQ(read->GetNbTriangles(), mesh->GetNbTriangles());
  EXPECT_EQ(read->GetNbVertices(), mesh->GetNbVertices());

  // A folder that does not exist: nothing is written, and nothing fails.
  VekPrintSetupDebug::SetOutputPath((folder / "missing/").string());
  EXPECT_NO_THROW(VekPrintSetupDebug::Dump2DPointCoord({{1, 2}}, "outline"));
}

TEST_F(PrintSetupDebugFilesTest, ANoFitPolygonReplayFileHoldsItsInputs) {
  // A missing factory or configuration is refused with 1; success is 0.
  EXPECT_EQ(VekPrintSetupDebug::SaveNFPReplay(nullptr, top_data.GetSoftwareConfiguration(), {}, {}), 1);
  EXPECT_EQ(VekPrintSetupDebug::SaveNFPReplay(&factory, nullptr, {}, {}), 1);

  setenv("NoFitPolygonDebugPath", folder.c_str(), 1);  // read at the first save
  const std::vector<VekMathPoint> stationary{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, orbiting{{0, 0, 0}, {1, 0, 0.5}};
  ASSERT_EQ(VekPrintSetupDebug::SaveNFPReplay(&factory, top_data.GetSoftwareConfiguration(), stationary, orbiting), 0);
  unsetenv("NoFitPolygonDebugPath");
  std::filesystem::path file;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".NFPdbg") file = entry.path();
  }
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.stem().string().rfind("NoFitPolygonData", 0), 0u);
  const std::string bytes = ReadFile(file);
  ASSERT_GE(bytes.size(), 8u);
  std::uint64_t size = 0;
  // The file opens with the length of the rest as eight bytes, lowest first, so they are folded in
  // from the last. Bytes 44, 1 and six zeros give 1 x 256 + 44 = 300.
  for (int i = 7; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[i]);
  ASSERT_EQ(size, bytes.size() - 8);
  VekNoxStream stream(bytes.substr(8));
  // The stream is read in sequence, so these calls must follow the order of writing. The
  // configuration has to be consumed before the point counts can be reached.
  EXPECT_EQ(stream.ReadLong("ScaleCat"), static_cast<int>(factory.GetTolerance().ScaleCategory()));
  EXPECT_EQ(stream.ReadDouble("Tolerance"), factory.GetResolution());
  EXPECT_TRUE(VekExtNoxReplay::UnStreamConfig(stream));
  ASSERT_EQ(stream.ReadLong("NbPoint_S"), 3);
  ASSERT_EQ(stream.ReadLong("NbPoint_O"), 2);
  // Three coordinates a point: 9 values for 3 points, then 6 for 2. These values are exact in
  // binary, so plain equality works.
  EXPECT_EQ(stream.ReadDoubles(9, "StationaryPolygon"), (std::vector<double>{0, 0, 0, 2, 0, 0, 2, 2, 0}));
  EXPECT_EQ(stream.ReadDoubles(6, "OrbitingPolygon"), (std::vector<double>{0, 0, 0, 1, 0, 0.5}));
  EXPECT_TRUE(stream.IsAtEnd());
}

TEST_F(KernelTest, ExportedPartsAreMeshesOfEachRecord) {
  const auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
  op->AddPart(VekListPtrVekBody{&Box({0, 0, 0}, {10, 20, 5}), &Box({30, 0, 0}, {35, 5, 5})}, 1, nullptr, nullptr);
  op->AddPart(VekMathBox(0, 1, 0, 2, 0, 3), 2, nullptr, nullptr);
  const TestMesh mesh = BoxMesh(0, 4, 0, 4, 0, 4);
  op->AddPart(mesh, 1, nullptr, nullptr);
  const std::vector<VekRef<VekIPolyMesh>> meshes = VekPrintSetupDebug::ExportParts(*op);
  // One mesh per AddPart call: the two bodies of the first are joined, and the quantity 2 of the
  // second adds none.
  ASSERT_EQ(meshes.size(), 3u);
  VekMathBox exact;
  // Mesh vertices are numbered from 1. Their box must span both bodies, x from 0 to 35.
  for (int v = 1; v <= meshes[0]->GetNbVertices(); ++v) exact.AddInside(meshes[0]->GetPosition(v));
  const VekMathBox expected(0, 35, 0, 20, 0, 5);
  EXPECT_TRUE(expected.IsContaining(exact, 1e-9) && exact.IsContaining(expected, 1e-9));
  EXPECT_EQ(meshes[1]->GetNbVertices(), 8);
  EXPECT_EQ(meshes[1]->GetNbTriangles(), 12);
  EXPECT_EQ(meshes[2]->GetNbTriangles(), mesh->GetNbTriangles());

  const VekRef<VekIPolyMesh> single = VekPrintSetupDebug::ConputeTesselation(*op, Box({0, 0, 0}, {1, 1, 1}));
  EXPECT_EQ(single->GetNbTriangles(), 12);
}

TEST(PrintSetupDebugTest, PalletLoadingAndScenarioName) {
  // Both results reach the area bound: 22 x 16 / (5 x 3) is 23.5, and 86 x 82 / (15 x 11) is 42.7.
  EXPECT_EQ(VekPrintSetupDebug::OptimizePLP(22, 16, 5, 3), 23);
  EXPECT_EQ(VekPrintSetupDebug::OptimizePLP(86, 82, 15, 11), 42);
  EXPECT_EQ(VekPrintSetupDebug::GetNoxReplayName(), "");
  // Longer names are cut to 255 characters. The name is cleared afterwards because the check above
  // expects it empty.
  VekPrintSetupDebug::SetNoxReplayName(std::string(300, 'a'));
  EXPECT_EQ(VekPrintSetupDebug::GetNoxReplayName(), std::string(255, 'a'));
  VekPrintSetupDebug::SetNoxReplayName("");
}

}  // namespace
