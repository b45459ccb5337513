#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "modeling/parallel/pieces.h"

namespace vek::modeling {
namespace {

constexpr int kLeastSteps = 6;
/// A piece that turns by less cannot cross itself.
constexpr double kLargestTurn = VekPI;

double GetLength(const Pieces& run) {
  return std::accumulate(run.begin(), run.end(), 0.0,
                         [](double sum, const Piece& piece) { return sum + VekCrvLength(*piece.curve, piece.limits); });
}

/// Parts of a piece, none of which crosses itself.
Pieces SplitByTurn(const Piece& piece) {
  Pieces parts = {piece};
  const std::vector<double> samples = VekSampleCurve(*piece.curve, piece.limits);
  double turn = 0;
  for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
    turn += piece.curve->EvalTangent(samples[i - 1]).GetAngleTo(piece.curve->EvalTangent(samples[i]));
    if (turn < kLargestTurn) continue;
    parts.back().limits.high = samples[i];
    parts.push_back(piece.GetPart({samples[i], piece.limits.high}, PieceEnd::kPlain));
    turn = 0;
  }
  return parts;
}

class Trimmer {
 public:
  explicit Trimmer(const BaseWire& base)
      : base_(base),
        resolution_(base.GetFactory().GetResolution()),
        sliver_length_(4 * std::sqrt(base.GetLargestDistance() * resolution_)) {}

  std::vector<Pieces> Run(const Pieces& pieces) const {
    std::vector<Pieces> runs = GroupIntoRuns(KeepClear(SplitAtCrossings(pieces)));
    // Where two pieces cross at a shallow angle, what lies just beyond the crossing is not measurably too near.
    std::erase_if(runs, [&](const Pieces& run) {
      const bool is_sound =
          (run.front().StartsSoundly() && run.back().EndsSoundly()) || GoesOn(run.back(), run.front());
      return GetLength(run) < (is_sound ? resolution_ : sliver_length_);
    });
    std::vector<Pieces> chains = Chain(std::move(runs));
    if (base_.IsDistanceConstant()) return chains;
    AddSteps(chains);
    return Chain(std::move(chains));
  }

 private:
  bool Meet(const Piece& before, const Piece& after) const {
    return before.GetEnd().DistanceTo(after.GetStart()) <= kJoinFactor * resolution_;
  }

  bool GoesOn(const Piece& before, const Piece& after) const {
    return before.end == PieceEnd::kPlain && after.start == PieceEnd::kPlain && Meet(before, after);
  }

  /// Whether a common point is no more than the place where one piece goes on with the other.
  bool IsJunction(const Piece& before, double on_before, const Piece& after, double on_after) const {
    return Meet(before, after) &&
           VekCrvLength(*before.curve, {on_before, before.limits.high}) <= kJoinFactor * resolution_ &&
           VekCrvLength(*after.curve, {after.limits.low, on_after}) <= kJoinFactor * resolution_;
  }

  /// For each piece, where others or it itself cross it.
  std::vector<std::vector<double>> FindCuts(const Pieces& pieces) const {
    struct Part {
      std::size_t owner;
      Piece piece;
      VekMathBox box;
    };
    std::vector<Part> parts;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      for (const Piece& part : SplitByTurn(pieces[i])) parts.push_back({i, part, part.curve->GetBox(part.limits)});
    }
    std::vector<std::vector<double>> cuts(pieces.size());
    for (auto a = parts.begin(); a != parts.end(); ++a) {
      for (auto b = a + 1; b != parts.end(); ++b) {
        if (!a->box.IsIntersecting(b->box, resolution_)) continue;
        for (const auto& [on_a, on_b] : FindCrossings(a->piece, b->piece)) {
          if (IsJunction(a->piece, on_a, b->piece, on_b) || IsJunction(b->piece, on_b, a->piece, on_a)) continue;
          cuts[a->owner].push_back(on_a);
          cuts[b->owner].push_back(on_b);
        }
      }
    }
    return cuts;
  }

