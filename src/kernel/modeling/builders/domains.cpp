/*
 * Sorts loose cells into domains and adds them to a body, and copies domains from one body to
 * another. Edges are strung into chains and faces spread into groups across the edges they share;
 * in both, the first cell in input order sets the direction and the rest are turned to agree with
 * it. Volumes and vertices get a domain each. Creation runs through the grouping functions first,
 * and the body is touched only at the end.
 */
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "modeling/builders/input_errors.h"

using namespace vek::modeling;

namespace {

/// Walks from edge to edge through the vertices at which exactly two of them meet.
class EdgeChainer {
 public:
  explicit EdgeChainer(std::span<const VekOrientedEdge> edges) : edges_(edges), used_(edges.size()) {
    for (std::size_t i = 0; i < edges.size(); ++i) {
      for (const VekVertex* vertex : edges[i]->GetVertices()) meeting_[vertex].push_back(i);
    }
  }

  std::vector<std::vector<VekOrientedEdge>> MakeChains() {
    std::vector<std::vector<VekOrientedEdge>> chains;
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      if (used_[i]) continue;
      used_[i] = true;
      // The walk ahead must come first: it uses up a closed ring whole, and the walk back then
      // finds nothing. The walk back yields edges leading away from the seed, so both their order
      // and their directions are turned round. With b as seed between a and c, ahead is [c], back
      // is [a reversed], and the chain becomes [a, b, c].
      const std::vector<VekOrientedEdge> ahead = Follow(edges_[i]);
      std::vector<VekOrientedEdge>& chain = chains.emplace_back(Follow(edges_[i].Reversed()));
      std::ranges::reverse(chain);
      for (VekOrientedEdge& edge : chain) edge = edge.Reversed();
      chain.push_back(edges_[i]);
      chain.insert(chain.end(), ahead.begin(), ahead.end());
    }
    return chains;
  }

 private:
  // Expects `last` to be marked as used already. The direction of each follower comes from the
  // vertex where it is entered; the one given in the input is ignored.
  std::vector<VekOrientedEdge> Follow(VekOrientedEdge last) {
    std::vector<VekOrientedEdge> followers;
    while (true) {
      const VekVertex& vertex = *last->GetEndVertex(last.orientation);
      const std::vector<std::size_t>& pair = meeting_.at(&vertex);
      // Stops at a free end, at a branch of three or more edges, and where a ring closes. Past
      // this test exactly one of the two is unused, since the edge just walked is the other.
      if (pair.size() != 2 || (used_[pair[0]] && used_[pair[1]])) return followers;
      const std::size_t next = used_[pair[0]] ? pair[1] : pair[0];
      used_[next] = true;
      last = followers.emplace_back(edges_[next].cell, edges_[next]->GetSideOf(vertex));
    }
  }

  std::span<const VekOrientedEdge> edges_;
  std::vector<bool> used_;
  std::unordered_map<const VekVertex*, std::vector<std::size_t>> meeting_;
};

struct FaceUse {
  std::size_t face;
  VekOrientation side;
};

template <class Cell>
std::vector<VekOriented<Cell>> Only(std::span<const VekOrientedCell> cells) {
  std::vector<VekOriented<Cell>> chosen;
  std::unordered_set<const VekCell*> seen;
  for (const auto [cell, sign] : cells) {
    if (!cell) ThrowNull("a cell to make a domain of is null");
    Cell* const typed = cell->template As<Cell>();
    // Cells of another kind are passed over. A cell that is listed twice counts once, with the
    // sign of its first entry, and a sign of zero counts as positive.
    if (typed && seen.insert(cell).second) chosen.push_back({typed, sign < 0 ? kVekNegative : kVekPositive});
  }
  return chosen;
}

VekDomain& CreateLike(const VekDomain& source) {
  VekGeoFactory& factory = source.GetFactory();
  if (const auto* point = source.As<VekVertexDomain>()) return *VekVertexDomain::Create(*point->GetVertex());
  // A polyhedral domain has a dimension too, so it has to be caught before the choice by dimension
  // below.
  if (const auto* poly = source.As<VekPolyDomain>()) {
    return *VekPolyDomain::Create(factory, poly->GetPolyBody(), poly->GetDimension());
  }
  VekDomain* copy = nullptr;
  if (source.GetDimension() == 1) copy = VekWire::Create(factory);
  if (source.GetDimension() == 2) copy = VekShell::Create(factory);
  if (source.GetDimension() == 3) copy = VekLump::Create(factory);
  for (const auto [cell, sign] : source.GetOrientedCells()) copy->AddCell(*cell, sign);
  return *copy;
}

}  // namespace

