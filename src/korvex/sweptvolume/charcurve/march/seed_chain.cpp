/*
 * Lays the curve ranges of the records end to end as one chained parameter, and maps that
 * parameter back to a record and a parameter on its curve. The first record fixes the origin and
 * the direction of growth; each further record continues where the one before ended, whatever its
 * own sense. Segment ranges, location and samples start from ChainStart, so they agree on where a
 * record begins.
 */
#include "sweptvolume/charcurve/march/seed_chain.h"

#include <vek/base/error.h>
#include <vek/geometry/curves/pcurve.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvex::sweptvolume {

NoxVswpCharEdgeRange& NoxVswpCharSegmentChain::Append(std::unique_ptr<NoxVswpCharEdgeRange> record) {
  std::unique_ptr<NoxVswpCharEdgeRange>* slot = &first_;
  while (*slot) slot = &(*slot)->next;
  *slot = std::move(record);
  return **slot;
}

bool NoxVswpCharSegmentChain::IsForward() const {
  if (!first_) {
    VekNoxnull();
    return false;
  }
  return first_->IsForward();
}

int NoxVswpCharSegmentChain::GetSegmentCount() const {
  int count = 0;
  for (const NoxVswpCharEdgeRange* r = first_.get(); r; r = r->next.get()) ++count;
  return count;
}

const NoxVswpCharEdgeRange* NoxVswpCharSegmentChain::Segment(int i) const {
  const NoxVswpCharEdgeRange* r = first_.get();
  for (int k = 0; r && k < i; ++k) r = r->next.get();
  return r;
}

// Needs a non-empty chain, which the callers check. With a first record of c = 2 and d = 5 and a
// second of length 4, a forward chain has the starts 2 and 5; a backward one has 5 and 2, and its
// second record covers -2 to 2.
double NoxVswpCharSegmentChain::ChainStart(int i) const {
  const bool forward = IsForward();
  double start = forward ? first_->c : first_->d;
  const NoxVswpCharEdgeRange* r = first_.get();
  for (int k = 0; r && k < i; ++k, r = r->next.get()) start += forward ? r->CurveLength() : -r->CurveLength();
  return start;
}

VekMathInterval NoxVswpCharSegmentChain::GetSegmentDomain(int i) const {
  const NoxVswpCharEdgeRange* r = first_ ? Segment(i) : nullptr;
  if (!r) {
    VekNoxnull();
    return {};
  }
  const double start = ChainStart(i);
  const double end = start + (IsForward() ? r->CurveLength() : -r->CurveLength());
  return {std::min(start, end), std::max(start, end)};
}

VekMathInterval NoxVswpCharSegmentChain::GetDomain() const {
  if (!first_) {
    VekNoxnull();
    return {};
  }
  const VekMathInterval first = GetSegmentDomain(0);
  const VekMathInterval last = GetSegmentDomain(GetSegmentCount() - 1);
  return {std::min(first.low, last.low), std::max(first.high, last.high)};
}

VekMathInterval NoxVswpCharSegmentChain::GetEdgeDomain() const {
  if (!first_) {
    VekNoxnull();
    return {};
  }
  const bool forward = IsForward();
  double start = forward ? first_->a : first_->b;
  double end = start;
  for (const NoxVswpCharEdgeRange* r = first_.get(); r; r = r->next.get()) end += forward ? r->b - r->a : r->a - r->b;
  return {std::min(start, end), std::max(start, end)};
}

const NoxVswpCharEdgeRange* NoxVswpCharSegmentChain::Locate(double w, double& local) const {
  if (!first_) {
    VekNoxnull();
    return nullptr;
  }
  const double direction = IsForward() ? 1 : -1;
  double start = ChainStart(0);
  const NoxVswpCharEdgeRange* r = first_.get();
  // A w within the tolerance past a joint stays on the earlier record. With forward starts 2 and
  // 5, w = 6 has offset 1 on the second record: c + 1, or d - 1 if that record runs against its
  // curve.
  while (r->next && direction * (w - start) > r->CurveLength() + tolerance_) {
    start += direction * r->CurveLength();
    r = r->next.get();
  }
  const double offset = direction * (w - start);
  local = r->IsForward() ? r->c + offset : r->d - offset;
  return r;
}

bool NoxVswpCharSegmentChain::EvalSurfaceParams(double w, VekSurParam& uv) const {
  double local = 0;
  const NoxVswpCharEdgeRange* r = Locate(w, local);
  if (!r || !r->curve) {
    VekNoxnull();
    return false;
  }
  uv = r->curve->EvalUV(local);
  return true;
}

std::vector<double> NoxVswpCharSegmentChain::GetSegmentSamples(int i) const {
  const NoxVswpCharEdgeRange* r = first_ ? Segment(i) : nullptr;
  if (!r || !r->curve) {
    VekNoxnull();
    return {};
  }
  const std::vector<VekKnot> inner = r->curve->GetInnerKnots({r->c, r->d});
  if (inner.empty()) return {};
  const double direction = IsForward() ? 1 : -1;
  const double start = ChainStart(i);
  std::vector<double> knots = {r->c};
  for (const VekKnot& knot : inner) knots.push_back(knot.param);
  knots.push_back(r->d);
  // Measured from the end where the chain enters the record, c or d by the record's own sense;
  // this inverts the mapping in Locate.
  for (double& k : knots) k = start + direction * (r->IsForward() ? k - r->c : r->d - k);
  std::sort(knots.begin(), knots.end());
  double gap = std::numeric_limits<double>::infinity();
  for (size_t k = 1; k < knots.size(); ++k) gap = std::min(gap, knots[k] - knots[k - 1]);
  const VekMathInterval domain = GetSegmentDomain(i);
  std::vector<double> samples = {domain.low};
  for (const double k : knots) {
    // Drops the mapped ends c and d, which rounding may put just inside; the exact ends of the
    // domain take their place.
    if (k > domain.low + gap / 3 && k < domain.high - gap / 3) samples.push_back(k);
  }
  samples.push_back(domain.high);
  return samples;
}

}  // namespace korvex::sweptvolume
