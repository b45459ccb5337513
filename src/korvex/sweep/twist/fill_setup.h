#pragma once

#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

#include <array>
#include <memory>

#include "sweep/core/bodies.h"
#include "sweep/twist/fill_attempts.h"
#include "sweep/twist/fill_guides.h"

class VekFrFTopologicalSweep;
class VekFrFTopologicalSweepR12Adapter;
class VekNoxJournalList;
class VekTopData;

namespace korvex::sweep {

struct CutArea;

namespace refill {

using SubSweep = std::unique_ptr<VekFrFTopologicalSweep>;

/// Where a fill runs between its two profiles, along the master guide's piece.
struct AttemptPlace {
  const CutArea& area;
  VekBody* master;
  VekBody& first;
  VekBody& second;
  bool similar_case;
};

/// Creates the sub-sweep of an attempt and gives it what the attempt asks: its guides, spine, frame, limits and
/// tangency.
class FillSetUp {
 public:
  FillSetUp(RunData& run, const FillPlan& plan, const FillGuides& guides, VekNoxJournalList* guide_journal)
      : run_(run), plan_(plan), guides_(guides), guide_journal_(guide_journal) {}

  /// All the guides of the domain, or its first guide, or the master piece, or none, as the attempt asks.
  static VekListPtrVekGeometry AttemptGuides(const Attempt& attempt, const Bodies& guides, VekBody* master);

  SubSweep Create(const Attempt& attempt, const VekTopData& top_data, const VekListPtrVekGeometry& attempt_guides,
                  VekBody& first, VekBody& second);

  void SetUp(VekFrFTopologicalSweep& sub, const Attempt& attempt, const AttemptPlace& place, VekBody* before,
             VekBody* after, VekBody* spine, AttemptLaws& laws) const;

 private:
  /// A blend between the two profiles, tangent to the kept faces along them: curvature-continuous at the angle pi from
  /// the faces before it, and 0 from those after it. The laws go to `laws`, to be removed with the attempt.
  void FillTwistBlendProfileTangency(VekFrFTopologicalSweepR12Adapter& adapter, VekBody* before, VekBody* after,
                                     AttemptLaws& laws) const;

  /// The stretch on the master guide's ratios; across the closure it starts before 0.
  static std::array<double, 2> AreaRange(const CutArea& area);

  /// A sweep along the master piece keeps the frame and the reference of the sweep.
  void SetUpAlongOneGuide(VekFrFTopologicalSweep& sub) const;

  /// A segment fill turns as the sweep does over the stretch, and its segments end on planes through the ends of the
  /// profiles where the sweep's lengths do not vanish.
  void SetUpSegment(VekFrFTopologicalSweep& sub, const AttemptPlace& place, AttemptLaws& laws) const;

  /// The spine of a fill that no guide of the sweep leads stands in for its guide in the fill's journal. An error in
  /// computing it is the pass's, unless the first stretch may wrap across the closure, where the spine may not exist.
  void ReportSpineFromMaster(VekFrFTopologicalSweep& sub, const VekBody* master) const;

  RunData& run_;
  const FillPlan& plan_;
  const FillGuides& guides_;
  VekNoxJournalList* guide_journal_;
};

}  // namespace refill
}  // namespace korvex::sweep
