/*
 * Reads and writes triangle meshes as STL, in its binary and its text form. Parsing first decides
 * which form the content has, then sends each facet through one collector that merges corners into
 * shared vertices and builds the mesh. Printing goes the other way, computing each normal from the
 * corners, since normals are not kept when reading.
 */
#include <vek/base/file.h>
#include <vek/mesh/mesh_files.h>
#include <vek/mesh/welder.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "mesh/mesh_text.h"

namespace {

using vek::mesh::RejectFile;
using vek::mesh::WordReader;
using Facet = std::array<VekMathPoint, 3>;

// The binary form: a header, the number of facets, and for each a normal, three corners and two spare bytes.
constexpr std::size_t kHeaderBytes = 80;
constexpr std::size_t kFacetsStart = kHeaderBytes + 4;
constexpr std::size_t kPointBytes = 12;
// The normal and three corners take 48 bytes, and the spare bytes make 50.
constexpr std::size_t kFacetBytes = 4 * kPointBytes + 2;

// Turns separate facets into a mesh with shared vertices. The welder is built on the mesh, so
// mesh_ has to be declared before welder_.
class FacetCollector {
 public:
  void Add(const Facet& facet) {
    // Facets with two equal corners are dropped silently rather than refused, before their corners
    // reach the welder.
    if (facet[0] == facet[1] || facet[1] == facet[2] || facet[2] == facet[0]) return;
    // The braces fix the evaluation order, so corners are welded first to last and vertex
    // numbering is the same on every run.
    mesh_->AddTriangle(VekPolyTriangle{welder_.Add(facet[0]), welder_.Add(facet[1]), welder_.Add(facet[2])});
  }

  VekRef<VekIPolyMesh> GetMesh() const {
    // Also reached when the file had facets but all of them were dropped.
    if (mesh_->GetNbTriangles() == 0) RejectFile("it holds no triangle");
    return mesh_;
  }

