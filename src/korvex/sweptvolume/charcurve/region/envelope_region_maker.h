#pragma once

#include <vek/topology/operator/top_data.h>

class VekBody;
class VekGeoFactory;

namespace korvex::sweptvolume {

struct NoxVswpEnvFaceDef;

/// The one-face body of a trimmed envelope surface, or null. A definition without a ring gives the skin of the whole
/// surface only when "VSWP_TRIMMED_SURFACE" is 0.
VekBody* VolumetricSweepMakeTrimmedFace(const NoxVswpEnvFaceDef& def, VekGeoFactory& factory,
                                        const VekTopData& top_data);

}  // namespace korvex::sweptvolume
