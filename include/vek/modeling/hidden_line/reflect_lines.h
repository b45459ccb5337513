#pragma once

#include <vek/modeling/hidden_line/view.h>

#include <vector>

class VekBody;
class VekFace;
class VekGeoFactory;

/// The reflect lines of the faces of a body: wires of exact curves where the face normal is normal to the view vector.
/// Spheres, cylinders, cones and tori seen along their axis or from a point on it give circles and lines; other
/// faces are traced in their parameters and fitted. A face that is grazed everywhere, such as a plane along the view,
/// gives no curve. A body without any reflect line throws "TopOpIntDraftInitialization". The wire body is claimed for
/// the caller.
VEK_API VekBody* VekCreateTopReflectLine(VekGeoFactory& factory, const VekBody& body, const VekReflectView& view);

/// The same for some faces of the body only, such as the outer skin of a solid with voids. An empty list means all
/// faces.
VEK_API VekBody* VekCreateTopReflectLine(VekGeoFactory& factory, const VekBody& body, const VekReflectView& view,
                                         const std::vector<const VekFace*>& faces);
