/*
 * Adds coupling lines between sections by splitting the spans that existing lines leave. Vertices
 * are first sorted by the pass in which they are due, and the spans are found from the guides'
 * lines. Each pass then lets a chooser pick vertices in a span, imposes a line through each rank
 * of them and replaces the span by its pieces, which the next pass works on. Choosers by rank run
 * first, and one by nearness may follow for exactly two sections. The passes share the span list
 * and the due passes, and they write lines and left-out vertices to the workspace.
 */
#include "wire/homogenization/automatic_coupling.h"

#include <ranges>

#include "wire/homogenization/coupling.h"

namespace korvex::homogenization {
namespace {

/// The part of one section between two coupling lines. Vertex k ends arc k.
struct Side {
  VekFrFCCvParam start;
  VekFrFCCvParam end;
  int first_vertex = 0;
  // The range is half open and never runs backwards: first_vertex equal to past_vertex means that
  // no vertex is left between the lines.
  int past_vertex = 0;

  auto Vertices() const { return std::views::iota(first_vertex, past_vertex); }
};

/// What lies between two neighbouring coupling lines. The lines of guides take a number too, the others do not.
struct Span {
  int number;
  std::vector<Side> sides;
};

/// For each section, some of its vertices in order.
using Choice = std::vector<std::vector<int>>;

const char* GetMismatchKey(int pass) {
  if (pass == 1) return "TopOpInLoftSectionD1Coupling_ERR_7023";
  return pass == 2 ? "TopOpInLoftSectionD2Coupling_ERR_7024" : "TopOpInLoftSectionCoupling_ERR_7025";
}

class AutomaticCoupler {
 public:
  explicit AutomaticCoupler(Workspace& space)
      : space_(space), options_(space.options.automatic), snapping_(space.options.snapping) {
    const int mode = static_cast<int>(options_.mode);
    // The mode doubles as the number of passes by rank; a value out of range gives 0, which leaves
    // only snapping.
    rank_passes_ = mode >= 1 && mode <= static_cast<int>(AutomaticCouplingType::kVertices) ? mode : 0;
  }

  void Run() {
    if (rank_passes_ == 0 && !snapping_.active) return;
    for (const Section& section : space_.sections) due_passes_.push_back(FindDuePasses(*section.curve));
    FindSpans();
    for (int pass = 1; pass <= rank_passes_; ++pass) {
      SplitSpans([&](const Span& span) { return ChooseByRank(span, pass); });
    }
    if (!snapping_.active || space_.CountSections() != 2) return;
    while (SplitSpans([&](const Span& span) { return ChooseByNearness(span); }) && snapping_.iterative) continue;
  }

 private:
  const VekFrFCompositeCurve& Curve(int section) const { return *space_.sections[section].curve; }

  /// For each inner vertex, the pass that tries to couple it: 1 for a corner, 2 for a jump of curvature, else 3.
  std::vector<int> FindDuePasses(const VekFrFCompositeCurve& curve) const {
    // The end of the last arc is no inner vertex, so four arcs give three entries. In the
    // kVertices mode every vertex waits for the last pass, so the earlier ones choose nothing.
    std::vector<int> passes(curve.GetNbCurves() - 1, std::max(rank_passes_, 1));
    if (rank_passes_ == 0 || options_.mode == AutomaticCouplingType::kVertices) return passes;
    VekFrFContinuityThresholds thresholds(space_.GetTolerance());
    if (!space_.levels.corners_by_angular_resolution) thresholds.angle = space_.GetTolerance().SmallAngle();
    const std::vector<VekFrFJunction> junctions = curve.GetJunctions(thresholds);
    for (std::size_t k = 0; k < passes.size(); ++k) {
      // A continuity of 0 or below gives pass 1, and 1 gives pass 2. Vertices due after the last
      // pass by rank stay in their spans, where snapping can still pair them.
      passes[k] = std::max(static_cast<int>(junctions[k].continuity), 0) + 1;
    }
    return passes;
  }

