#pragma once

#include <vek/base/export.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>

#include <vector>

class VekBody;
class VekGeoFactory;
class VekTopData;

/// The pieces of a motion's time, in order.
using VekVswpIntervalList = std::vector<VekMathInterval>;

/// Appends to `list` the pieces of [low, high] between the motion's breaks of that order (1: the velocity jumps, 2:
/// the acceleration does too); a piece that overlaps the interval by less than `tolerance` is left out.
KORVEX_API void VolumetricSweepSplitMotion(const VekBodyMotionImpl& motion, const VekMathInterval& interval, int order,
                                           VekVswpIntervalList& list, double tolerance);

/// A copy of the body placed by the motion at time t, or null when t lies beyond the motion's limits by more than the
/// factory's relative tolerance. With a journal, each cell is reported as carried on by its image.
KORVEX_API VekBody* VolumetricSweepCreateMotionSnapshot(VekGeoFactory& factory, const VekTopData& top_data,
                                                        const VekBodyMotionImpl& motion, double t, const VekBody& body,
                                                        VekMotionSide side = VekMotionSide::kRight);
