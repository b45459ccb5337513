#pragma once

// The volumetric sweep's tools, in one include, with the kernel headers that its callers need.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <korvex/sweptvolume/motion_pieces.h>
#include <korvex/sweptvolume/tool_profile.h>
