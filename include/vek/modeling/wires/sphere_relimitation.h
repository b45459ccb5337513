#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/operator/top_data.h>

class VekBody;

/// The parts of wires that are within `radius` of a vertex of `centers`: a new body, claimed for the caller, whose
/// edges keep their curves and links. Null when there are none.
VEK_API VekBody* RelimitWireBySphere(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& centers,
                                     const VekBody& wires, double radius);
