#pragma once

// Corners: circular arcs on a planar support, tangent to curves or through points.

#include <korvex/corner/topological_corner.h>