  Pieces SplitAtCrossings(const Pieces& pieces) const {
    std::vector<std::vector<double>> cuts = FindCuts(pieces);
    Pieces parts;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      std::ranges::sort(cuts[i]);
      Piece rest = pieces[i];
      for (const double cut : cuts[i]) {
        if (VekCrvLength(*rest.curve, {rest.limits.low, cut}) <= resolution_ / 2) {
          rest.start = PieceEnd::kSound;
        } else if (VekCrvLength(*rest.curve, {cut, rest.limits.high}) <= resolution_ / 2) {
          rest.end = PieceEnd::kSound;
        } else {
          parts.push_back(rest.GetPart({rest.limits.low, cut}, PieceEnd::kSound));
          rest = rest.GetPart({cut, rest.limits.high}, PieceEnd::kSound);
        }
      }
      parts.push_back(std::move(rest));
    }
    return parts;
  }

  Pieces KeepClear(const Pieces& pieces) const {
    Pieces kept;
    for (const Piece& piece : pieces) {
      // A distance that shrinks towards a corner leads its extension inside the circle round it.
      const bool with_corners = !piece.is_extension || base_.IsDistanceConstant();
      const auto is_clear = [&](double t) { return !base_.IsTooNear(piece.curve->EvalPoint(t), with_corners); };
      for (const VekCrvLimits& range :
           FindRanges(Subdivide(VekSampleCurve(*piece.curve, piece.limits), kLeastSteps), is_clear)) {
        if (range.IsValid()) kept.push_back(piece.GetPart(range, PieceEnd::kTrimmed));
      }
    }
    return kept;
  }

  /// A run goes on from piece to piece, until a crossing or a gap.
  std::vector<Pieces> GroupIntoRuns(const Pieces& pieces) const {
    std::vector<Pieces> runs;
    for (const Piece& piece : pieces) {
      if (runs.empty() || !GoesOn(runs.back().back(), piece)) runs.emplace_back();
      runs.back().push_back(piece);
    }
    if (runs.size() > 1 && GoesOn(runs.back().back(), runs.front().front())) {
      runs.front().insert(runs.front().begin(), runs.back().begin(), runs.back().end());
      runs.pop_back();
    }
    return runs;
  }

  /// Each chain goes on with the first run after it that starts at its end.
  std::vector<Pieces> Chain(std::vector<Pieces> runs) const {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      for (std::size_t step = 1; step < runs.size() && !runs[i].empty() && !Meet(runs[i].back(), runs[i].front());
           ++step) {
        Pieces& next = runs[(i + step) % runs.size()];
        if (next.empty() || !Meet(runs[i].back(), next.front())) continue;
        runs[i].insert(runs[i].end(), next.begin(), next.end());
        next.clear();
        step = 0;
      }
    }
    std::erase_if(runs, [](const Pieces& run) { return run.empty(); });
    return runs;
  }

  /// Inside a corner that is flatter than the slope of the law, the two sides pass each other without crossing. One
  /// then ends at the corner and the other is trimmed beside it, and a step joins them.
  void AddSteps(std::vector<Pieces>& chains) const {
    for (Pieces& chain : chains) {
      const Piece& last = chain.back();
      const Piece* next = nullptr;
      double least = base_.GetLargestDistance();
      for (const Pieces& other : chains) {
        const double gap = last.GetEnd().DistanceTo(other.front().GetStart());
        if (gap >= least) continue;
        least = gap;
        next = &other.front();
      }
      if (!next || Meet(last, *next)) continue;
      const bool steps_in = last.end == PieceEnd::kPlain && next->start == PieceEnd::kTrimmed;
      const bool steps_out = last.end == PieceEnd::kTrimmed && next->start == PieceEnd::kPlain;
      if (VekCurve* step = steps_in || steps_out ? MakeStep(last, *next) : nullptr) {
        chain.push_back({step, step->GetLimits(), last.source});
      }
    }
  }

  /// Null between two surfaces, unless both are planes.
  VekCurve* MakeStep(const Piece& before, const Piece& after) const {
    const VekPCurve* from = before.curve->As<VekPCurve>();
    const VekPCurve* to = after.curve->As<VekPCurve>();
    if (!from && !to) return base_.GetFactory().CreateLine(before.GetEnd(), after.GetStart());
    if (!from || !to || &from->GetSurface() != &to->GetSurface()) return nullptr;
    VekSurface& surface = from->GetSurface();
    const VekSurParam start = from->EvalUV(before.limits.high);
    return base_.GetFactory().CreatePLine(surface, start, surface.NearestPeriodic(to->EvalUV(after.limits.low), start));
  }

  /// Ends that are a resolution apart on the track may be a little more on the curves.
  static constexpr double kJoinFactor = 1.01;

  const BaseWire& base_;
  double resolution_;
  double sliver_length_;
};

}  // namespace

std::vector<std::pair<double, double>> FindCrossings(const Piece& first, const Piece& second) {
  const double tolerance = first.curve->GetFactory().GetResolution() / 5;
  const VekCurveCurveIntersection found =
      VekCreateIntersection(*first.curve, first.limits, *second.curve, second.limits, tolerance);
  std::vector<std::pair<double, double>> crossings;
  for (const auto& point : found.points) crossings.emplace_back(point.first_param, point.second_param);
  for (const auto& overlap : found.overlaps) {
    const double middle = overlap.first_limits.Middle();
    crossings.emplace_back(
        middle, VekCreateDistanceMin(first.curve->EvalPoint(middle), *second.curve, overlap.second_limits).param);
  }
  return crossings;
}

std::vector<Pieces> TrimToChains(const BaseWire& base, const Pieces& pieces) { return Trimmer(base).Run(pieces); }

}  // namespace vek::modeling
