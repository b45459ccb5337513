#pragma once

#include <vek/freeform/composite/arc.h>

#include <span>
#include <vector>

#include "curve/clean/context.h"

namespace korvex::clean {

/// The neighbours on whose curve an edge lies.
enum class Confusion { kNone = 0, kPrevious = 1, kNext = 2, kBoth = 3 };

/// What sets an edge of the wire apart.
struct EdgeRole {
  bool is_fixed = false;
  bool is_junction = false;  ///< it runs along an edge between two faces, and its neighbours are on other curves
  bool is_fill = false;      ///< it only plugs a gap, and is removed
  Confusion confusion = Confusion::kNone;
};

/// The role of each edge, but for `is_fill`. Entry 0 is that of edge 1.
std::vector<EdgeRole> FindEdgeRoles(const Context& context, const VekWire& wire, const FixedCells& fixed);

/// Sets `is_fill`, given the arc of each edge, and returns the widest hole that those edges leave, or -1.
double SelectFillEdges(const Context& context, const VekWire& wire, std::span<const VekFrFArc> arcs,
                       std::vector<EdgeRole>& roles);

}  // namespace korvex::clean
