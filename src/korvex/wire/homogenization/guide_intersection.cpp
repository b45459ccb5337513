/*
 * Finds where guides and coupling wires cross the sections, and makes a coupling line of the
 * crossings of each. The sections are first reset, ordered and oriented, because the crossings are
 * read against the final direction of their curves. Then the wires are taken one by one in their
 * order across the sections, each compared with the line of the one before. Cuts, flags and the
 * coupling go into the workspace, while ranks, orientations and section flags are returned as the
 * arrangement.
 */
#include "wire/homogenization/guide_intersection.h"

#include <korvex/services/debug_switches.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/freeform/coupling/sweep_ordering.h>

#include <numeric>

#include "wire/homogenization/closure.h"
#include "wire/homogenization/coupling.h"
#include "wire/homogenization/orientation.h"

namespace korvex::homogenization {
namespace {

/// Where one guide meets one section.
struct Crossing {
  VekFrFCCvParam place;
  std::optional<int> vertex = {};  ///< the arc that ends there
  bool at_start = false;
  bool at_end = false;
  bool meets_previous_guide = false;

  // Such a place coincides with an end of the section or with the line before it, so a strip
  // between two lines may shrink to a point there.
  bool IsShared() const { return at_start || at_end || meets_previous_guide; }
};

class GuideIntersector {
 public:
  explicit GuideIntersector(Workspace& space)
      : space_(space), options_(space.options.guides), first_guide_at_closure_(space.sections.size()) {}

  Arrangement Run() {
    // Reversals of an earlier run must be undone before the ordering measures the curves, since
    // OrientSections decides on them anew.
    ForgetEarlierGuides();
    OrderGuidesAndSections();
    OrientSections();
    // Without guides the coupling goes by length from the starts alone, so these have to be set
    // after orienting and before coupling.
    if (guides_.empty()) AlignClosuresByShape(space_);
    CoupleByImposedLines(space_);
    arrangement_.section_flags.assign(space_.sections.size(), 0);
    // The outer two sections are always flagged; this needs at least one section.
    arrangement_.section_flags.front() = arrangement_.section_flags.back() = 1;
    arrangement_.guide_ranks.resize(options_.guides.size());
    int rank = 0;
    for (const int guide : guide_order_) {
      const bool is_numbered = guide < std::ssize(options_.guides);
      // Coupling wires use up no rank. In the order guide 1, coupling wire, guide 0, the guides
      // get ranks 1 and 2, and the wire is passed on with 0.
      if (is_numbered) arrangement_.guide_ranks[guide] = ++rank;
      CoupleThrough(guide, is_numbered ? rank : 0);
    }
    return arrangement_;
  }

 private:
  void ForgetEarlierGuides() {
    space_.non_coupled.clear();
    for (Section& section : space_.sections) {
      if (section.curve_is_reversed) section.ReverseCurve();
      // Marks that have an origin survive the reset.
      std::erase_if(section.cuts, [](const Mark& mark) { return !mark.origin; });
      section.is_coupled.assign(section.CountArcs(), false);
      section.shared_crossings.clear();
      section.is_good_profile = true;
    }
  }

  VekFrFCompositeCurveRef CurveOf(const VekBody* wire) const {
    const VekTopData silent = space_.top_data.WithoutJournal();
    const VekFrFCompositeCurveRef curve = wire ? CreateKVXCompositeCurve(&silent, wire) : nullptr;
    if (!curve) VekThrow<VekTopOpInError>("TopOpInNull", "a guide of the sections is null");
    return curve;
  }

  void OrderGuidesAndSections() {
    // Guides come before coupling wires, so an index below the number of guides tells which of the
    // two a curve is.
    for (const VekBody* wire : options_.guides) guides_.push_back(CurveOf(wire));
    for (const VekBody* wire : options_.coupling_wires) guides_.push_back(CurveOf(wire));
    section_order_.resize(space_.sections.size());
    // Without guides and spine this plain order remains, and the ordering stays empty and must not
    // be asked.
    std::iota(section_order_.begin(), section_order_.end(), 0);
    if (!guides_.empty()) {
      ordering_.emplace(guides_, space_.GetCurves(), options_.tolerance);
    } else if (options_.spine) {
      spine_ = CurveOf(options_.spine);
      ordering_.emplace(*spine_, space_.GetCurves());
      arrangement_.spine_orientation = GetGuideOrientation(0);
      arrangement_.section_ws.assign(ordering_->GetSectionWs().begin(), ordering_->GetSectionWs().end());
    } else {
      return;
    }
    // Turns positions into an order: sections at positions 2, 0, 1 give the order 1, 2, 0.
    for (int i = 0; i < space_.CountSections(); ++i) section_order_[ordering_->GetSectionPosition(i)] = i;
    for (int g = 0; g < std::ssize(options_.guides); ++g) {
      arrangement_.guide_orientations.push_back(GetGuideOrientation(g));
    }
    guide_order_.resize(guides_.size());
    for (int g = 0; g < std::ssize(guides_); ++g) guide_order_[ordering_->GetGuidePosition(g)] = g;
    const bool first_is_negative = options_.base_orientations && options_.base_orientations->front() < 0;
    if (first_is_negative && space_.levels.ranks_guides_by_base_orientation) std::ranges::reverse(guide_order_);
  }

