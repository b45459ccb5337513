#include "blend/topological/blend_cut_list.h"

#include <vek/base/error.h>
#include <vek/base/text.h>

#include <algorithm>
#include <numeric>

namespace korvex::blend {

int BlendCutList::CountEdges() const {
  return std::accumulate(groups.begin(), groups.end(), 0,
                         [](int sum, const BlendCutGroup& group) { return sum + group.edges; });
}

namespace {

/// A small edge is measured by its length; one that is not small by a length far beyond the threshold, so that only
/// small ones compare.
double MeasuredLength(double length, const CutListSettings& settings) {
  return length <= settings.micro_length ? length : 1000 * settings.micro_length;
}

/// An edge too short to face a long one ends a group of its own: the junction that ends it is marked, and the one
/// that starts it (the last one, which closes the wire, for the first edge) no longer joins. Facing small edges are
/// only noted.
void MarkSmallEdges(std::array<CutListWire, 2>& wires, const CutListSettings& settings, CutListOutcome& outcome) {
  const std::size_t n = wires[0].lengths.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::array<double, 2> lengths = {MeasuredLength(wires[0].lengths[k], settings),
                                           MeasuredLength(wires[1].lengths[k], settings)};
    const std::array<bool, 2> small = {lengths[0] <= settings.micro_length, lengths[1] <= settings.micro_length};
    if (!small[0] && !small[1]) continue;
    const int only = small[0] != small[1] ? (small[0] ? 0 : 1) : -1;
    if (only >= 0 && lengths[only] < settings.tiny_length) {
      std::vector<int>& statuses = wires[only].point_statuses;
      statuses[k] = kAfterTinyEdge;
      int& before = statuses[k == 0 ? n - 1 : k - 1];
      if (before > 0) before = kPointsApart;
      continue;
    }
    outcome.small_edges.push_back({static_cast<int>(k), small});
    outcome.notes.push_back(VekText(" ---------> detection micro face ccv1[", k + 1, "] ccv2[", k + 1, "]"));
    outcome.notes.push_back(VekText(" ---------> detection micro   Length1  ", lengths[0], " et ", lengths[1]));
  }
}

}  // namespace

CutListOutcome MakeCutList(std::array<CutListWire, 2> wires, const CutListSettings& settings) {
  const std::size_t n = wires[0].lengths.size();
  for (const CutListWire& wire : wires) {
    const bool sized = wire.lengths.size() == n && wire.point_statuses.size() == n &&
                       (!wire.tangency_statuses || wire.tangency_statuses->size() == n);
    if (!sized) {
      VekThrow<VekTopOpIntError>("TopOpIntBadTopology",
                                 "the wires of a cut list have as many edges as each other, with a status and a length "
                                 "for each");
    }
  }
  CutListOutcome outcome;
  MarkSmallEdges(wires, settings, outcome);
  BlendCutGroup group;
  for (std::size_t j = 0; j < n; ++j) {
    ++group.edges;
    std::array<int, 2> statuses{};
    for (int w = 0; w < 2; ++w) {
      statuses[w] = wires[w].point_statuses[j];
      const bool breaks = wires[w].tangency_statuses && (*wires[w].tangency_statuses)[j] <= 0 && statuses[w] > 0;
      if (!breaks) continue;
      if (settings.rejects_tangency_breaks) {
        outcome.tangency_break = TangencyBreak{w, static_cast<int>(j)};
        outcome.cut_list = {};
        return outcome;
      }
      statuses[w] = kPointsApart;
    }
    group.point_statuses = statuses;
    if (j + 1 == n || statuses[0] < 1 || statuses[1] < 1) {
      outcome.cut_list.groups.push_back(group);
      group = {};
    }
  }
  return outcome;
}

}  // namespace korvex::blend
