#pragma once

#include <vek/freeform/frames/moving_frame.h>

#include "sweep/twist/broken_wires.h"
#include "sweep/twist/cut_areas.h"

namespace korvex::sweep {

struct RunData;

/// The wires along which a sweep runs.
struct GuideSet {
  VekBody* spine = nullptr;  ///< Null when the first guide serves.
  VekBody* master = nullptr;
  Bodies guides;  ///< One for each prepared guide; those that are no wires are never cut.
};

/// A stretch that was cut out: all that lies between two kept areas, or between one and an end of the domain. Its
/// ratios are those of the vertices at which the guides were cut.
struct GuideGap {
  CutArea area;
  /// Whether a kept area ends at its start, and whether one starts at its end.
  bool follows_kept_area = false;
  bool precedes_kept_area = false;
  int first_step = 0;
  int step_count = 0;
};

/// Takes out of the master guide, the spine and the other guides what is not to be swept, and divides them where the
/// faces are to be divided. All cut modes are gathered in one description, and every cut starts from the whole wires.
class GuideCutter {
 public:
  explicit GuideCutter(RunData& run) : run_(run) {}

  /// Makes the cuts that the options ask for.
  void CutMasterGuide(VekBody& master);
  /// Cuts again, and this time at the twisted areas as they stand whatever the options. False when nothing more is
  /// removed.
  bool CutAtTwistedAreas();

  /// Whether the areas to cut out are all that is swept. A fill overrules that wish, since it needs the rest to join.
  bool KeepsOnlyTwist() const;
  bool HasCut() const { return broken_.has_value(); }
  /// The wires as they are swept, each running the way the whole one does.
  const GuideSet& GetWires() const { return cut_; }
  /// In order, and so in two where one runs through the closure.
  const std::vector<VekMathInterval>& GetKeptAreas() const { return kept_areas_; }
  /// In order; one across the closure comes first. What is outside the reduced domain is no gap.
  const std::vector<GuideGap>& GetGaps() const { return gaps_; }
  /// What the gap took from each wire, running in the direction of the sweep. The edges lie on whatever the guides lie
  /// on, and the preprocessing journal leads to them.
  GuideSet CreatePieces(const GuideGap& gap) const;
  /// The surface's frame on what a twist reduction left of the spine; null when the frame stays on the whole spine.
  VekFrFMovingFrameRef CreateFrameOnCutSpine() const;

  /// The caller's areas to eliminate. Throws for a vertex that no section plane holds.
  CutAreas LocateAreasToEliminate() const;

 private:
  enum class Mode {
    kAreasToEliminate = 1,
    kTwistReduction = 2,
    kPseudoTwistReduction = 3,
    kNonC2 = 4,
    kReducedDomain = 5
  };

  std::vector<Mode> ListModes(bool after_failure) const;
  CutDescription Describe(const std::vector<Mode>& modes) const;
  void AddCut(Mode mode, CutDescription& description) const;
  void Remove(const CutAreas& areas, CutDescription& description) const;
  double Locate(const VekVertex* vertex) const;
  bool IsFirstWireReversed() const;
  void Apply(const CutDescription& description);
  std::vector<VekVertex*> ListCutters() const;
  void ListAreas(const std::vector<std::optional<CutArea>>& removal);

  RunData& run_;
  GuideSet whole_;
  GuideSet cut_;
  std::optional<BrokenWires> broken_;
  std::vector<VekMathInterval> kept_areas_ = {{0, 1}};
  std::vector<GuideGap> gaps_;
};

}  // namespace korvex::sweep
