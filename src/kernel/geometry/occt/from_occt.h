#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/nurbs_data.h>

#include <Geom2d_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

#include "geometry/occt/convert.h"

// Open CASCADE's geometry as ours: new, claimed objects. Analytic kinds stay analytic, with their default scales, and
// trimmed, Bezier and unclamped forms are unwrapped. Offset curves, and p-curves that are hyperbolas or parabolas, are
// approximated at their own parameters. Ranges are given in Open CASCADE's parameters and become the current limits.
// All functions throw only kernel errors.

namespace vek::geometry {

enum class Knots {
  kKept,        ///< a NURBS keeps its parameters
  kLengthLike,  ///< its knots are stretched to span about its length
};

struct ImportedCurve {
  VekCurve* curve = nullptr;
  CurveParamMap map;
};

struct ImportedPCurve {
  VekPCurve* curve = nullptr;
  CurveParamMap map;
};

struct ImportedSurface {
  VekSurface* surface = nullptr;
  SurfaceParamMap map;
};

ImportedCurve FromOcct(VekGeoFactory& factory, const Handle(Geom_Curve) & curve, const VekCrvLimits& range,
                       Knots knots = Knots::kLengthLike);

/// `range` is cut back to where the surface is defined. Of a cone, the nappe that holds the middle of `range` is made.
ImportedSurface FromOcct(VekGeoFactory& factory, const Handle(Geom_Surface) & surface, const VekSurLimits& range,
                         Knots knots = Knots::kLengthLike);

/// `curve` lies in the parameter plane of the Open CASCADE surface that `surface_map` relates to `surface`.
ImportedPCurve FromOcct2d(VekSurface& surface, const SurfaceParamMap& surface_map, const Handle(Geom2d_Curve) & curve,
                          const VekCrvLimits& range, Knots knots = Knots::kLengthLike);

/// B-splines as plain data and back, at the same parameters.
VekNurbsCurveData ToData(const Geom_BSplineCurve& curve);
VekNurbsSurfaceData ToData(const Geom_BSplineSurface& surface);
Handle(Geom_BSplineCurve) ToOcct(const VekNurbsCurveData& data);
Handle(Geom_BSplineSurface) ToOcct(const VekNurbsSurfaceData& data);

}  // namespace vek::geometry
