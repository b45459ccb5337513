#pragma once

#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

#include <vector>

#include "parting/view_field.h"

namespace korvex::parting {

/// The curves on the faces of a body along which the normal is at right angles to the view: the lines where a face
/// turns from facing the view to facing away from it. Faces that graze the view all over, such as a plane along a
/// fixed direction, give none. Spheres and cylinders give their circles and lines; other surfaces have the zero set
/// of n.v traced in their parameter plane, its points found to the last digit and a spline laid through them.
///
/// Each curve is claimed for the caller. Curves may run a little past the border of the faces that they cross.
std::vector<VekCurve*> FindGrazingCurves(VekGeoFactory& factory, const VekBody& body, const ViewField& view,
                                         const std::vector<const VekFace*>& faces);

}  // namespace korvex::parting