 private:
  VekRef<VekIPolyMesh> mesh_ = VekPolyMeshImpl::New();
  VekPolyVertexWelder welder_{*mesh_};
};

// Reads four bytes, lowest first, whatever the byte order of the machine: 02 01 00 00 gives 258.
// The cast to unsigned char keeps bytes above 127 from spreading their sign. The caller ensures
// that the four bytes exist.
std::uint32_t WordAt(std::string_view bytes, std::size_t offset) {
  std::uint32_t word = 0;
  for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return word;
}

void AppendWord(std::string& bytes, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(word >> 8 * i);
}

// Two facets announce 84 + 2 * 50 = 184 bytes. The product is formed in 64 bits because a large
// 32-bit count times 50 would wrap. Content must hold at least 84 bytes, which both callers check
// first.
std::uint64_t AnnouncedSize(std::string_view content) {
  return kFacetsStart + std::uint64_t{kFacetBytes} * WordAt(content, kHeaderBytes);
}

// Ignores the case of the word, but the keyword itself must be given in lower case. Lengths must
// match, so callers cut the word when a prefix is enough.
bool IsKeyword(std::string_view word, std::string_view keyword) {
  return std::ranges::equal(word, keyword, [](char a, char b) { return a == b || a == b - 'a' + 'A'; });
}

// Binary files may start with "solid" too, but their facet count has a zero byte and agrees with their size.
bool IsAscii(std::string_view content) {
  if (content.size() >= kFacetsStart && AnnouncedSize(content) == content.size()) return false;
  return IsKeyword(WordReader(content).NextWord().substr(0, 5), "solid") &&
         content.substr(0, kFacetsStart).find('\0') == std::string_view::npos;
}

void ParseBinary(std::string_view content, FacetCollector& facets) {
  // Bytes beyond the announced size are tolerated and not read. Empty content ends up here too, as
  // it does not start with the keyword.
  if (content.size() < kFacetsStart || AnnouncedSize(content) > content.size()) {
    RejectFile("it is not STL, or is shorter than its header says");
  }
  for (std::size_t start = kFacetsStart; start < AnnouncedSize(content); start += kFacetBytes) {
    Facet facet;
    // Skips the stored normal, then reads nine floats. For i = 4 this is the y of the second
    // corner, 28 bytes into the facet.
    for (int i = 0; i < 9; ++i)
      facet[i / 3][i % 3] = std::bit_cast<float>(WordAt(content, start + kPointBytes + 4 * i));
    if (!std::ranges::all_of(facet, &VekMathPoint::IsFinite)) RejectFile("a coordinate is not a finite number");
    facets.Add(facet);
  }
}

void Expect(WordReader& words, std::initializer_list<std::string_view> keywords) {
  for (std::string_view keyword : keywords) {
    if (!IsKeyword(words.NextWord(), keyword)) RejectFile("\"" + std::string(keyword) + "\" is missing");
  }
}

// Starts after the word "facet", which ParseAscii has already consumed to tell a facet from the
// end of the solid.
Facet ParseAsciiFacet(WordReader& words) {
  Expect(words, {"normal"});
  // The three normal components are skipped without being checked as numbers.
  for (int i = 0; i < 3; ++i) words.NextWord();
  Expect(words, {"outer", "loop"});
  Facet facet;
  for (VekMathPoint& corner : facet) {
    Expect(words, {"vertex"});
    corner = words.NextPoint();
  }
  Expect(words, {"endloop", "endfacet"});
  return facet;
}

// A file may hold several solids.
void ParseAscii(std::string_view content, FacetCollector& facets) {
  WordReader words(content);
  while (IsKeyword(words.NextWord().substr(0, 5), "solid")) {
    // The rest of the line is a free name, which could itself contain a keyword.
    words.RestOfLine();
    std::string_view word;
    while (IsKeyword(word = words.NextWord(), "facet")) facets.Add(ParseAsciiFacet(words));
    if (!IsKeyword(word.substr(0, 8), "endsolid")) RejectFile("\"endsolid\" is missing");
    words.RestOfLine();
  }
}

std::string PrintBinary(const VekIPolyMesh& mesh) {
  std::string bytes = "Korvex mesh";
  // Pads with spaces to exactly 80 bytes, so that the count lands where AnnouncedSize looks for
  // it.
  bytes.resize(kHeaderBytes, ' ');
  AppendWord(bytes, mesh.GetNbTriangles());
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
    for (const VekMathVector& item :
         {VekPolyComputeTriangleNormal(a, b, c), a.AsVector(), b.AsVector(), c.AsVector()}) {
      for (int axis = 0; axis < 3; ++axis)
        AppendWord(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(item[axis])));
    }
    bytes.append(2, '\0');
  }
  return bytes;
}

std::string PrintAscii(const VekIPolyMesh& mesh) {
  std::string text = "solid mesh\n";
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    const Facet facet = mesh.GetTrianglePositions(triangle);
    text += "facet normal";
    vek::mesh::AppendCoordinates(text, VekPolyComputeTriangleNormal(facet[0], facet[1], facet[2]));
    text += "\n outer loop";
    for (const VekMathPoint& corner : facet) {
      text += "\n  vertex";
      vek::mesh::AppendCoordinates(text, corner.AsVector());
    }
    text += "\n endloop\nendfacet\n";
  }
  return text + "endsolid mesh\n";
}

}  // namespace

VekRef<VekIPolyMesh> VekPolyFileSTL::Parse(std::string_view content) {
  FacetCollector facets;
  (IsAscii(content) ? ParseAscii : ParseBinary)(content, facets);
  return facets.GetMesh();
}

VekRef<VekIPolyMesh> VekPolyFileSTL::Read(const std::string& path) { return Parse(VekReadFile(path)); }

std::string VekPolyFileSTL::Print(const VekIPolyMesh& mesh, Format format) {
  const bool binary = format == Format::kBinary;
  // Binary coordinates are narrowed to float, so their limit is lower: 1e39 fits a double but not
  // a float.
  vek::mesh::RequireWritable(mesh, binary ? std::numeric_limits<float>::max() : std::numeric_limits<double>::max());
  return binary ? PrintBinary(mesh) : PrintAscii(mesh);
}

// The whole text is built before the file is touched, so a failure thrown while printing leaves an
// existing file as it was.
void VekPolyFileSTL::Write(const std::string& path, const VekIPolyMesh& mesh, Format format) {
  VekWriteFile(path, Print(mesh, format));
}
