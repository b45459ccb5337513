/*
 * Finds the largest distance between the given chain and the improved one, looking both ways: from
 * points of the improved curves to the given ones, and from the given curves, dropped ones
 * included, to the improved. Each foot is sought downhill from the matching place on the other
 * chain, so that a chain passing close to itself is compared with the right stretch. Samples
 * locate the peaks and a local search climbs the promising ones. One running worst value is shared
 * by all measurements and also decides which peaks are worth climbing.
 */
#include "freeform/improvement/deformation.h"

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/operators/distance.h>
#include <vek/math/solvers.h>

#include "geometry/operators/sampling.h"

#include <algorithm>
#include <functional>

namespace vek::freeform {
namespace {

using Deformation = VekCurvesImprovement::Deformation;

constexpr int kSamplesPerSpan = 6;

/// A chain of curves on which feet are found by going downhill, from curve to curve.
class Track {
 public:
  Track(std::vector<Piece> pieces, bool closed) : pieces_(std::move(pieces)), closed_(closed) {
    // Reads the member, since the parameter of nearly the same name has been moved from. Projector
    // i belongs to piece i.
    for (const Piece& piece : pieces_) projectors_.emplace_back(*piece.curve, piece.limits);
  }

  // Starts on curve `index` at `seed`, then walks the chain backward and forward from there,
  // keeping the nearest foot met.
  VekCurveFoot FootFrom(const VekMathPoint& point, int index, double seed) const {
    const VekCurveFoot first = projectors_[index].Follow(point, seed);
    VekCurveFoot best = first;
    for (int step : {-1, 1}) {
      // The next curve can only be nearer when the point is about as near to the vertex as it is to this one.
      for (int from = index, count = 1; count < std::ssize(pieces_) + closed_; ++count) {
        // Adding the size keeps the sum from going negative: from piece 0 of 4, a step of -1 leads
        // to 3.
        const int next = closed_ ? static_cast<int>((from + step + pieces_.size()) % pieces_.size()) : from + step;
        if (next < 0 || next == std::ssize(pieces_)) break;
        const Piece& piece = pieces_[next];
        // The end at which the walk enters the next curve: going forward, the low limit if it is
        // oriented with the chain and the high one if it is reversed; going backward, the
        // opposite.
        const double entry = step * piece.orientation > 0 ? piece.limits.low : piece.limits.high;
        // When the first foot sits exactly on the limit toward the neighbour, that neighbour is
        // tried whatever its distance, so a gap between the curves does not stop the walk at once.
        const bool runs_off =
            from == index && first.param == (step * pieces_[index].orientation > 0 ? pieces_[index].limits.high
                                                                                   : pieces_[index].limits.low);
        // The yardstick stays the first foot, not the best so far: with a first distance of 0.01,
        // the walk ends at a vertex more than 0.04 away.
        if (!runs_off && piece.curve->EvalPoint(entry).DistanceTo(point) > 4 * first.distance) break;
        const VekCurveFoot foot = projectors_[next].Follow(point, entry);
        if (foot.distance < best.distance) best = foot;
        from = next;
      }
    }
    return best;
  }

 private:
  std::vector<Piece> pieces_;
  std::vector<VekDistanceMinPtCrv> projectors_;
  bool closed_;
};

/// Round an end that was moved, the nearest curve changes within a few times that move: it gets samples of its own.
std::vector<double> SampleLengths(const Group& group, const GroupCurve& curve) {
  std::vector<double> lengths = geometry::Subdivided(curve.stations, kSamplesPerSpan);
  for (size_t i = 0; i < group.segments.size(); ++i) {
    const Segment& segment = *group.segments[i];
    for (const Bend& bend : segment.bends) {
      if (bend.kind != Bend::Kind::kShift && bend.kind != Bend::Kind::kTilt) continue;
      // Here `s` is a length on the segment, whereas the samples are lengths on the whole group
      // curve, hence the offset by starts[i] below.
      const double s = segment.LengthOf(bend.end);
      const double move = segment.GetChart().InSpace(segment.PlaceAt(s)).DistanceTo(segment.GivenPointAt(s));
      if (bend.amount.Norm() <= geometry::ToleranceOf(*curve.piece.curve).LengthEpsilon()) continue;
      // Sixteen samples a quarter of the move apart, reaching four moves inward: a move of 0.02
      // gives samples from 0.005 to 0.08. The clamp keeps them on the curve when the segment is
      // short.
      for (int k = 1; k <= 16; ++k) {
        lengths.push_back(
            std::clamp(curve.starts[i] + segment.Inward(bend.end, move * k / 4), 0.0, curve.starts.back()));
      }
    }
  }
  std::ranges::sort(lengths);
  // Clamping can produce equal lengths. They must go, because the search brackets a peak between
  // neighbouring samples and needs those to differ.
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  return lengths;
}

class Gauge {
 public:
  Gauge(const std::vector<Piece>& given, const std::vector<GroupCurve>& curves, bool closed)
      : given_(given, closed), improved_(PiecesOf(curves), closed) {}

  const Deformation& GetWorst() const { return worst_; }

