#pragma once

// The sheets of the intervals that are not generic: a characteristic set that covers only part of the face, marched
// instead of parameterised by the profile; and a face that slides in itself, whose envelope is swept by whole
// parallels or whole meridians.

#include "sweptvolume/envelope/cells/envelope_pass.h"

namespace korvex::sweptvolume {

class VekVswpSurface;

class VekVswpPartialEnvelopes {
 public:
  explicit VekVswpPartialEnvelopes(const VekVswpEnvelopePass& pass) : pass_(pass) {}

  /// Any face but a torus. The surface's limits are as they were after the call.
  VekStatus ComputePartialEnvelope(const VekMathInterval& profile, const VekMathInterval& interval,
                                   VekListPtrVekBody& output) const;
  /// A torus: the sheet from its joined end, handed to the bifurcation zones that start or end in the interval.
  VekStatus ComputeTorusPartialEnvelope(const VekMathInterval& profile, const VekMathInterval& interval,
                                        VekListPtrVekBody& output, int derivative_mode) const;
  /// A torus: the same sheet over a bifurcation zone's interval whose branches do not exchange on the face, so that
  /// the skins on either side of the zone are joined through it.
  VekStatus ComputeTorusZoneSheet(const VekMathInterval& profile, const VekMathInterval& interval,
                                  VekListPtrVekBody& output) const;
  /// The face slides in itself. When the motion runs mostly along the tool axis, one parallel at the leading or
  /// trailing end sweeps the sheet; otherwise each characteristic meridian sweeps one.
  VekStatus ComputeDegenerateEnvelope(const VekMathInterval& profile, const VekMathInterval& interval,
                                      VekListPtrVekBody& output) const;

 private:
  /// The torus sheet from its joined end over the interval, registered with the definition; null when not made.
  VekVswpSurface* MakeTorusSkin(const VekMathInterval& profile, const VekMathInterval& interval,
                                int derivative_mode) const;
  VekStatus SweepParallel(const VekMathInterval& profile, const VekMathInterval& interval, bool upward, bool turning,
                          VekListPtrVekBody& output) const;
  VekStatus SweepMeridians(const VekMathInterval& profile, const VekMathInterval& interval,
                           VekListPtrVekBody& output) const;

  const VekVswpEnvelopePass& pass_;
};

}  // namespace korvex::sweptvolume