std::vector<std::vector<VekOrientedEdge>> VekChainEdges(std::span<const VekOrientedEdge> edges) {
  return EdgeChainer(edges).MakeChains();
}

std::vector<std::vector<VekOrientedFace>> VekGroupFaces(std::span<const VekOrientedFace> faces) {
  std::unordered_map<const VekEdge*, std::vector<FaceUse>> uses;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (const auto [edge, side] : faces[i]->GetOrientedEdges()) uses[edge].push_back({i, side});
  }

  std::vector<std::vector<VekOrientedFace>> groups;
  std::vector<VekOrientation> signs(faces.size(), kVekUnknownOrientation);
  for (std::size_t seed = 0; seed < faces.size(); ++seed) {
    if (signs[seed] != kVekUnknownOrientation) continue;
    signs[seed] = faces[seed].orientation;
    std::vector<std::size_t> members = {seed};
    for (std::size_t next = 0; next < members.size(); ++next) {
      const std::size_t face = members[next];
      for (const auto [edge, side] : faces[face]->GetOrientedEdges()) {
        const std::vector<FaceUse>& pair = uses.at(edge);
        // Faces do not join across a free border, across an edge with three or more uses, or
        // across a seam that one face uses twice.
        if (pair.size() != 2 || pair[0].face == pair[1].face) continue;
        const FaceUse& other = pair[pair[0].face == face];
        // Neighbours agree when they run along their common edge in opposite directions. If both
        // use it positively and this face has sign +1, the other gets -(1 * 1 * 1) = -1 and is
        // flipped; if their uses differ, it gets +1.
        const auto sign = static_cast<VekOrientation>(-signs[face] * side * other.side);
        // A face reached again by another way must get the same sign. Both comparisons need the
        // old sign, so the assignment comes last.
        if (signs[other.face] == -sign) ThrowBadGeometry("the faces make a skin that has only one side");
        if (signs[other.face] != sign) members.push_back(other.face);
        signs[other.face] = sign;
      }
    }
    // The spread finds faces in the order of adjacency; sorting brings back that of the input.
    std::ranges::sort(members);
    std::vector<VekOrientedFace>& group = groups.emplace_back();
    for (const std::size_t face : members) group.push_back({faces[face].cell, signs[face]});
  }
  return groups;
}

std::vector<VekDomain*> VekCreateTopCreateDomains(VekBody& body, std::span<const VekOrientedCell> cells) {
  VekGeoFactory& factory = body.GetFactory();
  const VekFactoryScope scope(factory);
  std::vector<VekDomain*> domains;
  // A null cell or a one-sided skin throws here, before the first domain is created.
  const auto face_groups = VekGroupFaces(Only<VekFace>(cells));
  for (const auto [volume, sign] : Only<VekVolume>(cells)) {
    domains.emplace_back(VekLump::Create(factory))->AddCell(*volume, sign);
  }
  for (const auto& group : face_groups) domains.push_back(VekShell::Create(factory, group));
  for (const auto& chain : VekChainEdges(Only<VekEdge>(cells))) domains.push_back(VekWire::Create(factory, chain));
  for (const auto vertex : Only<VekVertex>(cells)) domains.push_back(VekVertexDomain::Create(*vertex.cell));
  // Added in the order lumps, shells, wires, vertices, which is also the order of the returned
  // list.
  for (VekDomain* domain : domains) body.AddDomain(*domain);
  return domains;
}

VekDomain* VekCreateTopToolsDuplicateDomains(const VekDomain& source, VekBody& target, bool invert) {
  const VekFactoryScope scope(target.GetFactory());
  if (invert && source.As<VekPolyDomain>()) ThrowInvalidType("a polyhedral domain cannot be inverted");
  VekDomain& copy = CreateLike(source);
  // Only wires and shells are turned round; lumps and vertex domains are copied as they are, even
  // with `invert`.
  if (invert && (copy.GetDimension() == 1 || copy.GetDimension() == 2)) copy.Reverse();
  target.AddDomain(copy);
  return &copy;
}

std::vector<VekDomain*> VekCreateTopToolsDuplicateDomains(const VekBody& source, VekBody& target, bool invert) {
  // The list is a copy of its own, so its entries can be overwritten, and domains added to
  // `target` do not lengthen the loop even if both bodies are the same.
  std::vector<VekDomain*> copies = source.GetDomains();
  for (VekDomain*& domain : copies) domain = VekCreateTopToolsDuplicateDomains(*domain, target, invert);
  return copies;
}