  /// Against the way from the first section to the last.
  int GetGuideOrientation(int guide) const {
    // When the last section is placed before the first, the ordering runs the other way and the
    // sign of each guide is flipped with it.
    const bool backwards = ordering_->GetSectionPosition(space_.CountSections() - 1) < ordering_->GetSectionPosition(0);
    return (ordering_->GetGuideOrientation(guide) < 0) == backwards ? 1 : -1;
  }

  std::vector<int> GetBaseOrientations() const {
    std::vector<int> signs = options_.base_orientations.value_or(std::vector(space_.sections.size(), 1));
    // A single 0 among the given signs has the whole list computed, not just that entry.
    if (!options_.computes_orientations && std::ranges::count(signs, 0) == 0) return signs;
    VekFrFCompositeCurveRef reference = options_.guides.empty() ? nullptr : guides_[0];
    if (spine_) {
      // The sections were placed along this spine's frame just now.
      return ComputeDefaultOrientations(space_, spine_, section_order_, ordering_->GetSectionWs());
    }
    // Guides take precedence over the spine for ordering, but a given spine still replaces the
    // first guide as the reference for directions.
    if (options_.spine) reference = CurveOf(options_.spine);
    return ComputeDefaultOrientations(space_, reference, section_order_);
  }

  void OrientSections() {
    const std::vector<int> base = GetBaseOrientations();
    const bool checks = IsKorvexSwitchOn(VekKorvexSwitch::kForceHomogenizationOrientation);
    for (int i = 0; i < space_.CountSections(); ++i) {
      // One curve alone gives no orientation here; the 0 leaves the decision to the base and never
      // counts as a contradiction.
      const int by_guides = guides_.size() > 1 ? ordering_->GetSectionOrientation(i) : 0;
      const int by_base = base[i] < 0 ? -1 : 1;
      if (checks && by_guides == -by_base) {
        VekNoxnull();
        VekThrow<VekTopOpIntError>("TopOpIntLoftSectionHomogenization",
                                   VekText("the guides contradict the computed orientation of section ", i + 1));
      }
      arrangement_.section_orientations.push_back(by_guides != 0 ? by_guides : by_base);
      if (arrangement_.section_orientations.back() < 0) space_.sections[i].ReverseCurve();
    }
  }

  Crossing FindCrossing(int index, int guide) const {
    const Section& section = space_.sections[index];
    const VekFrFCompositeCurve& curve = *section.curve;
    const VekFrFCCvParam& found = ordering_->GetCrossing(index, guide);
    // The ordering measured the curves before OrientSections ran, so places on a section reversed
    // since then have to be carried over.
    Crossing crossing{section.curve_is_reversed ? curve.OnInverse(found) : found};
    const bool snaps = space_.levels.snaps_crossings;
    // Without snapping, the search gets no tolerance, and a vertex that is found does not move the
    // place.
    const auto vertex = curve.FindVertex(crossing.place, snaps ? options_.tolerance : std::nullopt);
    if (!vertex) return crossing;
    if (snaps) crossing.place = vertex->param;
    const int arc = vertex->param.index;
    // A vertex is named by the arc that ends there. With 4 arcs, the start of arc 2 is arc 1, and
    // the start of arc 0 wraps to arc 3, on an open curve too.
    crossing.vertex = vertex->end == VekFrFArcEnd::kEnd ? arc : (arc + curve.GetNbCurves() - 1) % curve.GetNbCurves();
    crossing.at_start = curve.AreEqual(crossing.place, curve.GetStart());
    crossing.at_end = curve.AreEqual(crossing.place, curve.GetEnd());
    return crossing;
  }

  /// A closure is both ends of its section: the guides that pass through it take the end that keeps them in order.
  void ShiftAtClosure(int index, Crossing& crossing) {
    const VekFrFCompositeCurve& curve = *space_.sections[index].curve;
    // The flag holds as long as this section was met at its closure only. For guides at the
    // closure, in the middle and at the closure again, the second clears it and the third takes
    // the end; without the second, the later one would take the start.
    if (!crossing.at_start && !crossing.at_end) {
      first_guide_at_closure_[index] = false;
    } else if (previous_line_.empty()) {
      first_guide_at_closure_[index] = true;
    } else if (space_.levels.shifts_crossings_at_closure && all_closed_) {
      crossing.place = first_guide_at_closure_[index] ? curve.GetStart() : curve.GetEnd();
    }
  }

  /// A lone guide has no order to keep, and takes the end that is nearer to where it crosses the other sections.
  void ChooseEndOfClosures(std::vector<Crossing>& crossings) const {
    // Adds up how far the other crossings lie from the middle: w of 0.7 and 0.6 give 0.3, so the
    // closures take the end.
    double lean = 0;
    for (int i = 0; i < space_.CountSections(); ++i) {
      if (!crossings[i].IsShared()) lean += space_.coupling->GetMapping(i).ToW(crossings[i].place) - 0.5;
    }
    // Either no section is crossed away from its closure, or the crossings balance; the places
    // then stay as found.
    if (lean == 0) return;
    for (int i = 0; i < space_.CountSections(); ++i) {
      const VekFrFCompositeCurve& curve = *space_.sections[i].curve;
      if (crossings[i].IsShared()) crossings[i].place = lean > 0 ? curve.GetEnd() : curve.GetStart();
    }
  }

