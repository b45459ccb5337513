#pragma once

#include <korvex/printing/orientation_values.h>
#include <vek/math/box.h>
#include <vek/math/transformation.h>
#include <vek/mesh/mesh.h>
#include <vek/topology/fwd.h>

#include <optional>
#include <variant>
#include <vector>

/// One part given to print set-up.
struct VekPrintSetupPart {
  enum Kind { kBodies = 0, kBox = 1, kMesh = 2 };

  /// Exact bodies (not owned), a box, or a shared mesh.
  std::variant<std::vector<VekBody*>, VekMathBox, VekRef<VekIPolyMesh>> geometry;
  int count = 0;
  std::optional<VekPrintSetupOrientationTarget> target;
  VekPrintSetupOrientationConstraint constraint;
  /// What the orientation pass found: the score and the motion that every placement is composed with.
  double optimized_value = 0;
  VekMathTransformation orientation;

  Kind GetKind() const { return static_cast<Kind>(geometry.index()); }
  int GetNbBodies() const {
    const auto* bodies = std::get_if<kBodies>(&geometry);
    return bodies ? static_cast<int>(bodies->size()) : 0;
  }
};
