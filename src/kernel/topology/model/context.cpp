#include <vek/topology/topology.h>

#include <algorithm>

namespace {

/// Keeps the lower of the best path so far and the path of a holder extended by a rank.
template <class Path>
void Consider(std::optional<Path>& best, std::optional<Path> holder, int rank) {
  if (!holder) return;
  *std::ranges::find(*holder, 0) = rank;
  if (!best || *holder < *best) best = holder;
}

}  // namespace

bool VekTopContext::Contains(const VekCell& cell) const {
  if (std::ranges::any_of(cell.GetPlaces(), [this](const auto& place) { return Contains(*place.holder); })) return true;
  const auto* vertex = cell.As<VekVertex>();
  return vertex && std::ranges::any_of(vertex->GetIncidentEdges(), [this](VekEdge* edge) { return Contains(*edge); });
}

bool VekTopContext::Contains(const VekDomain& domain) const {
  if (&domain == domain_ || (body_ && body_->GetRank(domain) != 0)) return true;
  return std::ranges::any_of(domain.GetPlacesInCells(), [this](const auto& place) { return Contains(*place.holder); });
}

std::optional<VekTopContext::Path> VekTopContext::Locate(const VekCell& cell) const {
  std::optional<Path> best;
  for (const auto [domain, rank] : cell.GetPlaces()) Consider(best, Locate(*domain), rank);
  if (const auto* vertex = cell.As<VekVertex>()) {
    for (const VekEdge* edge : vertex->GetIncidentEdges()) {
      Consider(best, Locate(*edge), edge->GetStartVertex() == vertex ? 1 : 2);
    }
  }
  return best;
}

std::optional<VekTopContext::Path> VekTopContext::Locate(const VekDomain& domain) const {
  if (&domain == domain_) return Path{};
  std::optional<Path> best;
  if (const int rank = body_ ? body_->GetRank(domain) : 0) best = Path{rank};
  for (const auto [cell, rank] : domain.GetPlacesInCells()) Consider(best, Locate(*cell), rank);
  return best;
}