  std::vector<Crossing> FindCrossings(int guide) {
    std::vector<Crossing> crossings;
    for (int i = 0; i < space_.CountSections(); ++i) {
      Section& section = space_.sections[i];
      Crossing& crossing = crossings.emplace_back(FindCrossing(i, guide));
      // The vertex counts as coupled even if CoupleThrough later adds no line for this guide.
      if (crossing.vertex) section.is_coupled[*crossing.vertex] = true;
      // The shift comes before the comparison, so that the place finally used is compared with the
      // previous line.
      ShiftAtClosure(i, crossing);
      crossing.meets_previous_guide =
          !previous_line_.empty() && section.curve->AreEqual(crossing.place, previous_line_[i]);
    }
    if (guides_.size() == 1 && all_closed_) ChooseEndOfClosures(crossings);
    return crossings;
  }

  /// `number` is 0 for a coupling wire.
  void CoupleThrough(int guide, int number) {
    // The search still needs the line of the previous guide, which is replaced only afterwards.
    // That happens before the return below, so a guide without a line of its own is still what the
    // next one is compared with.
    const std::vector<Crossing> crossings = FindCrossings(guide);
    previous_line_.clear();
    for (const Crossing& crossing : crossings) previous_line_.push_back(crossing.place);
    if (number == 0) FlagInnerCorners(crossings);

    const auto starts = std::ranges::count_if(crossings, &Crossing::at_start);
    const auto ends = std::ranges::count_if(crossings, &Crossing::at_end);
    // A border runs along the starts of all sections or along the ends of all.
    const bool is_border = starts == space_.CountSections() || ends == space_.CountSections();
    const bool reports_all = space_.options.version.reports_all_crossings;
    // Closed sections met partly at their starts and partly at their ends are crossed along their
    // closures alone: with three sections, 2 starts and 1 end make 3, and no line is added.
    if (is_border ? !reports_all : all_closed_ && starts + ends == space_.CountSections()) return;

    for (int i = 0; i < space_.CountSections(); ++i) {
      Section& section = space_.sections[i];
      const Crossing& crossing = crossings[i];
      if (crossing.IsShared()) section.shared_crossings.push_back(crossing.place);
      if (crossing.IsShared() && !is_border) section.is_good_profile = false;
      // A vertex already divides the section, so it needs no cut unless it is shared or all
      // crossings are reported.
      if (crossing.vertex && !crossing.IsShared() && !reports_all) continue;
      section.cuts.emplace_back(section.MakeMark(crossing.place)).guide_number = number;
    }
    // The line takes a place on every section, including those that got no cut.
    AddCouplingLine(space_, previous_line_);
  }

  /// Flags the sections that have a corner on a coupling wire which leaves the outer two between their vertices.
  void FlagInnerCorners(const std::vector<Crossing>& crossings) {
    if (crossings.front().vertex || crossings.back().vertex) return;
    for (int i = 1; i + 1 < space_.CountSections(); ++i) {
      const VekFrFCompositeCurve& curve = *space_.sections[i].curve;
      const std::optional<int> arc = crossings[i].vertex;
      // The last arc of an open curve has no next arc to form a corner with; on a closed one the
      // next is arc 0.
      if (!arc || (*arc + 1 == curve.GetNbCurves() && !curve.IsClosed())) continue;
      const VekFrFJunction junction =
          VekMeasureJunction(curve.GetArc(*arc), curve.GetArc((*arc + 1) % curve.GetNbCurves()),
                             VekFrFContinuityThresholds(space_.GetTolerance()));
      if (junction.continuity < VekFrFContinuity::kG1) arrangement_.section_flags[i] = 1;
    }
  }

  Workspace& space_;
  const GuideOptions& options_;
  // Initialized from the workspace reference, so it has to be declared after it.
  const bool all_closed_ = space_.AreAllClosed();
  std::vector<VekFrFCompositeCurveRef> guides_;  ///< then the coupling wires
  std::optional<VekSweepOrdering> ordering_;
  VekFrFCompositeCurveRef spine_;  ///< when the sections are ordered along the spine
  std::vector<int> section_order_;
  std::vector<int> guide_order_;
  VekFrFCouplingLine previous_line_;
  std::vector<bool> first_guide_at_closure_;
  Arrangement arrangement_;
};

}  // namespace

Arrangement IntersectWithGuides(Workspace& space) {
  // Has the orientations computed even if signs were given, so that OrientSections can hold the
  // guides against them. The option stays set in the workspace afterwards.
  if (IsKorvexSwitchOn(VekKorvexSwitch::kForceHomogenizationOrientation)) {
    space.options.guides.computes_orientations = true;
  }
  return GuideIntersector(space).Run();
}

}  // namespace korvex::homogenization
