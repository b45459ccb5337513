/*
 * Lays leaves along the seed curve, puts a midpoint between neighbouring leaves, and halves the
 * gaps whose estimated error is too large, first on the initial front and then, between marches,
 * for errors found in later fronts. Data runs from the segment chain through the relaxations into
 * point records, linked along s by Next and across time by next_copy. The splits share three
 * marks: midpoint, inactive, and a char_error of -1 for a value still to be computed. Errors are
 * held squared, so the target distance is squared before a comparison.
 */
#include "sweptvolume/charcurve/march/parameterizer.h"

#include <vek/base/error.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/geometry/curves/pcurve.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sweptvolume/charcurve/base/bezier_segment.h"
#include "sweptvolume/charcurve/base/ode_system.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/march/march_trace.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"

namespace korvex::sweptvolume {

namespace {

// With both ends included this makes 6 equal gaps: an unknotted segment of length 3 is sampled
// every 0.5.
constexpr int kUnknottedSamples = 7;
// Tested after the pass count is raised: passes 1 to 10 may leave the error above the target, the
// 11th may not.
constexpr int kInitialRefinementPasses = 10;
constexpr int kRemarchDepth = 3;
constexpr double kLargestSnap = 0.1;

// The clamp turns the -1 of an error not yet computed into a traced 0 rather than a NaN.
double Root(double squared) { return std::sqrt(std::max(0.0, squared)); }

/// The point before `point` in its front, or null for the first.
NoxVswpSolutionPt* PointBefore(const NoxVswpSolutionFront& front, const NoxVswpSolutionPt* point) {
  // The links run one way, so the search starts at the first point. A point that is not in the
  // front yields the front's last point, not null.
  NoxVswpSolutionPt* before = nullptr;
  for (NoxVswpSolutionPt* p = front.First(); p && p != point; p = p->Next()) before = p;
  return before;
}

void ClearCharErrors(NoxVswpSolutionPt* point) {
  for (NoxVswpSolutionPt* p = point; p; p = p->next_copy) p->data.char_error = -1;
}

int CountLeaves(const NoxVswpSolutionFront& front) {
  int leaves = 0;
  for (const NoxVswpSolutionPt* p = front.First(); p; p = p->Next()) leaves += p->midpoint ? 0 : 1;
  return leaves;
}

// Counts the first point and its copies, which gives the number of fronts that this point has
// reached.
int CountFronts(const NoxVswpSolutionFront* first) {
  int fronts = 0;
  for (const NoxVswpSolutionPt* p = first ? first->First() : nullptr; p; p = p->next_copy) ++fronts;
  return fronts;
}

}  // namespace

void NoxVswpDropFrontsAfter(NoxVswpSolutionFront& front) {
  while (front.Next()) front.RemoveNextFront();
}

// Evaluates the seed curve at s, then lets the base system and the first variation system relax
// the record from that point and its derivatives. The record is replaced before the first check,
// so its old contents are lost even on failure. s and end_time come by value, which lets a caller
// pass fields of the very record being rebuilt.
bool NoxVswpParameterizer::InitLeafOnSeedCurve(const NoxVswpCharSegmentChain& chain, double s, bool end_time,
                                               NoxVswpSolutionPtData& record) {
  const VekMathInterval& interval = GetTimeInterval();
  record = NoxVswpSolutionPtData(s, end_time ? interval.high : interval.low, end_time);
  double local = 0;
  const NoxVswpCharEdgeRange* segment = chain.Locate(s, local);
  NoxVswpOdeSystem* base = GetStepper().GetBaseSystem();
  NoxVswpOdeSystem* variation = GetStepper().GetFirstVariationSystem();
  VekSurParam uv;
  if (!segment || !segment->curve || !base || !base->GetProgenitorSurface() || !variation ||
      !chain.EvalSurfaceParams(s, uv)) {
    VekNoxnull();
    return false;
  }
  VekCrvEvalResult a = segment->curve->Eval(local, 3);
  // The derivatives are wanted along the chained parameter, which runs against the curve's own
  // when segment and chain differ in sense. Reversal flips the odd derivatives: a first derivative
  // of 2 becomes -2, while the second keeps its sign.
  if (segment->IsForward() != chain.IsForward()) {
    a.d1 = -a.d1;
    a.d3 = -a.d3;
  }
  record.has_surface_params = true;
  record.uv = {uv.u, uv.v};
  // Both relaxations must succeed: a record that either left unwritten is not a leaf.
  if (!base->RelaxToTrueCharCurve(s, a.point, a.d1, a.d2, a.d3, record, false) ||
      !variation->RelaxToTrueCharCurve(s, a.point, a.d1, a.d2, a.d3, record, false)) {
    return false;
  }
  const VekMathPoint x = VekMathPoint{} + record.X();
  const double error = x.DistanceTo(a.point);
  // A large shift away from the seed curve is traced but accepted; the leaf fails through a failed
  // relaxation, not through distance.
  if (error > GetTolerance().Resolution()) {
    VswpTracef(1, "\t\tHigh char init error : ");
    VswpTracef(1, "Param %lf, Error %lf\n", s, error);
    VswpTracef(1, "\t\tUV Init [ %lf, %lf ] ", uv.u, uv.v);
    VswpTracef(1, "UV Fin [ %lf, %lf ]\n", record.uv.x, record.uv.y);
    VswpTracef(1, "\t\tPt Init [ %lf, %lf, %lf ] ", a.point.x, a.point.y, a.point.z);
    VswpTracef(1, "Pt Fin [ %lf, %lf, %lf ]\n", x.x, x.y, x.z);
  }
  return true;
}

// The caller sets r.s beforehand. The seed curve supplies the starting surface parameters at that
// s, and an s outside the chain's domain by more than the small length is refused.
bool NoxVswpParameterizer::InitLeafBetween(const NoxVswpCharSegmentChain& chain, const NoxVswpSolutionPtData& a,
                                           const NoxVswpSolutionPtData& b, NoxVswpSolutionPtData& r) {
  const NoxVswpOdeSystem* base = GetStepper().GetBaseSystem();
  const VekMathInterval domain = chain.GetDomain();
  const double epsilon = GetTolerance().SmallLength();
  VekSurParam uv;
  if (!base || !base->GetProgenitorSurface() || !domain.Contains(r.s, epsilon) || !chain.EvalSurfaceParams(r.s, uv)) {
    VekNoxnull();
    return false;
  }
  r.uv = {uv.u, uv.v};
  r.has_surface_params = true;
  return InterpolateAlongFrontAndInit(GetStepper(), a, b, r);
}

// Fills the gap on each side of the leaf, skipping a side that has no neighbour or already has a
// midpoint. If the second side fails, the midpoint made on the first side stays in the front.
bool NoxVswpParameterizer::InsertMidpoints(const NoxVswpCharSegmentChain& chain, NoxVswpSolutionFront& front,
                                           NoxVswpSolutionPt* leaf) {
  if (!leaf || leaf->midpoint) {
    VekNoxnull();
    return false;
  }
  const double epsilon = GetTolerance().RelativeEpsilon();
  // A midpoint between two leaves, right after `left`. Where the curve between them cannot be relaxed onto the true
  // characteristic curve, the midpoint is made on the seed curve instead.
  const auto insert_between = [&](NoxVswpSolutionPt* left, const NoxVswpSolutionPt* right) {
    NoxVswpSolutionPtData record((left->data.s + right->data.s) / 2, left->data.time, left->data.end_time);
    // The fallback overwrites the whole record, so nothing from a failed interpolation is carried
    // over.
    if (!InitLeafBetween(chain, left->data, right->data, record) &&
        !InitLeafOnSeedCurve(chain, (left->data.s + right->data.s) / 2, left->data.end_time, record)) {
      return false;
    }
    // InsertPoint is not told the neighbour, so the check below confirms that the point landed
    // directly after left; otherwise the pattern of leaf, midpoint, leaf would be broken.
    NoxVswpSolutionPt* midpoint = front.InsertPoint(record, epsilon);
    if (!midpoint || left->Next() != midpoint) {
      VekNoxnull();
      return false;
    }
    NoxVswpSolutionFront::SetMidpoint(midpoint, true);
    // The error kept on left describes the gap up to the next leaf. That gap has just changed, so
    // the value has to be computed again in each front.
    ClearCharErrors(left);
    return true;
  };
  NoxVswpSolutionPt* after = leaf->Next();
  if (after && !after->midpoint && !insert_between(leaf, after)) return false;
  NoxVswpSolutionPt* before = PointBefore(front, leaf);
  if (before && !before->midpoint && !insert_between(before, leaf)) return false;
  return true;
}

// Lays down leaves in increasing s, gives the ends of the edge domain leaves of their own, adds
// midpoints, and then halves gaps pass by pass. A leaf that cannot be made or an estimate that
// fails gives up the whole front.
std::unique_ptr<NoxVswpSolutionFront> NoxVswpParameterizer::BuildInitialFront(const NoxVswpCharSegmentChain& chain,
                                                                              bool forward) {
  const VekMathInterval domain = chain.GetDomain();
  const VekMathInterval edges = chain.GetEdgeDomain();
  VswpTracef(2, "\tSampling seed curve.\n");
  VswpTracef(2, "\t\tInitial curve domain [ %lf %lf ]\n", domain.low, domain.high);
  VswpTracef(2, "\t\tEdge domain [ %lf %lf ]\n", edges.low, edges.high);
  const double epsilon = GetTolerance().RelativeEpsilon();
  const bool end_time = !forward;
  const VekMathInterval& interval = GetTimeInterval();
  auto front = std::make_unique<NoxVswpSolutionFront>(forward ? interval.low : interval.high);

  // A leaf at s made on the seed curve, right after `after` (or as the first point); null when it cannot be made.
  const auto leaf_at = [&](double s, NoxVswpSolutionPt* after) -> NoxVswpSolutionPt* {
    // InsertAfter is handed its place instead of searching by s, so the caller must pass the leaf
    // with the next smaller s.
    NoxVswpSolutionPtData record(s, front->time, end_time);
    if (!InitLeafOnSeedCurve(chain, s, end_time, record)) return nullptr;
    return after ? after->InsertAfter(record) : front->InsertPoint(record, epsilon);
  };
  NoxVswpSolutionPt* previous = leaf_at(domain.low, nullptr);
  if (!previous) {
    VekNoxnull();
    return nullptr;
  }

  // Leaves within the snap distance of an end of the edge domain are moved onto it.
  const int count = chain.GetSegmentCount();
  // A third of the smallest sample gap in the chain, so two neighbouring samples cannot both be
  // moved onto the same end. A smallest gap of 0.15 gives 0.05; one of 0.6 would give 0.2 and is
  // cut to 0.1.
  double snap = std::numeric_limits<double>::infinity();
  for (int i = 0; i < count; ++i) {
    const std::vector<double> samples = chain.GetSegmentSamples(i);
    double gap = chain.GetSegmentDomain(i).Length() / (kUnknottedSamples - 1);
    if (!samples.empty()) {
      gap = std::numeric_limits<double>::infinity();
      for (size_t k = 1; k < samples.size(); ++k) gap = std::min(gap, samples[k] - samples[k - 1]);
    }
    snap = std::min(snap, gap / 3);
  }
  snap = std::min(kLargestSnap, snap);
  const auto rebuild_at = [&](NoxVswpSolutionPt* leaf, double s) {
    return InitLeafOnSeedCurve(chain, s, end_time, leaf->data);
  };
  // The sampling loop below does not test the first leaf against the ends, so that is done here.
  for (const double e : {edges.low, edges.high}) {
    if (std::abs(previous->data.s - e) < snap) {
      if (!rebuild_at(previous, e)) {
        VekNoxnull();
        return nullptr;
      }
      break;
    }
  }

  // On a backward chain the chained parameter falls from record to record, so the last record
  // comes first to keep s increasing: three records are taken as 2, 1, 0.
  for (int k = 0; k < count; ++k) {
    const int i = chain.IsForward() ? k : count - 1 - k;
    std::vector<double> samples = chain.GetSegmentSamples(i);
    if (samples.empty()) {
      const VekMathInterval segment = chain.GetSegmentDomain(i);
      for (int j = 0; j < kUnknottedSamples; ++j) samples.push_back(segment.At(double(j) / (kUnknottedSamples - 1)));
    }
    // Sample 0 is the joint with the segment before, or the low end of the domain, and already has
    // its leaf.
    for (size_t j = 1; j < samples.size(); ++j) {
      NoxVswpSolutionPt* leaf = leaf_at(samples[j], previous);
      if (!leaf) {
        VekNoxnull();
        return nullptr;
      }
      // With a snap of 0.1, previous at 1 and leaf at 2, an end at 1.95 pulls the leaf onto
      // itself, while an end at 1.4 gets an extra leaf between the two. The low end is tested
      // first, so two ends inside one gap come out in order.
      for (const double e : {edges.low, edges.high}) {
        if (std::abs(leaf->data.s - e) < snap) {
          if (!rebuild_at(leaf, e)) {
            VekNoxnull();
            return nullptr;
          }
          break;
        }
        if (previous->data.s < e - snap && leaf->data.s > e + snap) {
          NoxVswpSolutionPt* inserted = leaf_at(e, previous);
          if (!inserted) {
            VekNoxnull();
            return nullptr;
          }
          previous = inserted;
        }
      }
      previous = leaf;
    }
  }

  for (NoxVswpSolutionPt* leaf = front->First(); leaf; leaf = leaf->Next()) {
    if (leaf->midpoint) continue;
    if (!InsertMidpoints(chain, *front, leaf)) {
      VekNoxnull();
      return nullptr;
    }
  }

  const double target = GetTargetDistance() * GetTargetDistance();
  double error = -1;
  if (!GetEstimator().GetFrontCharError(*front, GetStepper(), error)) {
    VswpTracef(0, "\t\tFailed to calculate initial front ");
    VswpTracef(0, "char error.%s", VswpMarchSuffix().c_str());
    VekNoxnull();
    return nullptr;
  }
  for (int pass = 0; error > target;) {
    int inserted = 0;
    for (NoxVswpSolutionPt* leaf = front->First(); leaf; leaf = leaf->Next()) {
      NoxVswpSolutionPt* midpoint = leaf->Next();
      if (leaf->midpoint || !midpoint || leaf->data.char_error < target) continue;
      inserted += 2;
      // The mark is cleared first because InsertMidpoints refuses a point that is still a
      // midpoint. Points at 0, 0.5 and 1 become 0, 0.25, 0.5, 0.75 and 1, with 0.5 now a leaf.
      NoxVswpSolutionFront::SetMidpoint(midpoint, false);
      for (NoxVswpSolutionPt* copy = midpoint; copy; copy = copy->next_copy) copy->data.inactive = false;
      VswpTracef(3, "\tInserting leaf at %lf\n", midpoint->data.s);
      if (!rebuild_at(midpoint, midpoint->data.s) || !InsertMidpoints(chain, *front, midpoint)) {
        VekNoxnull();
        return nullptr;
      }
      // The loop then steps on to the old right-hand leaf, so a gap is halved at most once per
      // pass.
      leaf = midpoint->Next();  // the new midpoint after the new leaf
    }
    if (inserted < 1) break;
    ++pass;
    double refined = -1;
    if (!GetEstimator().GetFrontCharError(*front, GetStepper(), refined)) {
      VswpTracef(0, "\t\tFailed to refine initial front ");
      VswpTracef(0, "char error : Final Error %lf\n", Root(refined));
      VekNoxnull();
      return nullptr;
    }
    if (refined > target && pass > kInitialRefinementPasses) {
      VswpTracef(0, "\t\tFailed to reduce initial front ");
      VswpTracef(0, "char error : Final Error %lf\n", Root(refined));
      VekNoxnull();
      return nullptr;
    }
    if (refined > error) VswpTracef(1, "\t\tUnexpected increase in initial front tol, ");
    VswpTracef(1, "Current subdivision depth %d, ", pass);
    VswpTracef(1, "Num leaves inserted %d.\n", inserted);
    VswpTracef(1, "\t\tPrevious leaf err %lf, ", Root(error));
    VswpTracef(1, "Current leaf err %lf.\n", Root(refined));
    error = refined;
  }
  // Propagate passes over a leaf whose error is already computed. The values so far cover this
  // front alone, so they are wiped to have each gap tested through the later fronts too.
  for (NoxVswpSolutionPt* p = front->First(); p; p = p->Next()) p->data.char_error = -1;
  return front;
}

// Marches the initial front, then runs up to three rounds of testing, splitting and marching
// again. The fronts are returned even when a march stops early; the flags in the result tell how
// far they can be used.
NoxVswpPropagation NoxVswpParameterizer::Propagate(const NoxVswpCharSegmentChain& chain, bool forward) {
  NoxVswpPropagation result;
  result.first = BuildInitialFront(chain, forward);
  NoxVswpSolutionFront* first = result.first.get();
  if (!first) {
    VekNoxnull();
    return result;
  }
  const VekMathInterval& interval = GetTimeInterval();
  VswpTracef(2, "\tPropagating front [ %lf %lf ] with %d leaves.\n", interval.low, interval.high, CountLeaves(*first));
  bool ok = MarchFronts(first, forward);
  result.reached_end = ok;
  result.last_reached = GetLastReachedFront();

  const double d = GetTargetDistance();
  const double target = d * d;
  double previous_largest = -1;
  for (int depth = 0; ok && depth < kRemarchDepth; ++depth) {
    // Points already integrated are marked inactive so that the next march can pass over them; a
    // split below clears the mark on the midpoint it promotes.
    for (NoxVswpSolutionFront* f = first; f; f = f->Next()) {
      for (NoxVswpSolutionPt* p = f->First(); p; p = p->Next()) p->data.inactive = true;
    }
    int inserted = 0;
    double largest_pass = -1;
    bool leaf_failed = false;
    for (NoxVswpSolutionPt* leaf = first->First(); leaf; leaf = leaf->Next()) {
      NoxVswpSolutionPt* midpoint = leaf->Next();
      // With a target distance of 0.01, an uncomputed error of -1 lies below -0.01 and the leaf is
      // tested. A computed error is not negative, and its gap was accepted in an earlier round.
      if (leaf->midpoint || !midpoint || leaf->data.char_error > -d) continue;
      double largest = -1;
      bool failed = false;
      // The worst front decides for the whole gap. An estimate that fails counts as too large, so
      // the gap is split rather than given up.
      for (NoxVswpSolutionPt* copy = leaf; copy; copy = copy->next_copy) {
        if (!GetEstimator().ComputeCharError(*copy, GetStepper())) {
          const NoxVswpSolutionPt* next = copy->Next();
          VswpTracef(1, "\t\tFailed to find char error ");
          VswpTracef(1, "Time %lf WParam %lf\n", copy->data.time,
                     next ? (copy->data.s + next->data.s) / 2 : copy->data.s);
          failed = true;
          break;
        }
        largest = std::max(largest, copy->data.char_error);
      }
      largest_pass = std::max(largest_pass, largest);
      if (largest <= target && !failed) continue;
      if (!midpoint->midpoint) {
        VekNoxnull();
        continue;
      }
      NoxVswpSolutionFront::SetMidpoint(midpoint, false);
      // The copies in later fronts have to be integrated again as leaves, whereas the record in
      // the first front is rebuilt from the seed curve below.
      for (NoxVswpSolutionPt* copy = midpoint; copy; copy = copy->next_copy) copy->data.inactive = false;
      inserted += 2;
      VswpTracef(3, "\tInserting leaf at %lf\n", midpoint->data.s);
      // A new leaf that cannot be made on the seed curve would leave the chain without a solution there.
      if (!InitLeafOnSeedCurve(chain, midpoint->data.s, midpoint->data.end_time, midpoint->data) ||
          !InsertMidpoints(chain, *first, midpoint)) {
        leaf_failed = true;
        break;
      }
      // Skips the midpoint added after the new leaf, so the walk resumes at the old right-hand
      // leaf and the new leaf waits for the next round.
      leaf = midpoint->Next() && midpoint->Next()->midpoint ? midpoint->Next() : midpoint;
    }
    if (previous_largest > 0 && largest_pass > previous_largest) {
      VswpTracef(0, "\t\tAdaptive error reduction failure in surface ");
      VswpTracef(0, "parameterizer.\n");
      VswpTracef(0, "\t\tCurrent subdivision depth %d, ", depth);
      VswpTracef(0, "Previous char err %lf, ", Root(previous_largest));
      VswpTracef(0, "Current char err %lf.\n", Root(largest_pass));
    }
    previous_largest = largest_pass;
    if (leaf_failed) {
      VekNoxnull();
      ok = false;
      result.remarch_failed = true;
      break;
    }
    // Without a split there is no new point to integrate, so the rounds end here.
    if (inserted < 1) break;
    VswpTracef(0, "\tRe-Propagating : ");
    VswpTracef(0, "Subdivision Depth %d, ", depth);
    VswpTracef(0, "Char Error %f, ", Root(largest_pass));
    VswpTracef(0, "Num fronts %d, ", CountFronts(first));
    VswpTracef(0, "Leaves inserted %d.\n", inserted);
    ok = MarchFronts(first, forward);
    result.remarch_failed = !ok;
  }
  // Runs after success and failure alike, so that no point reaches the caller still marked
  // inactive.
  for (NoxVswpSolutionFront* f = first; f; f = f->Next()) {
    for (NoxVswpSolutionPt* p = f->First(); p; p = p->Next()) {
      p->ReleaseRecords();
      p->data.inactive = false;
    }
  }
  if (CurrVswpTraceLevel() >= 2) TraceAchievedTolerance(*first, ok);
  return result;
}

// Estimates each front's error afresh and reports the first, last and largest as distances,
// provided the largest exceeds the target.
void NoxVswpParameterizer::TraceAchievedTolerance(NoxVswpSolutionFront& first, bool ok) {
  if (!ok) {
    VswpTracef(2, "\tFailed to propagate the parameterizer to the end.\n");
    return;
  }
  const double target = GetTargetDistance() * GetTargetDistance();
  double initial = -1;
  double final_error = -1;
  double largest = -1;
  for (NoxVswpSolutionFront* f = &first; f; f = f->Next()) {
    double error = -1;
    if (!GetEstimator().GetFrontCharError(*f, GetStepper(), error)) {
      VswpTracef(2, "\t\tFailed to find parameterization tolerance.\n");
      return;
    }
    if (f == &first) initial = error;
    final_error = error;
    largest = std::max(largest, error);
  }
  if (largest > target) {
    VswpTracef(2, "\t\tHigh parameterizer achieved tolerance.\n");
    VswpTracef(2, "\t\tInit approximation tol %.9f\n", Root(initial));
    VswpTracef(2, "\t\tFinal approximation tol %.9f\n", Root(final_error));
    VswpTracef(2, "\t\tMax approximation tol %.9f\n", Root(largest));
  }
}

}  // namespace korvex::sweptvolume
