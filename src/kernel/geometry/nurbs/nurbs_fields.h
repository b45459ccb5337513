#pragma once

#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/object_stream.h>

// NURBS data in object streams. What is read is checked when a spline is made of it.

namespace vek::geometry {

void WriteNurbs(VekObjectWriter& writer, const VekNurbsCurveData& data);
void WriteNurbs(VekObjectWriter& writer, const VekNurbsSurfaceData& data);
VekNurbsCurveData ReadNurbsCurve(VekObjectReader& reader);
VekNurbsSurfaceData ReadNurbsSurface(VekObjectReader& reader);

}  // namespace vek::geometry