  void FindSpans() {
    const std::span<const VekFrFCouplingLine> lines = space_.coupling->GetCouplingLines();
    // Two guide lines give spans 1, 3 and 5, with 2 and 4 left for the guides themselves.
    for (int k = 0; k <= std::ssize(lines); ++k) spans_.push_back({2 * k + 1, {}});
    for (int section = 0; section < space_.CountSections(); ++section) {
      const VekFrFCompositeCurve& curve = Curve(section);
      // The index only moves forward through the spans of a section, which relies on the lines
      // being in order along it.
      int vertex = 0;
      const auto advance_while = [&](auto holds) {
        while (vertex + 1 < curve.GetNbCurves() && holds(curve.GetArcEnd(vertex))) ++vertex;
        return vertex;
      };
      for (int k = 0; k <= std::ssize(lines); ++k) {
        Side side{k > 0 ? lines[k - 1][section] : curve.GetStart(),
                  k < std::ssize(lines) ? lines[k][section] : curve.GetEnd()};
        // Vertices on a line belong to neither side, as they are coupled already. With arcs ending
        // at 1, 2, 3 and 4 and a line at 2, the first span holds vertex 0 and the second holds
        // vertex 2.
        side.first_vertex = advance_while([&](const VekFrFCCvParam& at) { return !curve.IsAfter(at, side.start); });
        side.past_vertex = advance_while([&](const VekFrFCCvParam& at) { return curve.IsAfter(side.end, at); });
        spans_[k].sides.push_back(side);
      }
    }
  }

  /// Couples the vertices that `choose` picks in each span, and returns whether there were any.
  template <class Chooser>
  bool SplitSpans(Chooser choose) {
    std::vector<Span> split;
    int added = 0;
    for (Span& span : spans_) {
      // The shift comes before the choice because LeaveOut records the number. If span 3 gains two
      // lines, its pieces are 3, 4 and 5, and the old span 5 becomes 7.
      span.number += added;
      const Choice choice = choose(span);
      // A section's list must be either empty or as long as the longest, since SplitOff reads it
      // by rank.
      const int count = static_cast<int>(std::ranges::max(choice, {}, &std::vector<int>::size).size());
      for (int rank = 0; rank < count; ++rank) split.push_back(SplitOff(span, choice, rank));
      split.push_back(std::move(span));
      added += count;
    }
    spans_ = std::move(split);
    return added > 0;
  }

  /// Imposes the line of that rank and takes what lies before it off the span. A side with no vertex is a point.
  Span SplitOff(Span& span, const Choice& choice, int rank) {
    Span before = span;
    ++span.number;
    VekFrFCouplingLine line;
    for (int section = 0; section < space_.CountSections(); ++section) {
      Side& side = span.sides[section];
      if (!choice[section].empty()) {
        const int vertex = choice[section][rank];
        space_.sections[section].is_coupled[vertex] = true;
        side.start = before.sides[section].end = Curve(section).GetArcEnd(vertex);
        // Vertices that were passed over before this one stay in the piece in front, where a later
        // pass can still couple them.
        before.sides[section].past_vertex = vertex;
        side.first_vertex = vertex + 1;
      }
      line.push_back(side.start);
    }
    AddCouplingLine(space_, std::move(line));
    return before;
  }

  Choice ChooseByRank(const Span& span, int pass) {
    Choice choice(space_.sections.size());
    std::optional<std::size_t> common;
    bool is_even = true;
    for (int section = 0; section < space_.CountSections(); ++section) {
      const Side& side = span.sides[section];
      // Where two guides pinch a section to a point, that point goes with every vertex of the others.
      if (options_.force_error && Curve(section).AreEqual(side.start, side.end)) continue;
      for (const int vertex : side.Vertices()) {
        if (due_passes_[section][vertex] == pass) choice[section].push_back(vertex);
      }
      const std::size_t count = choice[section].size();
      // With counts 3 and 2, `firsts` keeps two of each and leaves out the third; otherwise all
      // five are left out, or an error is thrown if forced. A mismatch needs an earlier section,
      // so the index is at least 1 here.
      if (common && count != *common) {
        if (options_.force_error && !options_.firsts) ThrowMismatch(pass, section, *common, count);
        is_even = false;
      }
      common = std::min(common.value_or(count), count);
    }
    if (!is_even) LeaveOut(choice, options_.firsts ? *common : 0, span, pass);
    return choice;
  }

