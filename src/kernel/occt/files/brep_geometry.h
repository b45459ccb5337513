#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

#include "occt/files/brep_tokens.h"

// The geometry records of a BREP text, each checked before anything is built from it.
namespace vek::occt {

gp_Pnt ReadPoint(BrepTokens& in);
Handle(Geom2d_Curve) ReadCurve2d(BrepTokens& in);
Handle(Geom_Curve) ReadCurve(BrepTokens& in);
Handle(Geom_Surface) ReadSurface(BrepTokens& in);

}  // namespace vek::occt
