/*
 * Splits the text of a mesh file into lines, words and numbers, and prints coordinates. WordReader
 * holds a view of what is left and cuts from its front whatever it hands out, so the text must
 * outlive both the reader and its words.
 */
#include "mesh/mesh_text.h"

#include <vek/base/error.h>

#include <algorithm>
#include <charconv>

namespace vek::mesh {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

}  // namespace

void RejectFile(std::string_view reason) {
  VekThrow<VekInputError>("MeshFileDamaged", VekText("the mesh file is damaged: ", reason));
}

void RequireWritable(const VekIPolyMesh& mesh, double limit) {
  for (const VekMathPoint& point : mesh.GetPositions()) {
    // Comparisons with NaN are false, so NaN ends up at the throw as well.
    if (std::abs(point.x) <= limit && std::abs(point.y) <= limit && std::abs(point.z) <= limit) continue;
    VekThrow<VekInputError>("MeshNotWritable", "the mesh has a coordinate that the file format cannot hold");
  }
}

std::string_view WordReader::NextWord() {
  // With only blanks left the search gives npos; the minimum keeps the cut within the text.
  rest_.remove_prefix(std::min(rest_.find_first_not_of(kBlanks), rest_.size()));
  const std::string_view word = rest_.substr(0, rest_.find_first_of(kBlanks));
  rest_.remove_prefix(word.size());
  return word;
}

std::string_view WordReader::RestOfLine() {
  const std::string_view line = rest_.substr(0, rest_.find_first_of("\r\n"));
  // One break character goes with the line, so "a\r\nb" yields "a", an empty line and "b".
  rest_.remove_prefix(std::min(line.size() + 1, rest_.size()));
  return line;
}

double WordReader::NextNumber() {
  std::string_view word = NextWord();
  // from_chars does not accept a leading plus.
  if (word.starts_with('+')) word.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The number must fill the word, so "1.5x" is refused. from_chars also reads "inf" and "nan",
  // hence the last test.
  if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
    RejectFile("a coordinate is missing or is not a finite number");
  }
  return value;
}

// Braces evaluate from left to right, which keeps x, y and z in file order.
VekMathPoint WordReader::NextPoint() { return VekMathPoint{NextNumber(), NextNumber(), NextNumber()}; }

void AppendCoordinates(std::string& text, const VekMathVector& coordinates) {
  for (int axis = 0; axis < 3; ++axis) {
    // The longest shortest form of a double takes 24 characters.
    char digits[32];
    text += ' ';
    text.append(digits, std::to_chars(std::begin(digits), std::end(digits), coordinates[axis]).ptr);
  }
}

}  // namespace vek::mesh
