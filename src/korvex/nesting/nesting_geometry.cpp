/*
 * Checks the input of no-fit polygon operations and offers small helpers for boxes, body extents,
 * rotations about z and version levels. The functions keep no state and can be called in any
 * order. Several box helpers handle an empty box separately, because its corners do not describe
 * an extent.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <vek/base/error.h>

#include <algorithm>
#include <cmath>

// Throws an input error that names the operation if a coordinate is not finite, is too large, or
// if the two polygons have too many points between them. It returns normally for empty lists.
void RequireNoFitPolygonInput(std::span<const VekMathPoint> a, std::span<const VekMathPoint> b, const char* operation) {
  for (const std::span<const VekMathPoint> points : {a, b}) {
    for (const VekMathPoint& point : points) {
      // Comes before the magnitude test because comparisons with a NaN are false, so that test
      // alone could let one through.
      if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        VekThrow<VekInputError>("NestingNonFiniteCoordinate",
                                VekText("the ", operation, " takes only finite coordinates"));
      }
      if (std::max({std::abs(point.x), std::abs(point.y), std::abs(point.z)}) > kVekNestingMaxCoordinate) {
        VekThrow<VekInputError>(
            "NestingCoordinateOutOfRange",
            VekText("the ", operation, " takes coordinates of magnitude at most ", kVekNestingMaxCoordinate,
                    "; the point (", point.x, ", ", point.y, ", ", point.z, ") lies beyond"));
      }
    }
  }
  // Widened before multiplying: two polygons of 100,000 points give 10,000,000,000, which a 32-bit
  // integer cannot hold. The product is limited, not the single sizes, so a large polygon may
  // still go with a small one.
  const long long product = static_cast<long long>(a.size()) * static_cast<long long>(b.size());
  if (product > kVekNestingMaxPointProduct) {
    VekThrow<VekInputError>("NestingPolygonTooLarge",
                            VekText("the ", operation, " of polygons of ", a.size(), " and ", b.size(),
                                    " points is refused: their product exceeds ", kVekNestingMaxPointProduct));
  }
}

// An empty box stays empty wherever it is moved.
VekMathBox TranslateBox(const VekMathBox& box, const VekMathVector& vector) {
  return box.IsEmpty() ? VekMathBox() : VekMathBox(box.GetLow() + vector, box.GetHigh() + vector);
}

void TranslateBoxInPlace(VekMathBox& box, const VekMathVector& vector) { box = TranslateBox(box, vector); }

void TransformBox(const VekMathTransformation& transformation, VekMathBox& box) {
  if (box.IsEmpty()) return;
  box = VekMathBox(transformation * box.GetLow(), transformation * box.GetHigh());
}

VekMathBox UniteBoxes(const VekMathBox& a, const VekMathBox& b) {
  VekMathBox united = a;
  united.AddInside(b);
  return united;
}

// Grows the box point by point; with no points it stays as constructed.
VekMathBox ComputePointListBox(std::span<const VekMathPoint> points) {
  VekMathBox box;
  for (const VekMathPoint& point : points) box.AddInside(point);
  return box;
}

VekMathPoint GetBoxLowCorner(const VekMathBox& box) { return box.GetLow(); }
VekMathPoint GetBoxHighCorner(const VekMathBox& box) { return box.GetHigh(); }
double GetBoxVolume(const VekMathBox& box) { return box.Volume(); }
double GetBox2DXLength(const VekMathBox2D& box) { return box.GetHigh().x - box.GetLow().x; }
double GetBox2DYLength(const VekMathBox2D& box) { return box.GetHigh().y - box.GetLow().y; }

double ComputeBodyExtremum(const VekBody& body, const VekMathDirection& direction, VekMinMax which) {
  return VekCreateDirNewBodyExtremum(body, which, direction).value;
}

// Asks for the lowest and highest extent of the body along each axis, six queries in all. They are
// stored in pairs, as the box constructor takes them: axis 1 fills entries 2 and 3 with the
// minimum and maximum in y.
VekMathBox ComputeBodyBox(const VekBody& body) {
  double limits[6];
  const VekMathDirection axes[3] = {VekMathDirection(1, 0, 0), VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1)};
  for (int axis = 0; axis < 3; ++axis) {
    limits[2 * axis] = ComputeBodyExtremum(body, axes[axis], VekMinMax::kMin);
    limits[2 * axis + 1] = ComputeBodyExtremum(body, axes[axis], VekMinMax::kMax);
  }
  return VekMathBox(limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]);
}

double GetBoxXLength(const VekMathBox& box) { return box.GetHigh().x - box.GetLow().x; }
double GetBoxYLength(const VekMathBox& box) { return box.GetHigh().y - box.GetLow().y; }
double GetBoxZLength(const VekMathBox& box) { return box.GetHigh().z - box.GetLow().z; }

// Returns 0 for an empty box instead of multiplying differences of corners that mean nothing.
double GetBoxXYArea(const VekMathBox& box) { return box.IsEmpty() ? 0 : GetBoxXLength(box) * GetBoxYLength(box); }

double GetBox2DArea(const VekMathBox2D& box) { return box.IsEmpty() ? 0 : box.Area(); }

VekMathTransformation MakeZRotation(double angle) { return MakeZRotationWithTranslation(angle, VekMathVector()); }

VekMathTransformation MakeZRotationWithTranslation(double angle, const VekMathVector& vector) {
  return VekMathTransformation(VekMath3x3Matrix::Rotation(VekMathDirection(0, 0, 1), angle), vector);
}

// Goes through a quaternion, so the matrix must be a pure rotation, without scaling.
VekMathRotationData GetRotationAngleAndAxis(const VekMath3x3Matrix& matrix) {
  return VekMathQuaternion::RotMatrixToQuaternion(matrix).GetRotationData();
}

// The largest single component, not the length: (3, -4, 0) gives 4, where the length would be 5.
double GetMaxAbsCoordinate(const VekMathVector& vector) {
  return std::max({std::abs(vector.x), std::abs(vector.y), std::abs(vector.z)});
}

// The level itself counts as reached, the same rule as in the context's IsLevelAtLeast.
bool IsVersionLevelAtLeast(const VekSoftwareConfiguration* configuration, short level) {
  return GetNoxLevel(configuration, "Nox_Versionning") >= level;
}
