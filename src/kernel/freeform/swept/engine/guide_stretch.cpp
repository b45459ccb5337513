#include "freeform/swept/engine/guide_stretch.h"

#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/composite/proximity.h>

namespace vek::freeform {
namespace {

/// Cuts and extensions mostly keep the parameter, up to whole periods.
std::optional<GuideStretch> MatchByParam(const VekFrFCompositeCurve& given, int index, const VekFrFArc& arc) {
  const VekFrFArc& source = given.GetArc(index);
  if (source.orientation != arc.orientation) return std::nullopt;
  const auto period = source.curve->GetPeriod();
  const double shift = period ? *period * std::round((source.limits.Middle() - arc.limits.Middle()) / *period) : 0;
  const VekCrvLimits inside = arc.limits.Intersection({source.limits.low - shift, source.limits.high - shift});
  if (inside.Span() <= 1e-6 * std::min(arc.limits.Span(), source.limits.Span())) return std::nullopt;
  for (double fraction : {0.0, 0.37, 0.71, 1.0}) {
    const VekCrvParam param = inside.At(fraction);
    const double distance = arc.EvalPoint(param).DistanceTo(source.EvalPoint(param + shift));
    if (distance > 10 * given.GetTolerance().SmallLength()) return std::nullopt;
  }
  return GuideStretch{arc, index, inside, shift};
}

/// Neighbours on one curve can both overlap an extended arc. Arcs keep their order, so the search starts where the last
/// one ended, and an arc that keeps its rank among as many arcs is itself.
std::optional<GuideStretch> MatchByParam(const VekFrFCompositeCurve& given, const VekFrFArc& arc, int first_tried) {
  const int count = given.GetNbCurves();
  std::optional<GuideStretch> best;
  for (int step = 0; step < count; ++step) {
    auto match = MatchByParam(given, (first_tried + step) % count, arc);
    if (match && (!best || match->inside.Span() > best->inside.Span())) best = std::move(match);
    if (best && best->inside.Span() >= 0.5 * std::min(arc.limits.Span(), given.GetArc(best->source).limits.Span()))
      break;
  }
  return best;
}

GuideStretch MatchByProjection(const VekFrFCompositeCurve& given, const VekFrFArc& arc) {
  const int index = ComputeDistanceMinPtCcv(arc.EvalPoint(arc.limits.Middle()), given).param.index;
  const VekFrFArc& source = given.GetArc(index);
  GuideStretch stretch{arc, index, arc.limits, 0, VekDistanceMinPtCrv(*source.curve, source.limits)};
  const auto enter = [&](VekCrvParam end) {
    const VekCurveFoot foot = stretch.projector->Nearest(arc.EvalPoint(end));
    return foot.is_orthogonal ? end : stretch.FromSource(source, foot.param);
  };
  stretch.inside = VekCrvLimits::Between(enter(arc.limits.low), enter(arc.limits.high));
  return stretch;
}

[[noreturn]] void ThrowInvalidConnexions(const std::string& why) {
  VekThrow<VekGeoOpInError>("GeoOpInSweepInvalidConnexions", VekText("the extrapolated connexions ", why));
}

/// Which arcs of `swapped` stand on either side of a connexion.
std::vector<bool> PairedByConnexions(const VekFrFCompositeCurve& swapped, std::span<const int> connexions) {
  const int count = swapped.GetNbCurves();
  std::vector<bool> paired(count, false);
  for (const int connexion : connexions) {
    // Junction `count` is the one between the last arc and the first.
    if (connexion < 1 || connexion > count) {
      ThrowInvalidConnexions(VekText("name junction ", connexion, " of a guide of ", count, " arcs"));
    }
    paired[connexion - 1] = paired[connexion % count] = true;
  }
  return paired;
}

}  // namespace

VekFrFCCvParam GuideStretch::ToSource(VekCrvParam param) const {
  return {source, projector ? projector->Nearest(arc.EvalPoint(param)).param : param + shift};
}

VekCrvParam GuideStretch::FromSource(const VekFrFArc& given, VekCrvParam param) const {
  return projector ? VekCreateDistanceMin(given.EvalPoint(param), *arc.curve, arc.limits).param : param - shift;
}

std::vector<GuideStretch> MatchStretches(const VekFrFCompositeCurve& given, const VekFrFCompositeCurve& swapped,
                                         std::span<const int> connexions) {
  const std::vector<bool> paired = PairedByConnexions(swapped, connexions);
  std::vector<GuideStretch> stretches;
  for (const VekFrFArc& arc : swapped.GetArcs()) {
    const int rank = static_cast<int>(stretches.size());
    if (&given == &swapped) {
      stretches.push_back({arc, rank, arc.limits});
      continue;
    }
    const bool keeps_rank = rank == 0 || given.GetNbCurves() == swapped.GetNbCurves();
    auto match = MatchByParam(given, arc, keeps_rank ? rank : stretches.back().source);
    // An arc carried on across a corner continues an arc of the given guide on its own parameter.
    if (!match && paired[rank]) {
      ThrowInvalidConnexions(VekText("name arc ", rank + 1, ", which does not run on from an arc of the guide"));
    }
    stretches.push_back(match ? std::move(*match) : MatchByProjection(given, arc));
  }
  return stretches;
}

}  // namespace vek::freeform
