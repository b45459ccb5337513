#pragma once

// The envelope of a face over an interval where every parallel has two characteristic points: one smooth sheet per
// branch, split where the two sheets cut each other; a sphere gives one sheet, or a cylinder while its centre moves
// straight.

#include "sweptvolume/envelope/cells/envelope_pass.h"

namespace korvex::sweptvolume {

class VekVswpSurface;

class VekVswpGenericSheets {
 public:
  explicit VekVswpGenericSheets(const VekVswpEnvelopePass& pass) : pass_(pass) {}

  /// Appends the sheets, then the fill faces of their twisted stretches. The volume flag is set when both sheets end
  /// on connection elements.
  VekStatus ComputeGenericEnvelope(const VekMathInterval& profile, const VekMathInterval& interval,
                                   VekListPtrVekBody& output, bool& volume_flag) const;
  /// The body of one branch's sheet, or null; `skin` is set when a skin was made and kept.
  VekBody* ComputeGenericEnvelopeSurface(int branch, const VekMathInterval& profile, const VekMathInterval& interval,
                                         VekVswpSurface*& skin, VekListPtrVekBody& fills) const;
  /// Cuts the two sheets along their intersection, relimited by the tool at both ends of the interval, and gives each
  /// skin the piece that stays as its connection element.
  VekStatus SplitBranchSkins(const VekMathInterval& interval, const VekMathInterval& profile, VekVswpSurface& a,
                             VekVswpSurface& b, double split_a, double split_b) const;

 private:
  VekBody* ComputeSphereCylinder(const VekMathInterval& profile, const VekMathInterval& interval,
                                 bool& canonical) const;

  const VekVswpEnvelopePass& pass_;
};

}  // namespace korvex::sweptvolume
