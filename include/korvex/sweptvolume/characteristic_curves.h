#pragma once

#include <vek/base/export.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>

#include <vector>

class VekBody;
class VekCurve;
class VekEdge;
class VekGeoFactory;
class VekSoftwareConfiguration;

/// The space curve that one end of a characteristic segment draws over the whole motion: `edge` is a free edge of the
/// characteristic zone `tool` at time `time`, and the end is its start (`at_start`) or its end in the direction of its
/// loop. The end point is integrated along the boundary of its tool face from `time` to the end of the motion
/// (`forward`) or to its start; a backward curve has the negated time as its parameter, so that it rises along the
/// curve. `curve` receives the curve in the factory, or null when the march did not reach the end.
KORVEX_API void VolumetricSweepCreateBndryCurve(const VekBody& tool, const VswpAxisymBodyDef& definition,
                                                const VekEdge& edge, bool at_start, const VekBodyMotion& motion,
                                                double& time, bool forward, VekGeoFactory& factory,
                                                const VekSoftwareConfiguration* configuration, VekCurve*& curve);

/// The curves that single characteristic points draw over the whole motion: the envelope surface of the face that
/// `edge` (a free edge of the characteristic zone `tool`) grazes is integrated over the motion, and its iso-curve at
/// every front parameter of its knots is appended to `curves`. `frame_formulation` selects the frame form of the
/// envelope equations; `edge_range_only` keeps the integration within the segment's own range.
KORVEX_API void VolumetricSweepCreateSedeCurves(const VekEdge& edge, const VekBody& tool,
                                                const VswpAxisymBodyDef& definition, const VekBodyMotion& motion,
                                                bool frame_formulation, bool edge_range_only, VekGeoFactory& factory,
                                                const VekSoftwareConfiguration* configuration,
                                                std::vector<VekCurve*>& curves);