  void MeasureGroup(const Group& group, const GroupCurve& curve, int rank) {
    // Without stations there is nothing to sample, and the lengths in `starts` are not used;
    // ParamOn makes the same distinction.
    if (curve.stations.empty()) return;
    // Length maps to parameter in proportion: on a curve of length 10, length 2.5 lies a quarter
    // of the way through the limits.
    const auto param_at = [&](double length) { return curve.piece.limits.At(length / curve.starts.back()); };
    const auto from_improved = [&](double length) {
      const size_t i = SegmentAt(curve.starts, length);
      const VekMathPoint point = curve.piece.curve->EvalPoint(param_at(length));
      const VekCurveFoot foot =
          given_.FootFrom(point, group.segments[i]->GetPiece(), group.segments[i]->ParamAt(length - curve.starts[i]));
      // The given point comes first and the improved one second, as in FromGiven, whichever of the
      // two was sampled.
      return Deformation{foot.distance, foot.point, point};
    };
    const std::vector<double> lengths = SampleLengths(group, curve);
    Search(from_improved, lengths);

    // Segment by segment, since the given curves may have gaps.
    for (size_t i = 0; i < group.segments.size(); ++i) {
      // Both boundaries are added by hand and left out of the copied range, so each occurs once.
      // With starts 0, 4, 10 and lengths 0, 2, 4, 7, 10, the second segment gets 4, 7, 10. Length
      // 4 is measured for both segments, as their given points may differ there.
      std::vector<double> own{curve.starts[i]};
      own.insert(own.end(), std::ranges::upper_bound(lengths, curve.starts[i]),
                 std::ranges::lower_bound(lengths, curve.starts[i + 1]));
      own.push_back(curve.starts[i + 1]);
      Search(
          [&](double length) {
            return FromGiven(group.segments[i]->GivenPointAt(length - curve.starts[i]), rank, param_at(length));
          },
          own);
    }
  }

  /// `rank` and `seed` tell the place of the improved chain that took over from the dropped curve.
  void MeasureDropped(const Piece& piece, int rank, double seed) {
    // All samples share one seed, as a dropped curve has no stretch of its own on the improved
    // chain.
    Search([&](double param) { return FromGiven(piece.curve->EvalPoint(param), rank, seed); },
           geometry::Subdivided({piece.limits.low, piece.limits.high}, 2 * kSamplesPerSpan));
  }

 private:
  static std::vector<Piece> PiecesOf(const std::vector<GroupCurve>& curves) {
    std::vector<Piece> pieces;
    for (const GroupCurve& curve : curves) pieces.push_back(curve.piece);
    return pieces;
  }

  Deformation FromGiven(const VekMathPoint& point, int rank, double seed) const {
    const VekCurveFoot foot = improved_.FootFrom(point, rank, seed);
    return {foot.distance, point, foot.point};
  }

  /// Samples a distance, and climbs each peak that could be the highest.
  void Search(const std::function<Deformation(double)>& measure, const std::vector<double>& params) {
    // Records every evaluation, those made while climbing included, which is why the result of the
    // local search can be ignored.
    const auto record = [&](double param) {
      const Deformation found = measure(param);
      if (found.distance > worst_.distance) worst_ = found;
      return found.distance;
    };
    std::vector<double> distances;
    for (double param : params) distances.push_back(record(param));
    for (size_t i = 0; i < params.size(); ++i) {
      const size_t low = i > 0 ? i - 1 : i, high = std::min(i + 1, params.size() - 1);
      // A sample is climbed if neither neighbour is higher and it exceeds 0.7 of the worst so far:
      // with a worst of 1.0, 0.65 is passed over and 0.8 is tried. Equal neighbours still count as
      // a peak, and if all distances are zero nothing is climbed.
      if (distances[i] <= 0.7 * worst_.distance || distances[i] < distances[low] || distances[i] < distances[high])
        continue;
      // The solver looks for a minimum, so the distance is negated.
      VekFindLocalMinimum([&](double param) { return -record(param); }, {params[low], params[high]},
                          1e-6 * (params[high] - params[low]));
    }
  }

  Track given_;
  Track improved_;
  Deformation worst_;
};

/// The parameter of a group's curve at the start or the end of one of its segments.
double ParamOn(const GroupCurve& curve, const Segment& segment, size_t index, VekFrFArcEnd end) {
  // A curve without stations is addressed by the segment's own parameters.
  if (curve.stations.empty()) return segment.ParamAt(segment.LengthOf(end));
  return curve.piece.limits.At((curve.starts[index] + segment.LengthOf(end)) / curve.starts.back());
}

}  // namespace

Deformation MeasureDeformation(const std::vector<Piece>& given, const Chain& chain, const std::vector<Group>& groups,
                               const std::vector<GroupCurve>& curves, bool closed) {
  const int count = static_cast<int>(given.size());
  Gauge gauge(given, curves, closed);
  for (int rank = 0; rank < std::ssize(groups); ++rank) {
    const Group& group = groups[rank];
    gauge.MeasureGroup(group, curves[rank], rank);
    for (size_t i = 0; i < group.segments.size(); ++i) {
      const Segment& segment = *group.segments[i];
      const bool ends_piece = i + 1 == group.segments.size() || group.segments[i + 1]->GetPiece() != segment.GetPiece();
      // Dropped pieces are charged to the end of the segment before them, up to the next piece
      // that was kept. In a closed chain k runs past the count and wraps: after piece 3 of 4 comes
      // k = 4, which is piece 0.
      for (int k = segment.GetPiece() + 1; ends_piece && (closed || k < count) && chain.IsDropped(k % count); ++k) {
        gauge.MeasureDropped(given[k % count], rank, ParamOn(curves[rank], segment, i, VekFrFArcEnd::kEnd));
      }
    }
  }
  // Pieces dropped at the front of an open chain have no segment before them, so they are compared
  // with the start of the first curve. At least one piece must have been kept. In a closed chain
  // the wrap above covers them.
  for (int k = 0; !closed && chain.IsDropped(k); ++k) {
    gauge.MeasureDropped(given[k], 0, ParamOn(curves[0], *groups[0].segments[0], 0, VekFrFArcEnd::kStart));
  }
  // The peaks were climbed only so far; this keeps the report on the safe side.
  Deformation worst = gauge.GetWorst();
  worst.distance *= 1 + 1e-4;
  return worst;
}

}  // namespace vek::freeform
