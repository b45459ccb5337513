#pragma once

#include <vek/freeform/composite/composite_curve.h>

#include <optional>
#include <span>
#include <vector>

/// Finds where the guides and the sections of a sweep cross, and orders and orients each family along the other.
/// Everything counts from 0. An orientation is +1 when the curve meets the other family by increasing position, -1 when
/// it meets it the other way, and 0 when the crossings do not decide. The first curve of each family sets the
/// direction.
class VEK_API VekSweepOrdering {
 public:
  /// Every guide must come within a distance of every section, by default the resolution; else it throws
  /// VekTopOpInError "TopOpInLoftNoIntersection_ERR_7052".
  VekSweepOrdering(std::span<const VekFrFCompositeCurveRef> guides, std::span<const VekFrFCompositeCurveRef> sections,
                   std::optional<double> tolerance = {});
  /// With a spine as the only guide, which need not touch the sections.
  VekSweepOrdering(const VekFrFCompositeCurve& spine, std::span<const VekFrFCompositeCurveRef> sections);

  /// The place on the section. At the closure of a closed one, it is the end from which its orientation runs. Along a
  /// spine, it is the section's nearest point to the spine's place, found when first asked.
  const VekFrFCCvParam& GetCrossing(int section, int guide) const;
  /// The same place on the guide.
  const VekFrFCCvParam& GetCrossingOnGuide(int section, int guide) const {
    return guides_.at(guide).crossings.at(section);
  }
  int GetSectionPosition(int section) const { return sections_.at(section).position; }
  int GetGuidePosition(int guide) const { return guides_.at(guide).position; }
  VekOrientation GetSectionOrientation(int section) const { return sections_.at(section).orientation; }
  VekOrientation GetGuideOrientation(int guide) const { return guides_.at(guide).orientation; }
  /// Along a spine, where each section lies on the spine's orthogonal frame, as `VekFrFProfile::FindParam` finds it
  /// (none where it finds nothing). Empty when ordered along guides.
  std::span<const std::optional<double>> GetSectionWs() const { return section_ws_; }

 private:
  /// A guide or a section.
  struct Member {
    VekRef<const VekFrFCompositeCurve> curve;
    std::vector<VekFrFCCvParam> crossings = {};  ///< with each member of the other family
    int position = 0;
    VekOrientation orientation = 0;
  };

  static std::vector<Member> Enlist(std::span<const VekFrFCompositeCurveRef> curves);
  static void OrderAlong(std::vector<Member>& rails, std::vector<Member>& rungs, bool from_first_rung);
  void Order();
  /// At the closure of a closed section, the end from which its orientation runs.
  static void SnapToClosure(const Member& section, VekFrFCCvParam& crossing);
  void OrientGuidesByTangents();

  std::vector<Member> guides_;
  /// Along a spine, their crossings are filled in by GetCrossing.
  mutable std::vector<Member> sections_;
  bool along_spine_ = false;
  std::vector<std::optional<double>> section_ws_;
};
