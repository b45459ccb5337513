#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt2d.hxx>

#include <optional>

namespace vek::split {

/// A p-curve of a stretch of a curve that lies on a face, in the parameters of the face's surface and with the curve's
/// own parameter, within the face's period. It is a line wherever a line follows the curve within `tolerance`, as
/// rulings and parallels do; otherwise a spline of low degree and few spans fitted to evenly spaced points of it, or
/// failing that cubic spans through points of it with the curve's tangents there, halved where they stray and ending
/// at the curve's knots where it turns or its third derivative may jump. Its distance to the curve is checked in space
/// at and between the points it was made from. Null when no such p-curve
/// keeps within `tolerance`, as across a pole or where the curve strays farther from the surface; `gap` is then left
/// as it is, otherwise it is the largest distance found.
/// `start_near`, parameters of the face's surface near the curve's start (the end of a p-curve made before, where the
/// curves meet), spares the search for the start over the whole surface, which on a surface of many spans costs far
/// more than the rest; the start is searched for all the same when the surface does not pass within `tolerance` of it
/// there.
Handle(Geom2d_Curve) PCurveOnFace(const Handle(Geom_Curve) & curve, double first, double last, const TopoDS_Face& face,
                                  double tolerance, double& gap, const std::optional<gp_Pnt2d>& start_near = {});

}  // namespace vek::split
