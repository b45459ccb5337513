#pragma once

#include <vek/geometry/fwd.h>

#include <Adaptor2d_Curve2d.hxx>
#include <Adaptor3d_Curve.hxx>
#include <Adaptor3d_Surface.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

#include "geometry/occt/convert.h"

// Our geometry as Open CASCADE's. Handles are untrimmed, and those of NURBS are the ones that our objects evaluate:
// copy a handle before changing it. All functions throw only kernel errors.

namespace vek::geometry {

struct OcctCurve {
  Handle(Geom_Curve) handle;
  CurveParamMap map;
  double error = 0;  ///< the distance between the two curves at corresponding parameters; 0 unless approximated
};

struct OcctCurve2d {
  Handle(Geom2d_Curve) handle;
  CurveParamMap map;
};

struct OcctSurface {
  Handle(Geom_Surface) handle;
  SurfaceParamMap map;
  double error = 0;  ///< as for a curve
};

/// Exact for lines, conics and NURBS, for p-curves on planes, for rulings, parallels and iso-curves of NURBS, and for
/// edge curves on these. Any other curve is approximated on `limits`, at its own parameters, to a thousandth of the
/// resolution.
OcctCurve ToOcct(const VekCurve& curve, const VekCrvLimits& limits);
OcctCurve ToOcct(const VekCurve& curve);

/// Exact for every surface of this module whose profile is. Others are approximated on `limits`.
OcctSurface ToOcct(const VekSurface& surface, const VekSurLimits& limits);
OcctSurface ToOcct(const VekSurface& surface);

/// The p-curve in the parameter plane of the Open CASCADE surface that `surface_map` leads to. Exact for the p-curves
/// of this module; others are approximated on their current limits.
OcctCurve2d ToOcct2d(const VekPCurve& curve, const SurfaceParamMap& surface_map);

struct CurveAdaptor {
  Handle(Adaptor3d_Curve) handle;
  CurveParamMap map;
};

struct Curve2dAdaptor {
  Handle(Adaptor2d_Curve2d) handle;
  CurveParamMap map;
};

struct SurfaceAdaptor {
  Handle(Adaptor3d_Surface) handle;
  SurfaceParamMap map;
};

/// Adaptors bounded by `limits`, which are in our parameters. That of a curve is never an approximation: where there is
/// no exact handle, it evaluates our curve.
CurveAdaptor Adapt(const VekCurve& curve, const VekCrvLimits& limits);
Curve2dAdaptor Adapt2d(const VekPCurve& curve, const VekCrvLimits& limits, const SurfaceParamMap& surface_map);
SurfaceAdaptor Adapt(const VekSurface& surface, const VekSurLimits& limits);

}  // namespace vek::geometry
