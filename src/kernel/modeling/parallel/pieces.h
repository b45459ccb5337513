#pragma once

#include <vek/geometry/curves/curve.h>

#include <functional>
#include <vector>

#include "modeling/parallel/base_wire.h"

namespace vek::modeling {

enum class PieceEnd {
  kPlain,
  kSound,    ///< where a parallel is meant to end: at a crossing, at the border of the support, or with an open wire
  kTrimmed,  ///< where it comes too near to the wire
  kTorn,     ///< where it jumps to another face
};

/// Part of a parallel, on one face. It runs from its low limit to its high one.
struct Piece {
  VekCurve* curve = nullptr;
  VekCrvLimits limits;
  /// The edge that it is parallel to, or the vertex that it goes round.
  const VekCell* source = nullptr;
  /// It goes straight on from its neighbour, to a corner.
  bool is_extension = false;
  PieceEnd start = PieceEnd::kPlain;
  PieceEnd end = PieceEnd::kPlain;

  VekMathPoint GetStart() const { return curve->EvalPoint(limits.low); }
  VekMathPoint GetEnd() const { return curve->EvalPoint(limits.high); }
  bool StartsSoundly() const { return start == PieceEnd::kSound; }
  bool EndsSoundly() const { return end == PieceEnd::kSound; }
  /// An end that is new is of the kind `cut`.
  Piece GetPart(const VekCrvLimits& part, PieceEnd cut) const {
    Piece piece = *this;
    piece.limits = part;
    if (part.low != limits.low) piece.start = cut;
    if (part.high != limits.high) piece.end = cut;
    return piece;
  }
};

using Pieces = std::vector<Piece>;

/// A point that moves over the ground.
struct Track {
  std::function<std::optional<Stance>(double)> reach;

  /// Increasing parameters that resolve its shape; the first and the last are its ends.
  std::vector<double> samples;
  std::vector<double> breaks = {};
  const VekCell* source = nullptr;
};

/// The curves that a track leaves on the faces, in order.
Pieces Trace(const BaseWire& base, const Track& track);

/// The parallels of all stretches, without what runs backwards, and what leads round the outside of the corners.
Pieces OffsetWire(const BaseWire& base, VekParallelCorner corner, bool allows_twists);

/// The parameters, on each of two pieces, of the places where they meet.
std::vector<std::pair<double, double>> FindCrossings(const Piece& first, const Piece& second);

/// Cuts away what is too near to the wire, and sorts the rest into chains.
std::vector<Pieces> TrimToChains(const BaseWire& base, const Pieces& pieces);

/// Of two parameters at which a test differs, the one where it holds is moved to where it stops holding.
template <class Test>
double FindLimit(double holding, double failing, Test test) {
  constexpr int kHalvings = 30;
  for (int count = 0; count < kHalvings; ++count) {
    const double middle = (holding + failing) / 2;
    (test(middle) ? holding : failing) = middle;
  }
  return holding;
}

/// The longest ranges on which a test holds, as far as increasing samples show.
template <class Test>
std::vector<VekCrvLimits> FindRanges(const std::vector<double>& samples, Test test) {
  std::vector<VekCrvLimits> ranges;
  bool held = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool holds = test(samples[i]);
    if (holds && !held)
      ranges.push_back({i == 0 ? samples[0] : FindLimit(samples[i], samples[i - 1], test), samples.back()});
    if (held && !holds) ranges.back().high = FindLimit(samples[i - 1], samples[i], test);
    held = holds;
  }
  return ranges;
}

/// The samples with each step cut into equal ones, so that there are at least `least_steps`.
inline std::vector<double> Subdivide(const std::vector<double>& samples, int least_steps) {
  const int steps = static_cast<int>(samples.size()) - 1;
  const int parts = (least_steps + steps - 1) / steps;
  std::vector<double> finer = {samples.front()};
  for (int i = 0; i < steps; ++i) {
    for (int k = 1; k <= parts; ++k) finer.push_back(VekCrvLimits{samples[i], samples[i + 1]}.At(1.0 * k / parts));
  }
  return finer;
}

}  // namespace vek::modeling
