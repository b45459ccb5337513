/*
 * Tells which guides lie on either side of an edge or a vertex of the profile, given its rank. The
 * constructor reads one number for each vertex of the profile's first wire, and both queries work
 * from that list: a number on the spot settles the answer, otherwise a search along the wire finds
 * one. Guide numbers become positions in the guide list as the last step. When the rules do not
 * follow numbers, the rank alone gives the answer.
 */
#include "sweep/report/journal/bounding_guides.h"

#include <algorithm>
#include <cstdlib>

namespace korvex::sweep {

BoundingGuides::BoundingGuides(ReportData& data, std::span<const SweptWire> guides, const VekBody* profile,
                               int profile_orientation)
    : rules_(data.rules),
      guides_(guides),
      has_single_answer_(guides.size() == 1 && !(rules_.precise_profile_vertices && data.is_loft)),
      orientation_(profile_orientation) {
  if (has_single_answer_ || !profile || data.GetWires(*profile).empty()) return;
  const VekWire& wire = *data.GetWires(*profile).front();
  closed_ = wire.IsClosed();
  // The numbers at the ends of an implicit profile say which end it is, not which guide.
  const bool is_numbered = profile != data.implicit_profile;
  for (int rank = 0; rank <= wire.GetNbEdges(); ++rank)
    numbers_.push_back(is_numbered ? std::abs(data.NumberOf(*wire.GetVertex(rank))) : 0);
  has_numbers_ = std::ranges::any_of(numbers_, [](int number) { return number != 0; });
}

GuidePair BoundingGuides::OfEdge(int rank) const {
  if (!rules_.follows_numbers) return {rank, rank + 1};
  if (has_single_answer_) return {1, 1};
  if (numbers_.empty()) return {rank, rank + 1};
  if (!has_numbers_) return ToPositions(WithoutNumbers());
  const int end = std::clamp(rank, 1, LastVertex());
  // With numbers 1, 0, 2 on the vertices, edge 2 ends at guide 2 and so lies between 1 and 2. Edge
  // 1 ends at an unnumbered vertex, and the search finds guide 1 before it, which gives 1 and 2 as
  // well.
  GuidePair pair = numbers_[end] != 0 ? GuidePair{numbers_[end] - 1, numbers_[end]}
                                      : Search(end - 1, end + 1).value_or(GuidePair{rank, rank + 1});
  // On a closed profile the first guide follows the last. With three guides, both the pair 0, 1
  // and the pair 3, 4 become 3, 1.
  if (closed_ && (pair.low == 0 || pair.low == Count())) pair = {Count(), 1};
  return ToPositions(pair);
}

GuidePair BoundingGuides::OfVertex(int rank) const {
  if (!rules_.follows_numbers) return {rank + 1, rank + 2};
  if (has_single_answer_) return {1, 1};
  if (numbers_.empty()) return {rank + 1, rank + 2};
  rank = std::clamp(rank, 0, LastVertex());
  if (numbers_[rank] != 0) return ToPositions({numbers_[rank], numbers_[rank]});
  if (has_numbers_) return ToPositions(Search(rank - 1, rank + 1).value_or(GuidePair{rank + 1, rank + 2}));
  if (rank != 0 && rank != LastVertex()) return ToPositions(WithoutNumbers());
  // The start of a forward profile and the end of a reversed one get the first guide; the other
  // end gets the last.
  const int guide = (rank == 0) == (orientation_ > 0) ? 1 : Count();
  return ToPositions({guide, guide});
}

std::optional<GuidePair> BoundingGuides::Search(int last_vertex_before, int first_vertex_after) const {
  // A guide found before the cell is the lower of the pair, and one found after it is the higher.
  for (int rank = last_vertex_before; rank >= 0; --rank) {
    if (numbers_[rank] != 0) return GuidePair{numbers_[rank], numbers_[rank] + 1};
  }
  for (int rank = first_vertex_after; rules_.searches_upward && rank <= LastVertex(); ++rank) {
    if (numbers_[rank] != 0) return GuidePair{numbers_[rank] - 1, numbers_[rank]};
  }
  return std::nullopt;
}

GuidePair BoundingGuides::WithoutNumbers() const { return closed_ ? GuidePair{Count(), 1} : GuidePair{1, Count()}; }

GuidePair BoundingGuides::ToPositions(GuidePair numbers) const {
  const auto position_of = [&](int number) {
    const auto guide = std::ranges::find(guides_, number, &SweptWire::rank);
    // A number that no guide bears passes through unchanged, so that 0 and one past the last still
    // mean no guide on that side.
    return guide == guides_.end() ? number : static_cast<int>(guide - guides_.begin()) + 1;
  };
  return {position_of(numbers.low), position_of(numbers.high)};
}

}  // namespace korvex::sweep
