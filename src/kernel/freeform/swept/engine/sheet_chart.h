#pragma once

#include <vek/base/counted.h>
#include <vek/freeform/swept/extruded_sweep_surface.h>
#include <vek/geometry/surfaces/surface.h>

#include <functional>

namespace vek::freeform {

/// A surface, and where on it a profile arc is swept.
struct SheetChart {
  VekRef<VekSurface> surface;
  std::function<VekSurParam(VekCrvParam on_profile, VekCrvParam on_guide)> map;
  VekExtrudedSweepSurface::Parametrization parametrization;
};

}  // namespace vek::freeform