  /// Records the vertices after the first `kept` of each section, and defers them to a later pass.
  void LeaveOut(Choice& choice, std::size_t kept, const Span& span, int pass) {
    const int last_pass = rank_passes_ + (snapping_.active ? 1 : 0);
    for (int section = 0; section < space_.CountSections(); ++section) {
      for (const int vertex : choice[section] | std::views::drop(kept)) {
        // The number looks ahead to the split: once the kept lines are imposed, these vertices lie
        // that many spans further on. Section and vertex are recorded counting from 1.
        space_.non_coupled.push_back({pass, span.number + static_cast<int>(kept), section + 1, vertex + 1,
                                      space_.sections[section].GetEndVertex(vertex)});
        // With both options set, the vertex becomes due after the last pass, so no pass by rank
        // takes it up again.
        due_passes_[section][vertex] = (options_.force_error && options_.firsts ? last_pass : pass) + 1;
      }
      // The minimum stops a shorter list, such as that of a pinched section, from being padded
      // with vertex 0.
      choice[section].resize(std::min(kept, choice[section].size()));
    }
  }

  [[noreturn]] void ThrowMismatch(int pass, int section, std::size_t expected, std::size_t found) const {
    const auto error = VekMakeRef<VekTopOpInError>(
        GetMismatchKey(pass),
        VekText("section ", section + 1, " has ", found, " vertices to couple where the one before has ", expected));
    error->Locate({space_.sections[section].work}, {space_.sections[section - 1].work});
    error->Throw();
  }

  /// Pairs vertices of two sections that follow each other by fraction of length, the nearest first.
  Choice ChooseByNearness(const Span& span) const {
    struct Entry {
      double fraction;
      int section;
      int vertex;
      bool is_paired = false;
    };
    std::vector<Entry> entries;
    double shortest = VekMathInfinite;
    for (const int section : {0, 1}) {
      const VekFrFCompositeCurve& curve = Curve(section);
      const Side& side = span.sides[section];
      const double length = curve.GetLength(side.start, side.end);
      shortest = std::min(shortest, length);
      for (const int vertex : side.Vertices()) {
        entries.push_back({curve.GetLength(side.start, curve.GetArcEnd(vertex)) / length, section, vertex});
      }
    }
    std::ranges::stable_sort(entries, {}, &Entry::fraction);

    std::vector<std::pair<double, std::size_t>> gaps;
    for (std::size_t i = 1; i < entries.size(); ++i) {
      // For sides of length 100 and 80, fractions 0.50 and 0.52 give a gap of 0.02, or 1.6 when
      // the maximum is an absolute length.
      const double gap = (entries[i].fraction - entries[i - 1].fraction) * (snapping_.absolute ? shortest : 1);
      if (entries[i].section != entries[i - 1].section && gap < snapping_.maximum) gaps.emplace_back(gap, i);
    }
    std::ranges::sort(gaps);
    for (const auto& [gap, i] : gaps) {
      // With vertices at 0.30, 0.31 and 0.33 from alternating sections, the gap of 0.01 pairs the
      // first two, and the third stays free. Only neighbours pair, so pairs cannot cross and both
      // lists get the same length.
      if (!entries[i].is_paired && !entries[i - 1].is_paired) entries[i].is_paired = entries[i - 1].is_paired = true;
    }
    Choice choice(2);
    for (const Entry& entry : entries) {
      if (entry.is_paired) choice[entry.section].push_back(entry.vertex);
    }
    return choice;
  }

  Workspace& space_;
  const AutomaticCouplingOptions& options_;
  const SnappingOptions& snapping_;
  int rank_passes_;
  // Indexed by section and then by inner vertex, both from 0.
  std::vector<std::vector<int>> due_passes_;
  std::vector<Span> spans_;
};

}  // namespace

void CoupleAutomatically(Workspace& space) { AutomaticCoupler(space).Run(); }

}  // namespace korvex::homogenization
