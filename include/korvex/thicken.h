#pragma once

// The thicken, in one include, with the kernel headers that its callers need.

#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <korvex/thicken/thicken_op.h>
