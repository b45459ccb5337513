/*
 * Turns a sequence of curve spans into the edges of a wire or loop, with neighbours sharing a
 * vertex. The constructor checks the spans and fixes their directions, after which the chain can
 * be tested for closure, reversed and made into edges. `Report` finds the curve of an edge by its
 * position, so the chain must not be reversed between `MakeEdges` and `Report`.
 */
#include "modeling/builders/span_chain.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/topology/vertex.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"

namespace vek::modeling {
namespace {

VekMathPoint StartOf(const VekCurveSpan& span) { return span.curve->EvalPoint(span.start); }
VekMathPoint EndOf(const VekCurveSpan& span) { return span.curve->EvalPoint(span.end); }

bool IsDefinedOn(const VekCurve& curve, const VekCrvLimits& limits, double slack) {
  // On a periodic curve only the length counts, not the place: with a period of 6, limits from 4
  // to 9 pass and from 4 to 11 do not.
  if (const auto period = curve.GetPeriod()) return limits.Span() <= *period + slack;
  return curve.GetMaxLimits().Contains(limits, slack);
}

}  // namespace

SpanChain::SpanChain(VekGeoFactory& factory, std::vector<VekCurveSpan> spans)
    : factory_(factory), spans_(std::move(spans)) {
  if (spans_.empty()) ThrowNull("there is no curve to make an edge of");
  for (std::size_t i = 0; i < spans_.size(); ++i) Check(spans_[i], i);
  // A second loop, because orienting the first span already evaluates the curve of the second,
  // which must have been checked.
  for (std::size_t i = 0; i < spans_.size(); ++i) Orient(i);
}

void SpanChain::Check(const VekCurveSpan& span, std::size_t index) const {
  if (!span.curve) ThrowNull("curve ", index + 1, " is null");
  if (span.curve->GetContainer() != &factory_) ThrowInvalidType("curve ", index + 1, " belongs to another factory");
  // The difference is not finite if either end is infinite or not a number, so one test covers
  // both.
  if (!std::isfinite(span.end - span.start)) ThrowBadGeometry("the limits of curve ", index + 1, " are not finite");
  const VekCrvLimits limits = VekCrvLimits::Between(span.start, span.end);
  if (!IsDefinedOn(*span.curve, limits, factory_.GetResolution())) {
    ThrowBadGeometry("curve ", index + 1, " does not reach from ", limits.low, " to ", limits.high);
  }
  if (IsPointLike(*span.curve, limits, factory_.GetTolerance().SmallLength())) {
    ThrowBadGeometry("curve ", index + 1, " has no length");
  }
}

// A known orientation keeps its span from being turned; the sign stored is in either case that of
// the run from start to end. A free span is turned if that brings it nearer to its neighbour.
void SpanChain::Orient(std::size_t index) {
  VekCurveSpan& span = spans_[index];
  const bool is_free = span.orientation == kVekUnknownOrientation;
  span.orientation = span.end > span.start ? kVekPositive : kVekNegative;
  if (!is_free || spans_.size() == 1) return;

  const auto gap = [&](const VekCurveSpan& candidate) {
    // Later spans look back at a neighbour that is already settled. The first looks ahead, and to
    // both ends of the second if that one is still free.
    if (index > 0) return StartOf(candidate).DistanceTo(EndOf(spans_[index - 1]));
    const VekCurveSpan& next = spans_[1];
    const double to_start = EndOf(candidate).DistanceTo(StartOf(next));
    if (next.orientation != kVekUnknownOrientation) return to_start;
    return std::min(to_start, EndOf(candidate).DistanceTo(EndOf(next)));
  };
  // Turning must gain more than the resolution, so on a tie, as with a closed curve, the given
  // direction stays.
  if (gap(span.Oriented(-1)) < gap(span) - factory_.GetResolution()) span = span.Oriented(-1);
}

bool SpanChain::ReturnsToStart() const {
  const double resolution = factory_.GetResolution();
  const auto is_point = [&](const VekCurveSpan& span) {
    return IsPointLike(*span.curve, span.GetLimits(), resolution);
  };
  // A chain made wholly of point-like spans also ends near its start, but it encloses nothing and
  // does not count as returning.
  return StartOf(spans_.front()).DistanceTo(EndOf(spans_.back())) <= resolution &&
         !std::ranges::all_of(spans_, is_point);
}

void SpanChain::ReverseCycle() {
  // The spans A, B, C become A, C, B, each turned round, which is the same cycle run backwards.
  std::reverse(spans_.begin() + 1, spans_.end());
  for (VekCurveSpan& span : spans_) span = span.Oriented(-1);
}

std::vector<VekOrientedEdge> SpanChain::MakeEdges(bool closed) const {
  std::vector<VekOrientedEdge> edges;
  edges.reserve(spans_.size() + 1);
  VekVertex* const first = VekVertex::Create(factory_, StartOf(spans_.front()));
  const auto append = [&](VekCurve& curve, VekCrvParam start, VekCrvParam end, bool closes) {
    VekVertex* const from = edges.empty() ? first : edges.back()->GetEndVertex();
    edges.push_back({VekEdge::Create(curve, start, end, from, closes ? first : nullptr), 1});
  };

  // A single closed span is cut at its middle, so that neither edge starts and ends at the same
  // vertex: 0 to 10 gives 0 to 5 and 5 to 10.
  if (closed && spans_.size() == 1) {
    const VekCurveSpan& span = spans_.front();
    append(*span.curve, span.start, span.At(0.5), false);
    append(*edges.front()->GetCurve(), span.At(0.5), span.end, true);
    return edges;
  }
  for (const VekCurveSpan& span : spans_) append(*span.curve, span.start, span.end, closed && &span == &spans_.back());
  return edges;
}

void SpanChain::Report(VekNoxJournalList& journal, const std::vector<VekOrientedEdge>& edges) const {
  // With a single span cut in two, edge 1 is brought back to curve 0.
  const auto curve_of = [&](std::size_t edge) { return spans_[std::min(edge, spans_.size() - 1)].curve; };
  for (std::size_t i = 0; i < edges.size(); ++i) journal.ReportCreation(curve_of(i), edges[i].cell);

  const VekVertex* const start = edges.front()->GetStartVertex();
  const VekVertex* const end = edges.back()->GetEndVertex();
  if (start != end) {
    journal.ReportCreation(spans_.front().curve, start, VekNoxJournalInfo(1));
    journal.ReportCreation(spans_.back().curve, end, VekNoxJournalInfo(2));
  }
  // An open chain starts at 1, since its two end vertices were reported above. A closed one starts
  // at 0, where the vertex lies between the last edge and the first.
  for (std::size_t i = start == end ? 0 : 1; i < edges.size(); ++i) {
    const VekCurve* const before = curve_of((i + edges.size() - 1) % edges.size());
    journal.ReportCreation({before, curve_of(i) == before ? nullptr : curve_of(i)}, edges[i]->GetStartVertex());
  }
}

}  // namespace vek::modeling
