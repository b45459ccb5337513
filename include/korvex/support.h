#pragma once

// Support volumes for 3D printing, in one include.
// The kernel headers that its callers need come with it: geometry, laws, topology, wires and model files.

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/occt/model_file.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/topology.h>

#include <korvex/support/support_domain.h>
#include <korvex/support/support_fillet.h>
#include <korvex/support/support_generator.h>
#include <korvex/support/support_recording.h>
