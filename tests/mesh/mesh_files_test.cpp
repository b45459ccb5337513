/*
 * Writes meshes as STL and OBJ text or bytes, parses them back and compares shape, closedness and
 * volume. Other tests damage the content on purpose and expect a particular error key, so a parser
 * that accepts too much fails here as well. Small tori and boxes from the kit serve as input, next
 * to two model files read from disk.
 */
#include <gmock/gmock.h>
#include <vek/base/text.h>
#include <vek/math/constants.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/measures.h>
#include <vek/mesh/mesh_files.h>

#include <cmath>
#include <sstream>

#include "kit/errors.h"
#include "kit/meshes.h"

namespace {

using Format = VekPolyFileSTL::Format;

TEST(MeshFilesTest, StlComesBackWelded) {
  const TestMesh torus = TorusMesh(5, 1, 9, 7);
  std::string misleading = VekPolyFileSTL::Print(*torus);
  // The header is overwritten in place, so the data behind it keeps its offsets; a reader that
  // took the first word as proof of ASCII would fail here.
  misleading.replace(0, 6, "solid ");
  for (const std::string& content :
       {VekPolyFileSTL::Print(*torus), misleading, VekPolyFileSTL::Print(*torus, Format::kAscii)}) {
    const TestMesh back = VekPolyFileSTL::Parse(content);
    // STL repeats the corners of each triangle, so getting back 9 * 7 = 63 vertices shows that
    // they were welded.
    EXPECT_EQ(back->GetNbVertices(), 63);
    EXPECT_TRUE(IsWatertight(*back));
    EXPECT_NEAR(MeshVolume(*back), MeshVolume(*torus), 1e-4);
  }
}

TEST(MeshFilesTest, RealModelsAreClosed) {
  for (const char* name : {"/stl/shape.stl", "/stl/sh1.stl"}) {
    const TestMesh mesh = VekReadMeshFile(std::string(KORVEX_MODELS_DIR) + name);
    EXPECT_TRUE(IsWatertight(*mesh)) << name;
    EXPECT_GT(MeshVolume(*mesh), 0) << name;
  }
}

TEST(MeshFilesTest, DamagedStlIsRejected) {
  const TestMesh box = BoxMesh(0, 1, 0, 1, 0, 1);
  const std::string binary = VekPolyFileSTL::Print(*box);
  const std::string ascii = VekPolyFileSTL::Print(*box, Format::kAscii);
  std::vector<std::string> damaged = {
      std::string(binary).replace(80, 4, "\xff\xff\xff\xff"), std::string(binary).replace(96, 4, "\xff\xff\xff\x7f"),
      std::string(ascii).replace(ascii.find("vertex 0"), 8, "vertex nan"), "solid empty\nendsolid\n"};
  for (std::size_t size = 0; size < binary.size(); ++size) damaged.push_back(binary.substr(0, size));
  // The longest cut ends in "endsoli", one letter short of the closing word.
  for (std::size_t size = 0; size <= ascii.find("endsolid") + 7; ++size) damaged.push_back(ascii.substr(0, size));
  for (const std::string& content : damaged) {
    EXPECT_THAT([&] { VekPolyFileSTL::Parse(content); }, ThrowsKey("MeshFileDamaged")) << content.size();
  }
  // 1e40 is beyond the range of the 32-bit floats in binary STL.
  EXPECT_THAT([] { VekPolyFileSTL::Print(*BoxMesh(0, 1e40, 0, 1, 0, 1)); }, ThrowsKey("MeshNotWritable"));
  EXPECT_THAT([] { VekReadMeshFile("part.ply"); }, ThrowsKey("MeshFileUnknownFormat"));
}

TEST(MeshFilesTest, ObjKeepsNumberingAndCutsConcaveFaces) {
  const TestMesh torus = TorusMesh(5, 1, 9, 7);
  EXPECT_EQ(VekPolyCompareUtil::ComparePolyMeshes(*torus, *VekPolyFileOBJ::Parse(VekPolyFileOBJ::Print(*torus))),
            kVekOk);

  const std::string vertices = "# an arrow\r\nv 0 0 0\r\nv 2 0 1\nv 4 0 0\nvn 0 1 0\nv 2 0 3\n";
  // The vn line takes no vertex number, so -2 and -1 mean vertices 3 and 4. Vertex 2 is the
  // concave corner: a fan from vertex 1 would have triangles of area 2 and 6, not the true 4.
  const TestMesh arrow = VekPolyFileOBJ::Parse(vertices + "f 1//1 2/5/1 -2 -1 # concave");
  EXPECT_NEAR(VekPolyGetArea(*arrow), 4, 1e-12);
  // In turn: no face, too few corners, numbers past the end, zero, before the start and too large
  // for an int, and a vertex lacking a coordinate.
  for (const char* face : {"", "f 1 2", "f 1 2 5", "f 1 2 0", "f 1 2 -5", "f 1 2 99999999999", "v 1 2\nf 1 2 3"}) {
    EXPECT_THAT([&] { VekPolyFileOBJ::Parse(vertices + face); }, ThrowsKey("MeshFileDamaged")) << face;
  }
}

// Cutting a face takes time quadratic in its corners: a huge face is taken only when it is convex, and so a fan.
TEST(MeshFilesTest, ObjTakesHugeFacesOnlyWhenConvex) {
  constexpr int kCorners = 5000;
  std::ostringstream circle;
  circle.precision(17);
  std::string face = "f", repeated = "f";
  for (int i = 0; i < kCorners; ++i) {
    circle << "v " << std::cos(2 * VekPI * i / kCorners) << ' ' << std::sin(2 * VekPI * i / kCorners) << " 0\n";
    face += VekText(' ', i + 1);
    // Going round the same triangle turns the same way at each corner, so a check of the turns
    // alone would take it for convex.
    repeated += " 1 2 3";
  }
  const TestMesh disc = VekPolyFileOBJ::Parse(circle.str() + face);
  EXPECT_EQ(disc->GetNbTriangles(), kCorners - 2);
  EXPECT_NEAR(VekPolyGetArea(*disc), kCorners / 2.0 * std::sin(2 * VekPI / kCorners), 1e-9);
  EXPECT_THAT([&] { VekPolyFileOBJ::Parse(circle.str() + repeated); }, ThrowsKey("MeshFileDamaged"));
  // Vertex 1 moves from (1, 0, 0) to half the radius, which dents the circle.
  const std::string dented = circle.str().replace(0, circle.str().find('\n'), "v 0.5 0 0");
  EXPECT_THAT([&] { VekPolyFileOBJ::Parse(dented + face); }, ThrowsKey("MeshFileDamaged"));
}

}  // namespace
