#pragma once

// Blends between wires and curves, in one include, with the kernel headers that their callers need.

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <korvex/blend/advanced_prism.h>
#include <korvex/blend/blend_curve.h>
#include <korvex/blend/parallel.h>
#include <korvex/blend/rib.h>
#include <korvex/blend/top_blend.h>
#include <korvex/blend/topological_blend.h>
#include <korvex/blend/variable_fillet_spine_tools.h>
