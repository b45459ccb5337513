#pragma once

#include <vek/base/export.h>
#include <vek/topology/fwd.h>
#include <vek/topology/oriented.h>

#include <ranges>
#include <span>
#include <vector>

// New domains on existing cells. No cell is made or changed, so there is nothing to journal.

/// Sorts edges into chains that run as far as exactly two of them meet at a vertex. Chains come in the order of their
/// earliest edge, which keeps its sign and starts a closed chain. Linear time.
VEK_API std::vector<std::vector<VekOrientedEdge>> VekChainEdges(std::span<const VekOrientedEdge> edges);

/// Sorts faces into groups that are joined by edges which bound exactly two of them. Faces keep their order. The first
/// of a group keeps its sign and the others get the sign that agrees with it; a one-sided group throws. Linear time.
VEK_API std::vector<std::vector<VekOrientedFace>> VekGroupFaces(std::span<const VekOrientedFace> faces);

/// Adds the cells to a body that is open to edits, and returns the new domains: lumps, shells (`VekGroupFaces`), wires
/// (`VekChainEdges`), then isolated vertices. A cell that is listed twice counts once.
VEK_API std::vector<VekDomain*> VekCreateTopCreateDomains(VekBody& body, std::span<const VekOrientedCell> cells);

/// The same for cells without signs.
template <std::ranges::range Cells>
requires std::convertible_to<std::ranges::range_reference_t<const Cells>, VekCell*> std::vector<VekDomain*>
VekCreateTopCreateDomains(VekBody& body, const Cells& cells) {
  std::vector<VekOrientedCell> oriented;
  for (VekCell* cell : cells) oriented.push_back({cell, 1});
  return VekCreateTopCreateDomains(body, std::span<const VekOrientedCell>(oriented));
}

/// Adds to `target` a new domain on the same cells for each domain of `source`, and returns them. With `invert`, wires
/// run the other way and shells face the other way.
VEK_API std::vector<VekDomain*> VekCreateTopToolsDuplicateDomains(const VekBody& source, VekBody& target,
                                                                  bool invert = false);

/// The same for one domain.
VEK_API VekDomain* VekCreateTopToolsDuplicateDomains(const VekDomain& source, VekBody& target, bool invert = false);
