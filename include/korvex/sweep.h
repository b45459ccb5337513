#pragma once

// Sweeps, lofts, spines and their reports, in one include.
// The kernel headers that its callers need come with it: geometry, laws, topology, wires and model files.

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/occt/model_file.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/topology.h>

#include <korvex/sweep/dynamic_solid_sweep.h>
#include <korvex/sweep/extruder_by_sweep.h>
#include <korvex/sweep/extruder_curve_index.h>
#include <korvex/sweep/grid_of_surfaces.h>
#include <korvex/sweep/road_sweep.h>
#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/sweep_codes.h>
#include <korvex/sweep/sweep_report.h>
#include <korvex/sweep/top_sweep.h>
#include <korvex/sweep/topological_spine.h>
#include <korvex/sweep/topological_sweep.h>
#include <korvex/sweep/wire_skin_circle_sweep.h>
