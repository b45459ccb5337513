#pragma once

// The characteristic-curve engine's sweep of one motion interval: ingress zone, envelope regions of the smooth
// sub-pieces and egress zone, handed to a result handler that closes them into the interval's volume.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>
#include <vek/topology/operator/top_data.h>

#include <memory>

class VekBody;
class VekGeoFactory;

namespace korvex::sweptvolume {

class SweepVolumeResultHandler;

/// The characteristic zone of the tool at time t: side -1 the ingress zone, +1 the egress zone.
VekBody* VolumetricSweepCreateCharZone(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& tool,
                                       const VekBodyMotion& motion, double t, int side);
/// The envelope region between two zones over the interval; `complete` tells whether it is complete.
VekBody* VolumetricSweepCreateEnvelopeRegion(const VswpAxisymBodyDef& definition, const VekBodyMotion& motion,
                                             const VekMathInterval& interval, const VekBody& ingress,
                                             const VekBody& egress, const VekBody& tool, VekGeoFactory& factory,
                                             const VekTopData& top_data, double tolerance, bool& complete);

/// The handler of the interval's volume, or null when a step gives nothing. `complete` receives whether the last
/// envelope region was complete. A kernel error removes every body the driver made and passes on.
std::unique_ptr<SweepVolumeResultHandler> VolumetricSweepCreateEnvelopeSweep(
    VekGeoFactory& factory, const VekTopData& top_data, const VswpAxisymBodyDef& definition,
    const VekBodyMotion& motion, const VekMathInterval& interval, double sweep_tolerance, double tool_tolerance,
    bool& complete);

}  // namespace korvex::sweptvolume
