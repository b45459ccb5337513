#pragma once

#include <vek/base/counted.h>
#include <vek/topology/oriented.h>

#include <algorithm>
#include <vector>

namespace vek::topology {

/// The lowest rank that `holder` has among the places; 0 when it has none.
template <class Holder>
int FindRank(std::span<const VekPlace<Holder>> places, const Holder* holder) {
  int rank = 0;
  for (const VekPlace<Holder>& place : places) {
    if (place.holder == holder && (rank == 0 || place.rank < rank)) rank = place.rank;
  }
  return rank;
}

/// The first loop or shell is the outer one.
inline VekOrientation LocationOfRank(int rank) {
  return rank == 0 ? kVekUnknownOrientation : rank == 1 ? kVekPositive : kVekNegative;
}

/// Forgets one place. The newest holders tend to go first, so the search runs from the back.
template <class Holder>
void ErasePlace(std::vector<VekPlace<Holder>>& places, const Holder* holder, std::size_t rank) {
  const auto found = std::find_if(places.rbegin(), places.rend(), [&](const VekPlace<Holder>& place) {
    return place.holder == holder && place.rank == static_cast<int>(rank);
  });
  places.erase(std::next(found).base());
}

/// Takes the domain of a rank out of a holder's list, moves the later ones up, and returns the hold on it.
template <class Holder, class Domain>
VekRef<Domain> EraseListed(std::vector<VekRef<Domain>>& list, int rank, Holder* holder,
                           std::vector<VekPlace<Holder>> VekDomain::*places) {
  for (std::size_t i = rank - 1; i < list.size(); ++i) ErasePlace(list[i].Get()->*places, holder, i + 1);
  VekRef<Domain> erased = std::move(list[rank - 1]);
  list.erase(list.begin() + (rank - 1));
  for (std::size_t i = rank - 1; i < list.size(); ++i) {
    (list[i].Get()->*places).push_back({holder, static_cast<int>(i) + 1});
  }
  return erased;
}

}  // namespace vek::topology
