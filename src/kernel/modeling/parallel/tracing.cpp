/*
 * Follows a track over the ground and leaves a curve on the faces that it crosses. `Tracer` first
 * refines the samples, then splits the track into visits, which end where the face changes or the
 * support stops. For a visit it computes places on that one face and makes a line, an arc or a
 * fitted curve from them. The track is evaluated anew in all these steps, so it must give the same
 * stance for the same parameter.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>

#include "modeling/parallel/pieces.h"

namespace vek::modeling {
namespace {

// A track with the samples {0, 1} is looked at in steps of 1/16; a single visit gets at least half
// as many steps.
constexpr int kLeastSteps = 16;

/// A range of a track that stays on one face.
struct Visit {
  // Null on a ground that is a plane, whose stances have no face.
  VekFace* face;
  const VekFace* previous_face;
  // The high limit is the end of the track until the visit is seen to end earlier.
  VekCrvLimits range;
  PieceEnd start;
  PieceEnd end = PieceEnd::kPlain;
};

class Tracer {
 public:
  Tracer(const BaseWire& base, const Track& track)
      : track_(track),
        ground_(base.GetGround()),
        factory_(base.GetFactory()),
        samples_(Subdivide(track.samples, kLeastSteps)) {}

  Pieces Run() {
    Pieces pieces;
    for (const Visit& visit : FindVisits()) {
      const std::vector<double> params = GetSamples(visit.range);
      std::vector<VekShellPoint> places;
      for (const double t : params) places.push_back(GetPlace(visit, t));
      // Distances are taken from the first place to all others, so a loop that returns to its
      // start is kept, while a visit that hardly moves gives no piece.
      const auto is_apart = [&](const VekShellPoint& place) {
        return place.point.DistanceTo(places.front().point) > factory_.GetResolution() / 2;
      };
      if (std::ranges::none_of(places, is_apart)) continue;
      VekCurve* curve = MakeCurve(visit, params, places);
      // The limits come from the curve, because a line or an arc does not have the parameters of
      // the track.
      pieces.push_back({curve, curve->GetLimits(), track_.source, false, visit.start, visit.end});
    }
    return pieces;
  }

 private:
  bool IsOn(const Visit& visit, double t) const {
    const std::optional<Stance> stance = track_.reach(t);
    if (!stance) return false;
    // On the same face the way there must be the same too, since points reached by different ways
    // may lie far apart. A stance on a neighbouring face still counts while it is on the border of
    // this one.
    return stance->place.face == visit.face ? stance->previous_face == visit.previous_face
                                            : ground_.IsOn(visit.face, *stance);
  }

  /// How the track leaves a face between two parameters that are next to each other.
  PieceEnd GetPassage(double before, double after) const {
    const std::optional<Stance> last = track_.reach(before);
    const std::optional<Stance> next = track_.reach(after);
    // When the track is lost on one side, it has met the border of the support, which is a proper
    // end.
    if (!last || !next) return PieceEnd::kSound;
    const bool jumps = last->GetPoint().DistanceTo(next->GetPoint()) > factory_.GetTolerance().CoarseLength();
    return jumps ? PieceEnd::kTorn : PieceEnd::kPlain;
  }

  std::vector<Visit> FindVisits() const {
    std::vector<Visit> visits;
    bool is_visiting = false;
    double t = samples_.front();
    // Starts or resumes a visit at the current `t`, which must therefore be moved before the call.
    const auto enter = [&](PieceEnd start) {
      const std::optional<Stance> stance = track_.reach(t);
      is_visiting = stance.has_value();
      if (!stance) return;
      // A visit that was left without a jump and finds itself on the same face goes on, so that
      // the curve is not cut for nothing.
      if (start == PieceEnd::kPlain && !visits.empty() && visits.back().face == stance->place.face) {
        // Only the way to the face has changed.
        visits.back().previous_face = stance->previous_face;
        visits.back().range.high = samples_.back();
      } else {
        visits.push_back({stance->place.face, stance->previous_face, {t, samples_.back()}, start});
      }
    };
    enter(PieceEnd::kPlain);
    for (const double next : samples_) {
      // There may be several changes between two samples, so the loop goes on until `t` arrives at
      // the next one.
      while (t < next) {
        if (is_visiting ? IsOn(visits.back(), next) : !track_.reach(next)) {
          t = next;
        } else if (is_visiting) {
          const double last = FindLimit(t, next, [&](double x) { return IsOn(visits.back(), x); });
          // The limit itself still belongs to the old visit. The step beyond it lands past the
          // change, so that the loop moves on.
          t = std::min(next, last + GetNudge());
          visits.back().range.high = last;
          visits.back().end = GetPassage(last, t);
          enter(visits.back().end);
        } else {
          // The arguments are the other way round here, as the track is found at `next` and not at
          // `t`. The result is a parameter where it is found, so no further step is needed.
          t = FindLimit(next, t, [&](double x) { return track_.reach(x).has_value(); });
          enter(PieceEnd::kSound);
        }
      }
    }
    return visits;
  }

  /// A step of the parameter that is beyond the precision of `FindLimit`, and far below the resolution.
  double GetNudge() const { return 1e-8 * (samples_.back() - samples_.front()); }

  std::vector<double> GetSamples(const VekCrvLimits& range) const {
    std::vector<double> params = {range.low};
    // Samples that equal an end are left out, because the exact ends of the range are added by
    // hand.
    std::ranges::copy_if(samples_, std::back_inserter(params),
                         [&](double t) { return t > range.low && t < range.high; });
    params.push_back(range.high);
    return Subdivide(params, kLeastSteps / 2);
  }

  VekShellPoint GetPlace(const Visit& visit, double t) const {
    const std::optional<Stance> stance = track_.reach(t);
    // The visits were tested at samples and limits, so the track may still be lost somewhere
    // between them.
    if (!stance) VekThrow<VekTopOpIntError>("TopOpIntParallelFailed", "the parallel grazes the border of its support");
    // A stance on the border may belong to the neighbouring face, whose parameters mean nothing on
    // this one. Without faces both sides are null and equal, so the face is not dereferenced.
    return stance->place.face == visit.face ? stance->place : ground_.StandOn(*visit.face, stance->GetPoint()).place;
  }

  VekCurve* MakeCurve(const Visit& visit, const std::vector<double>& params, const std::vector<VekShellPoint>& places) {
    const VekSplineApproximation options{
        .tolerance = factory_.GetResolution() / 20, .breaks = track_.breaks, .seeds = params};
    VekSurface* surface = visit.face ? visit.face->GetSurface() : nullptr;
    // On a plane the curve is fitted in space, where a line or an arc can be recognised; on other
    // surfaces it is fitted in their parameters.
    if (!surface || surface->As<VekPlane>()) {
      const auto point_at = [&](double t) { return GetPlace(visit, t).point; };
      VekCurve* fitted = VekApproximateCurve(factory_, point_at, visit.range, options).geometry;
      VekCurve* canonic = VekCreateCurveToCanonic(factory_, *fitted, visit.range, 2 * options.tolerance);
      const VekMathPoint& start = places.front().point;
      const VekMathPoint& end = places.back().point;
      // A closed curve cannot be rebuilt from its start and end, which coincide, so the fitted one
      // is kept.
      if (!canonic || canonic->IsClosed(factory_.GetResolution())) return fitted;
      // Through points of the track itself, so that the error of the fit is not kept.
      if (canonic->AsLine()) return factory_.CreateLine(start, end);
      return factory_.CreateArc(start, point_at(visit.range.Middle()), end);
    }
    if (IsStraightInParameters(*surface, params, places, options.tolerance)) {
      const VekSurParam velocity = (places.back().uv - places.front().uv) / visit.range.Span();
      // The origin is set back so that the line starts at the low limit: from (0, 0) to (4, 2) on
      // [2, 4] the velocity is (2, 1) and the origin (-4, -2).
      return factory_.CreatePLine(*surface, places.front().uv - visit.range.low * velocity, velocity, visit.range);
    }
    const auto uv_at = [&](double t) { return GetPlace(visit, t).uv; };
    return VekApproximatePCurve(factory_, *surface, uv_at, visit.range, options).geometry;
  }

  static bool IsStraightInParameters(const VekSurface& surface, const std::vector<double>& params,
                                     const std::vector<VekShellPoint>& places, double tolerance) {
    const VekCrvLimits range{params.front(), params.back()};
    const VekSurParam shift = places.back().uv - places.front().uv;
    for (std::size_t i = 0; i < params.size(); ++i) {
      // Places are compared at the same fraction of the range, so the track must run evenly along
      // the line and not just be straight.
      const VekMathPoint on_line = surface.EvalPoint(places.front().uv + range.FractionOf(params[i]) * shift);
      if (on_line.DistanceTo(places[i].point) > tolerance / 10) return false;
    }
    return true;
  }

  // Held by reference, so a tracer must not outlive its track; `Trace` uses it up within one call.
  const Track& track_;
  Ground& ground_;
  VekGeoFactory& factory_;
  std::vector<double> samples_;
};

}  // namespace

Pieces Trace(const BaseWire& base, const Track& track) { return Tracer(base, track).Run(); }

}  // namespace vek::modeling
