#pragma once

// The wire utilities and wire editing, in one include.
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

#include <korvex/wire/auto_intersect.h>
#include <korvex/wire/automatic_coupling.h>
#include <korvex/wire/body_decoding.h>
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/connection_constraint.h>
#include <korvex/wire/development.h>
#include <korvex/wire/face_relimiter.h>
#include <korvex/wire/korvex_tools.h>
#include <korvex/wire/law_on_wire.h>
#include <korvex/wire/list_of_edges.h>
#include <korvex/wire/shell_orientation.h>
#include <korvex/wire/sweep_post_merger.h>
#include <korvex/wire/topo_ref_element.h>
#include <korvex/wire/wire_continuity.h>
#include <korvex/wire/wire_conversion.h>
#include <korvex/wire/wire_homogenization.h>
#include <korvex/wire/wire_on_shell_direction.h>
#include <korvex/wire/wire_reports.h>
#include <korvex/wire/wire_to_multi_forms.h>
