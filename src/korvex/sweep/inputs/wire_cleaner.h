#pragma once

#include <vek/topology/fwd.h>

namespace korvex::sweep {

struct RunData;

enum class CleanMode { kSpine = 1, kGuide = 2, kProfile = 3 };

/// What a clean may do to a wire.
struct DeformationParameters {
  double least_gap;  // Defects below these two are left alone.
  double least_angle;
  double curvature_threshold;
  bool reduces_cells;
  double max_deformation;
  double small_curves_max_length;
  double lay_down_tolerance;
};

/// The cleaned wire, or the wire itself when the clean changes nothing or fails. A failure is a warning, unless the
/// clean had to lay the wire down and nothing else can.
VekBody& CleanWireBody(RunData& run, CleanMode mode, VekBody& wire, VekBody* support, bool pseudo);

}  // namespace korvex::sweep
