/*
 * Picks the STL or the OBJ format by the extension of a path, for reading and writing alike, and
 * refuses other extensions.
 */
#include <vek/base/error.h>
#include <vek/base/file.h>
#include <vek/mesh/mesh_files.h>

namespace {

bool IsStl(const std::string& path) {
  const std::string extension = VekFileExtension(path);
  if (extension != "stl" && extension != "obj") {
    VekThrow<VekInputError>("MeshFileUnknownFormat", VekText(path, " is neither an STL nor an OBJ file"));
  }
  return extension == "stl";
}

}  // namespace

VekRef<VekIPolyMesh> VekReadMeshFile(const std::string& path) {
  return IsStl(path) ? VekPolyFileSTL::Read(path) : VekPolyFileOBJ::Read(path);
}

void VekWriteMeshFile(const std::string& path, const VekIPolyMesh& mesh) {
  // The whole text is made before the file is written, so a mesh that cannot be printed throws
  // first.
  VekWriteFile(path, IsStl(path) ? VekPolyFileSTL::Print(mesh) : VekPolyFileOBJ::Print(mesh));
}
