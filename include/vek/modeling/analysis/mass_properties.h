#pragma once

#include <vek/base/export.h>
#include <vek/math/point.h>

class VekBody;
class VekCell;
class VekDomain;

/// The measures of a body, a domain or a cell, integrated on its exact geometry to about 1e-9 relative.
struct VekDynMassProperties3D {
  /// Of all edges, each counted once.
  double length = 0;
  /// Of all faces, each counted once.
  double area = 0;
  /// Within the solids and the closed shells; negative where they are inside out.
  double volume = 0;
  /// The centre of gravity of the cells of the highest dimension.
  VekMathPoint center;
};

VEK_API VekDynMassProperties3D VekDynCreateMassProperties3D(const VekBody& body);
VEK_API VekDynMassProperties3D VekDynCreateMassProperties3D(const VekDomain& domain);
VEK_API VekDynMassProperties3D VekDynCreateMassProperties3D(const VekCell& cell);
