#pragma once

#include <Adaptor3d_Surface.hxx>
#include <ElSLib.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>

#include <optional>

namespace vek::occt {

/// The (u, v) of the foot of a point on a plane, cylinder, cone, sphere or torus, in closed form; nothing for any
/// other surface, whose feet must be searched for.
inline std::optional<gp_Pnt2d> ElementaryParameters(const Adaptor3d_Surface& surface, const gp_Pnt& point) {
  double u = 0, v = 0;
  switch (surface.GetType()) {
    case GeomAbs_Plane:
      ElSLib::Parameters(surface.Plane(), point, u, v);
      break;
    case GeomAbs_Cylinder:
      ElSLib::Parameters(surface.Cylinder(), point, u, v);
      break;
    case GeomAbs_Cone:
      ElSLib::Parameters(surface.Cone(), point, u, v);
      break;
    case GeomAbs_Sphere:
      ElSLib::Parameters(surface.Sphere(), point, u, v);
      break;
    case GeomAbs_Torus:
      ElSLib::Parameters(surface.Torus(), point, u, v);
      break;
    default:
      return std::nullopt;
  }
  return gp_Pnt2d(u, v);
}

}  // namespace vek::occt
