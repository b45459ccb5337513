#pragma once

// The time interval of a face pass cut into pieces on which the characteristic set of every parallel keeps its
// structure: two points (the discriminant P^2 + Q^2 - R^2 positive), none or part of the face (negative somewhere),
// or the whole face (P = Q = R = 0).

#include "sweptvolume/envelope/cells/envelope_pass.h"

namespace korvex::sweptvolume {

class VekVswpIntervalClassifier {
 public:
  explicit VekVswpIntervalClassifier(const VekVswpEnvelopePass& pass) : pass_(pass) {}

  /// Mode 0 measures the sum of squares P^2 + Q^2 + R^2, mode 1 the discriminant. The three lists receive the pieces
  /// whose measure is above the threshold e^4, below minus it, and within it. Mode 1 keeps the unscaled offsets 0.02
  /// and 0.2 of the motion parameter after fold instants; a piece that they turn inside out is dropped.
  VekStatus ClassifyIntervals(const VekMathInterval& profile, const VekMathInterval& interval, VekVswpIntervals& above,
                              VekVswpIntervals& below, VekVswpIntervals& within, int mode) const;
  /// A torus: the instants where it degenerates become bifurcation zones, the intervals where it stays degenerate go
  /// to the degenerate list, and the regular ones are classified in mode 1.
  VekStatus ClassifyTorusIntervals(const VekMathInterval& interval, const VekMathInterval& profile,
                                   VekVswpIntervals& generic, VekVswpIntervals& partial,
                                   VekVswpIntervals& degenerate) const;

 private:
  const VekVswpEnvelopePass& pass_;
};

}  // namespace korvex::sweptvolume
