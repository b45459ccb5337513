#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS_Face.hxx>

namespace vek::split {

/// A p-curve of a stretch of a curve that lies on a face, in the parameters of the face's surface and with the curve's
/// own parameter, within the face's period. It is a line wherever a line follows the curve within `tolerance`, as
/// rulings and parallels do; otherwise a spline of low degree and few spans fitted to evenly spaced points of it, or
/// failing that cubic spans through evenly spaced points with the curve's tangents there. Its distance to the curve is
/// checked in space at and between the points it was made from. Null when no such p-curve
/// keeps within `tolerance`, as across a pole; `gap` is then left as it is, otherwise it is the largest distance found.
Handle(Geom2d_Curve) PCurveOnFace(const Handle(Geom_Curve) & curve, double first, double last, const TopoDS_Face& face,
                                  double tolerance, double& gap);

}  // namespace vek::split
