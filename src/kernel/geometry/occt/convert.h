#pragma once

#include <vek/geometry/parameters.h>
#include <vek/math/axis.h>

#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>

// Values to and from Open CASCADE. Positions in a parameter plane go through SurfaceParamMap instead.

namespace vek::geometry {

inline gp_Pnt ToOcct(const VekMathPoint& point) { return {point.x, point.y, point.z}; }
inline gp_Vec ToOcct(const VekMathVector& vector) { return {vector.x, vector.y, vector.z}; }
inline gp_Dir ToOcctDir(const VekMathVector& vector) { return {vector.x, vector.y, vector.z}; }
inline gp_Ax2 ToOcct(const VekMathPlane& plane) {
  return {ToOcct(plane.GetOrigin()), ToOcctDir(plane.GetNormal()), ToOcctDir(plane.GetFirstDirection())};
}
/// The frame must be orthonormal; it may be left-handed.
inline gp_Ax3 ToOcct(const VekMathAxis& frame) {
  gp_Ax3 result(ToOcct(frame.GetOrigin()), ToOcctDir(frame.GetThirdDirection()), ToOcctDir(frame.GetFirstDirection()));
  if (!frame.IsRightHanded()) result.YReverse();
  return result;
}

inline VekMathPoint FromOcct(const gp_Pnt& point) { return {point.X(), point.Y(), point.Z()}; }
inline VekMathVector FromOcct(const gp_Vec& vector) { return {vector.X(), vector.Y(), vector.Z()}; }
inline VekMathDirection FromOcct(const gp_Dir& direction) {
  return VekMathDirection::FromUnit({direction.X(), direction.Y(), direction.Z()});
}
inline VekMathPlane FromOcct(const gp_Ax2& frame) {
  return VekMathPlane::FromOrthonormal(FromOcct(frame.Location()), FromOcct(frame.XDirection()),
                                       FromOcct(frame.YDirection()));
}
inline VekMathAxis FromOcct(const gp_Ax3& frame) {
  return {FromOcct(frame.Location()), FromOcct(frame.XDirection()), FromOcct(frame.YDirection()),
          FromOcct(frame.Direction())};
}

/// The exact map between the parameter of one of our curves and that of its Open CASCADE counterpart:
/// theirs = factor x ours + shift, with a positive factor.
struct CurveParamMap {
  double factor = 1;
  double shift = 0;

  double ToOcct(double ours) const { return factor * ours + shift; }
  double FromOcct(double theirs) const { return (theirs - shift) / factor; }
  VekCrvLimits ToOcct(const VekCrvLimits& ours) const { return {ToOcct(ours.low), ToOcct(ours.high)}; }
  VekCrvLimits FromOcct(const VekCrvLimits& theirs) const { return {FromOcct(theirs.low), FromOcct(theirs.high)}; }
};

/// The exact map between the parameters of one of our surfaces and those of its Open CASCADE counterpart.
struct SurfaceParamMap {
  CurveParamMap u;  ///< of our u
  CurveParamMap v;  ///< of our v
  /// Our u is their v, and so their normal is opposite to ours. Only surfaces of revolution, and their offsets, are so.
  bool swapped = false;

  gp_Pnt2d ToOcct(const VekSurParam& ours) const {
    const VekSurParam theirs = AsAffine().Map(ours);
    return {theirs.u, theirs.v};
  }
  VekSurParam FromOcct(const gp_Pnt2d& theirs) const { return FromOcct(theirs.X(), theirs.Y()); }
  VekSurParam FromOcct(double their_u, double their_v) const {
    return {u.FromOcct(swapped ? their_v : their_u), v.FromOcct(swapped ? their_u : their_v)};
  }
  VekSurLimits ToOcct(const VekSurLimits& ours) const { return AsAffine().MapLimits(ours); }
  VekSurLimits FromOcct(const VekSurLimits& theirs) const {
    return {u.FromOcct(swapped ? theirs.v : theirs.u), v.FromOcct(swapped ? theirs.u : theirs.v)};
  }
  /// From our parameters to theirs.
  VekSurParamMap AsAffine() const {
    if (swapped) return {{v.shift, u.shift}, {0, u.factor}, {v.factor, 0}};
    return {{u.shift, v.shift}, {u.factor, 0}, {0, v.factor}};
  }
};

}  // namespace vek::geometry
