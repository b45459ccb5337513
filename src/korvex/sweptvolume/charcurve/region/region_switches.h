#pragma once

// The environment switches and trace texts that the region layer of the characteristic-curve engine shares.

#include <vek/base/environment.h>
#include <vek/geometry/surfaces.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace korvex::sweptvolume {

/// An environment switch read as an integer; none when it is not set.
inline std::optional<int> VswpIntegerSwitch(const char* name) {
  const std::optional<std::string> value = VekGetEnv(name);
  if (!value) return std::nullopt;
  return std::atoi(value->c_str());
}

/// The kind of a progenitor surface as the traces name it, with a line end.
inline const char* VswpSurfaceTypeName(const VekSurface* surface) {
  if (VekCast<VekPlane>(surface)) return "Plane\n";
  if (VekCast<VekCylinder>(surface)) return "Cylinder\n";
  if (VekCast<VekCone>(surface)) return "Cone\n";
  if (VekCast<VekSphere>(surface)) return "Sphere\n";
  if (VekCast<VekTorus>(surface)) return "Torus\n";
  return "Unknown\n";
}

}  // namespace korvex::sweptvolume
