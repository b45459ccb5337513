#pragma once

// The curve operators: clean curve, clean loop, projections, similar curve, parallels, in one include.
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

#include <korvex/curve/clean_curve.h>
#include <korvex/curve/clean_curve_bridge.h>
#include <korvex/curve/clean_loop_of_face.h>
#include <korvex/curve/geodesic_projection.h>
#include <korvex/curve/most_continuous.h>
#include <korvex/curve/parallel_most_continuous.h>
#include <korvex/curve/projection.h>
#include <korvex/curve/similar_curve.h>
#include <korvex/curve/simplify_parallel_tool.h>
#include <korvex/curve/smoothify.h>
#include <korvex/curve/topological_localizer.h>
