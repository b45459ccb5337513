#pragma once

// Intermediate shapes of a thickening, saved to model files for whoever debugs it.

#include <vek/geometry/fwd.h>

#include <TopoDS_Shape.hxx>
#include <initializer_list>
#include <string_view>

namespace vek::thick {

/// Saves the shapes that are not null, each made a body for the while, when the debug switch `name` is on. A save
/// never fails its caller: what goes wrong is traced.
void SaveForDebugging(VekGeoFactory& factory, std::string_view name, std::initializer_list<TopoDS_Shape> shapes);

}  // namespace vek::thick
