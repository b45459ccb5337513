#include "support/build_frame.h"

#include <vek/mesh/conversion.h>

namespace korvex::support {
namespace {

// A plane that is rebuilt from its normal, as in a replay, answers a normal that differs in the last bits. Rounding
// those away gives it the same frame, and so the same triangles.
constexpr double kNormalStep = 0x1p-42;
// How far below the plane rounding can put a part that rests on it, as a share of its distance from the origins.
constexpr double kRestingNoise = 1e-11;

// A turn about z by minus the azimuth, then about y up to the pole. Sines and cosines come straight from the normal, so
// that an axis gives an exact matrix.
VekMath3x3Matrix RotationOntoZ(VekMathVector normal) {
  for (int axis = 0; axis < 3; ++axis) normal[axis] = std::round(normal[axis] / kNormalStep) * kNormalStep;
  normal.Normalize();
  const VekMathDirection2D azimuth(normal.x, normal.y);
  const VekMathVector east(-azimuth.y, azimuth.x, 0);
  return VekMath3x3Matrix::FromRows(east.Cross(normal), east, normal);
}

}  // namespace

BuildFrame::BuildFrame(const VekMathPlane& plane)
    : origin_(plane.GetOrigin().AsVector()), rotation_(RotationOntoZ(plane.GetNormal())) {}

bool BuildFrame::Enter(VekIPolyMesh& part) const {
  VekPolyBodyTransformOper::Transform(part, {rotation_, -(rotation_ * origin_)});
  if (!part.IsFinite()) return false;
  const VekMathBox box = part.GetBoundingBox();
  if (box.IsEmpty()) return true;
  const double reach = box.GetCenter().AsVector().Norm() + box.Diagonal() + origin_.Norm();
  return reach < VekMathInfinite && box.GetLow().z >= -kRestingNoise * reach;
}

void BuildFrame::Leave(VekIPolyMesh& mesh) const {
  VekPolyBodyTransformOper::Transform(mesh, {rotation_.Transposed(), origin_});
}

}  // namespace korvex::support
