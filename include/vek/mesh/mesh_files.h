#pragma once

#include <vek/mesh/poly_body.h>

#include <string>
#include <string_view>

// Mesh files are untrusted. One that is cut short or malformed, holds no triangle or has a coordinate that is not
// finite throws VekInputError "MeshFileDamaged"; one that cannot be opened throws as VekReadFile and VekWriteFile do.

/// STL files. Reading takes either form, welds equal positions and drops the triangles that collapse thereby; the
/// stored normals are ignored.
class VEK_API VekPolyFileSTL {
 public:
  enum class Format {
    kBinary,  ///< Single precision.
    kAscii,   ///< Keeps positions bit for bit.
  };

  static VekRef<VekIPolyMesh> Parse(std::string_view content);
  static VekRef<VekIPolyMesh> Read(const std::string& path);
  /// Throws VekInputError "MeshNotWritable" for a coordinate that the format cannot hold.
  static std::string Print(const VekIPolyMesh& mesh, Format format = Format::kBinary);
  static void Write(const std::string& path, const VekIPolyMesh& mesh, Format format = Format::kBinary);
};

/// OBJ files, which keep positions and numbering. Reading takes vertices and faces, and cuts polygons into triangles.
class VEK_API VekPolyFileOBJ {
 public:
  static VekRef<VekIPolyMesh> Parse(std::string_view content);
  static VekRef<VekIPolyMesh> Read(const std::string& path);
  /// Throws VekInputError "MeshNotWritable" for a coordinate that is not finite.
  static std::string Print(const VekIPolyMesh& mesh);
  static void Write(const std::string& path, const VekIPolyMesh& mesh);
  static void Write(const std::string& path, const VekPolyBody& body);
};

/// Reads or writes binary STL or OBJ, by the extension; any other throws VekInputError "MeshFileUnknownFormat".
VEK_API VekRef<VekIPolyMesh> VekReadMeshFile(const std::string& path);
VEK_API void VekWriteMeshFile(const std::string& path, const VekIPolyMesh& mesh);
