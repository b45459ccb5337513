#pragma once

#include <vek/freeform/extrusion/extruder.h>
#include <vek/topology/journal/journal.h>

#include <vector>

#include "freeform/extrusion/course.h"

namespace vek::freeform {

/// Builds what profiles sweep along a centre (see `VekSweep`), before any solid option.
struct Sweeper {
  /// The extruder must have been given its bodies. The courses run along the centre, or along parts of it. Where faces
  /// do not meet it throws, and `vertices_in_error` has the centre's vertices at fault.
  VekBody& Sweep(std::vector<Course> profiles, std::vector<Course> centers, VekNoxJournalList* journal) const;

  VekGeoFactory& factory;
  VekExtruder& extruder;
  const VekBody& center;
  bool checks_twist;
  std::vector<VekRef<VekVertex>>& vertices_in_error;
};

}  // namespace vek::freeform
