#pragma once

#include <span>

#include "sweep/report/journal/report_data.h"

namespace korvex::sweep {

/// Positions, from 1, in the list of guides. 0 or one past the last means that there is none on that side.
struct GuidePair {
  int low;
  int high;
};

/// Finds the guides between which a cell of the master profile lies, from the numbers that the homogenization left on
/// the vertices that guides pass through.
class BoundingGuides {
 public:
  /// `profile` may be null.
  BoundingGuides(ReportData& data, std::span<const SweptWire> guides, const VekBody* profile, int profile_orientation);

  /// The rank counts from 1.
  GuidePair OfEdge(int rank) const;
  /// The rank counts from 0. A vertex that a guide passes through has it on both sides.
  GuidePair OfVertex(int rank) const;

 private:
  std::optional<GuidePair> Search(int last_vertex_before, int first_vertex_after) const;
  GuidePair WithoutNumbers() const;
  GuidePair ToPositions(GuidePair numbers) const;
  int Count() const { return static_cast<int>(guides_.size()); }
  int LastVertex() const { return static_cast<int>(numbers_.size()) - 1; }

  const ReportRules& rules_;
  std::span<const SweptWire> guides_;
  bool has_single_answer_;
  int orientation_;
  bool closed_ = false;
  bool has_numbers_ = false;
  std::vector<int> numbers_;  // By vertex rank; 0 where no guide passes.
};

}  // namespace korvex::sweep
