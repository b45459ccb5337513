#pragma once

#include <vek/geometry/factory.h>
#include <vek/topology/journal/journal.h>

#include "curve/clean/level_flags.h"
#include "curve/clean/options.h"
#include "curve/clean/tracer.h"

namespace korvex::clean {

/// What every phase of one run reads.
struct Context {
  VekGeoFactory& factory;
  VekTopData top_data;  ///< without journal
  const Options& options;
  LevelFlags levels;
  const Tracer& trace;
  const VekBody* shell;  ///< null for a clean in space
};

}  // namespace korvex::clean
