#pragma once

#include <BRepAdaptor_Surface.hxx>
#include <vector>

#include "modeling/hidden_line/contours.h"

namespace vek::hidden_line {

/// A face's box in the parameters of its surface.
struct Bounds {
  double u0, u1, v0, v1;
};

/// The reflect lines of a face whose surface has no closed form of them: the zero set of n.w over the face's
/// parameter box, untrimmed, each with its curve on the surface. Stretches that run along a side of the box within
/// `resolution` are left out: the face's border takes the outline there.
std::vector<CurvePiece> TraceZeroSet(const BRepAdaptor_Surface& surface, const Bounds& bounds, const View& view,
                                     double resolution);

}  // namespace vek::hidden_line
