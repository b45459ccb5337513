#pragma once

#include <vek/mesh/mesh.h>

#include <string>
#include <string_view>

namespace vek::mesh {

/// Throws "MeshFileDamaged".
[[noreturn]] void RejectFile(std::string_view reason);
/// Throws "MeshNotWritable" unless every coordinate is finite and at most `limit` in size.
void RequireWritable(const VekIPolyMesh& mesh, double limit);

/// Hands out a text word by word or line by line.
class WordReader {
 public:
  explicit WordReader(std::string_view text) : rest_(text) {}

  /// Empty at the end of the text.
  std::string_view NextWord();
  std::string_view RestOfLine();
  bool IsAtEnd() const { return rest_.empty(); }
  /// Three finite numbers, or the file is rejected.
  VekMathPoint NextPoint();

 private:
  double NextNumber();

  std::string_view rest_;
};

/// Appends the coordinates, each after a space, in the shortest form that reads back to the same value.
void AppendCoordinates(std::string& text, const VekMathVector& coordinates);

}  // namespace vek::mesh
