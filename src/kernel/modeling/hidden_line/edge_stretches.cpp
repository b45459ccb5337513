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
// located by bisection. Where a third state lies between two samples (a stretch along the line of sight between two
// sides), both of its ends are located, so that it is not taken for either.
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
    PointState beyond = now;  // the state at b
    for (int i = 0; i < bisections; ++i) {
      const double middle = (a + b) / 2;
      PointState there = state(middle);
      if (there == current) {
        a = middle;
      } else {
        b = middle;
        beyond = there;
      }
    }
    const double cut = (a + b) / 2;
    stretches.push_back({start, cut, current});
    start = cut;
    if (!(beyond == now)) {
      double c = b, d = t;
      for (int i = 0; i < bisections; ++i) {
        const double middle = (c + d) / 2;
        (state(middle) == now ? d : c) = middle;
      }
      const double next = (c + d) / 2;
      stretches.push_back({start, next, beyond});
      start = next;
    }
    current = now;
  }
  stretches.push_back({start, last, current});
  return stretches;
}

// Where a stretch of the silhouette runs along the line of sight, its image has no direction and so no side: it is
// part of the outline of the stretches beside it, and takes the side of the one before it, or else of the one after
// it. Sampled alone, its side would be rounding noise that turns over from point to point. Between two stretches of
// differing sides it is where the image stops and turns back (a cusp), and the side turns over where the image is
// slowest: each part takes the side of the stretch beside it. `reach` is the image's speed at a parameter.
template <typename Reach>
std::vector<Stretch> Sided(std::vector<Stretch> pieces, Reach&& reach) {
  std::vector<Stretch> parts;
  for (std::size_t k = 0; k < pieces.size();) {
    if (pieces[k].state.directed) {
      parts.push_back(pieces[k++]);
      continue;
    }
    std::size_t end = k;
    while (end < pieces.size() && !pieces[end].state.directed) ++end;
    const Stretch* before = k > 0 ? &pieces[k - 1] : nullptr;
    const Stretch* after = end < pieces.size() ? &pieces[end] : nullptr;
    Stretch window{pieces[k].first, pieces[end - 1].last, pieces[k].state};
    if (before && after && before->state.side != after->state.side) {
      // Golden sections toward the least speed of the image.
      constexpr double kRatio = 0.6180339887498949;
      constexpr int kSections = 60;
      double a = window.first, b = window.last;
      double c = b - kRatio * (b - a), d = a + kRatio * (b - a);
      double at_c = reach(c), at_d = reach(d);
      for (int i = 0; i < kSections && b - a > 0; ++i) {
        if (at_c <= at_d) {
          b = d, d = c, at_d = at_c;
          c = b - kRatio * (b - a);
          at_c = reach(c);
        } else {
          a = c, c = d, at_c = at_d;
          d = a + kRatio * (b - a);
          at_d = reach(d);
        }
      }
      const double turn = (a + b) / 2;
      Stretch first_part = window, last_part = window;
      first_part.last = last_part.first = turn;
      first_part.state.side = before->state.side;
      last_part.state.side = after->state.side;
      parts.push_back(first_part);
      parts.push_back(last_part);
    } else {
      if (before || after) window.state.side = (before ? before : after)->state.side;
      parts.push_back(window);
    }
    k = end;
  }
  std::vector<Stretch> merged;
  for (Stretch& piece : parts) {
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
    const auto reach = [&](double t) { return probe.ImageReach(t); };
    for (const Stretch& piece : Sided(Split(sided, run.first, run.last, samples, kSideBisections), reach))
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
