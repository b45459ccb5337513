#pragma once

#include <vek/math/point.h>
#include <vek/math/tolerance.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include <vector>

namespace korvex::parting {

struct FaceSide {
  VekFace* face = nullptr;
  /// +1 ahead of the motion, -1 behind it, 0 where it slides along the face.
  int side = 0;
};

/// The side of each face of the solids of a body, for the motion of linear velocity `linear` and rotation vector
/// `angular`, in the order of lumps, volumes, shells and faces. A face's side is taken at a point well inside it, from
/// its outward normal. Shells that bound no solid, and faces without a surface, get none. With an `eye`, the motion at
/// each point runs along the ray from the eye, and `linear` serves only at the eye itself.
std::vector<FaceSide> ComputeFaceSides(const VekTolerance& tolerance, const VekBody& body, const VekMathVector& linear,
                                       const VekMathVector& angular, const VekMathPoint* eye = nullptr);

}  // namespace korvex::parting
