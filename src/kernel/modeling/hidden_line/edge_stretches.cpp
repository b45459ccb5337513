#include "modeling/hidden_line/edge_stretches.h"

#include <algorithm>
#include <cmath>

namespace vek::hidden_line {

namespace {

using Computer = VekHLRSilhouetteComputer;

// The flags of a point pair's parameters.
enum PairEnd : int { kAtEdgeStart = -1, kInsideEdge = 0, kAtEdgeEnd = 1 };

constexpr int kSamples = 24;         // per edge, before the changes are located
constexpr int kBisections = 40;      // to locate a change along an edge
constexpr int kSideBisections = 20;  // to locate a change of side, a millionth of a sample's step

// The stretches of [first, last] where `state` is the same, from `samples` middles of equal cells, each change
// located by bisection.
template <typename State>
std::vector<Stretch> Split(State&& state, double first, double last, int samples, int bisections) {
  const double step = (last - first) / samples;
  std::vector<Stretch> stretches;
  PointState current = state(first + 0.5 * step);
  double start = first;
  for (int k = 1; k < samples; ++k) {
    const double t = first + (k + 0.5) * step;
    const PointState now = state(t);
    if (now == current) continue;
    double a = t - step, b = t;
    for (int i = 0; i < bisections; ++i) {
      const double middle = (a + b) / 2;
      (state(middle) == current ? a : b) = middle;
    }
    const double cut = (a + b) / 2;
    stretches.push_back({start, cut, current});
    start = cut;
    current = now;
  }
  stretches.push_back({start, last, current});
  return stretches;
}

// Where a stretch of the silhouette runs along the line of sight, its image has no direction and so no side: it is
// part of the outline of the stretches beside it, and takes the side of the one before it, or else of the one after
// it. Sampled alone, its side would be rounding noise that turns over from point to point.
std::vector<Stretch> Sided(std::vector<Stretch> pieces) {
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].state.directed) continue;
    const Stretch* beside = nullptr;
    for (std::size_t j = k; j-- > 0 && !beside;) {
      if (pieces[j].state.directed) beside = &pieces[j];
    }
    for (std::size_t j = k + 1; j < pieces.size() && !beside; ++j) {
      if (pieces[j].state.directed) beside = &pieces[j];
    }
    if (beside) pieces[k].state.side = beside->state.side;
  }
  std::vector<Stretch> merged;
  for (Stretch& piece : pieces) {
    piece.state.directed = true;
    if (!merged.empty() && merged.back().state == piece.state) {
      merged.back().last = piece.last;
    } else {
      merged.push_back(piece);
    }
  }
  return merged;
}

}  // namespace

std::vector<Stretch> Stretches(EdgeProbe& probe, double first, double last, bool end_on) {
  std::vector<Stretch> runs = Split([&](double t) { return probe.At(t, false); }, first, last, kSamples, kBisections);
  if (!probe.LooksForSides()) return runs;
  std::vector<Stretch> stretches;
  for (const Stretch& run : runs) {
    if (!run.state.silhouette) {
      stretches.push_back(run);
      continue;
    }
    const int samples = std::max(1, static_cast<int>(std::lround(kSamples * (run.last - run.first) / (last - first))));
    const auto sided = [&](double t) {
      PointState state = probe.At(t);
      state.silhouette = true;  // within the run
      return state;
    };
    if (end_on) {
      Stretch whole{run.first, run.last, sided((run.first + run.last) / 2)};
      whole.state.directed = true;
      stretches.push_back(whole);
      continue;
    }
    for (const Stretch& piece : Sided(Split(sided, run.first, run.last, samples, kSideBisections)))
      stretches.push_back(piece);
  }
  return stretches;
}

std::vector<Stretch> WithCodes(const std::vector<Stretch>& stretches, const std::vector<int>& outlines,
                               const OutlineVisibility& visibility) {
  std::vector<Stretch> coded;
  const auto append = [&](const Stretch& stretch) {
    if (!coded.empty() && coded.back().state == stretch.state) {
      coded.back().last = stretch.last;
    } else {
      coded.push_back(stretch);
    }
  };
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    if (outlines[k] < 0) {
      append(stretches[k]);
      continue;
    }
    for (const OutlineVisibility::Piece& piece : visibility.PiecesOf(outlines[k])) {
      Stretch part = stretches[k];
      part.first = piece.first;
      part.last = piece.last;
      part.state.code = piece.code;
      append(part);
    }
  }
  return coded;
}

std::vector<Computer::Segment> SegmentsOf(const std::vector<Stretch>& rising, const vek::geometry::CurveParamMap& map,
                                          const VekEdge& edge) {
  const bool reversed = map.ToOcct(edge.GetStartParam()) > map.ToOcct(edge.GetEndParam());
  std::vector<Stretch> along = rising;
  if (reversed) {
    std::reverse(along.begin(), along.end());
    for (Stretch& stretch : along) std::swap(stretch.first, stretch.last);
  }
  std::vector<Computer::Segment> segments;
  int index = 0;
  const Stretch* previous = nullptr;
  for (size_t k = 0; k < along.size(); ++k) {
    const Stretch& stretch = along[k];
    const bool continues = previous && previous->state.silhouette == stretch.state.silhouette &&
                           (!stretch.state.silhouette || previous->state.side == stretch.state.side);
    if (!continues) {
      ++index;
      if (stretch.state.silhouette) segments.push_back({index, stretch.state.side, {}});
    }
    previous = &stretch;
    if (!stretch.state.silhouette) continue;
    Computer::PointPair pair;
    pair.params[0] = k == 0 ? edge.GetStartParam() : map.FromOcct(stretch.first);
    pair.params[1] = k + 1 == along.size() ? edge.GetEndParam() : map.FromOcct(stretch.last);
    pair.flags[0] = k == 0 ? kAtEdgeStart : kInsideEdge;
    pair.flags[1] = k + 1 == along.size() ? kAtEdgeEnd : kInsideEdge;
    pair.code = static_cast<int>(stretch.state.code);
    segments.back().pairs.push_back(pair);
  }
  return segments;
}

}  // namespace vek::hidden_line
