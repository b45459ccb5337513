#pragma once

// The nesting engine, in one include.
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

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/nesting_job_launcher.h>
#include <korvex/nesting/nesting_mesh.h>
#include <korvex/nesting/nesting_monitor.h>
#include <korvex/nesting/nesting_part.h>
#include <korvex/nesting/nesting_placement.h>
#include <korvex/nesting/nesting_polygon.h>
#include <korvex/nesting/nesting_strategies.h>
#include <korvex/nesting/nesting_strategy.h>
#include <korvex/nesting/nfp_search_structures.h>
#include <korvex/nesting/no_fit_polygon.h>
#include <korvex/nesting/orbit_no_fit_polygon.h>
#include <korvex/nesting/pallet_loading.h>
#include <korvex/nesting/piecewise_polynomial.h>
#include <korvex/nesting/placed_pair_contour.h>
#include <korvex/nesting/polygon_set_operations.h>
