#pragma once

// The volumetric sweep, its tools and motions, in one include, with the kernel headers that its callers need.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <korvex/sweptvolume/characteristic_zone.h>
#include <korvex/sweptvolume/envelope_region.h>
#include <korvex/sweptvolume/motion_pieces.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <korvex/sweptvolume/top_sweep_volume.h>
