/*
 * Answers questions about a sweep by asking the geometric sweep, which is built when first needed.
 * A ratio from the caller is checked and mapped by ToFinal from the initial spine to the final one
 * before the surface or its frame is evaluated. The way back, from a point to a ratio, projects
 * the point on the moving frame, evaluates every candidate and keeps the nearest. The remaining
 * queries copy records of the homogenizing, twist and fill steps into lists of the caller.
 */
#include "sweep/geometry/queries.h"

#include <vek/base/output.h>
#include <vek/geometry/points.h>

#include <algorithm>
#include <cmath>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

using Peak = VekFrFSweepChecker::Peak;

// An absent peak changes nothing, and of two equal peaks the earlier one stays.
void KeepLarger(std::optional<Peak>& largest, const std::optional<Peak>& peak) {
  if (peak && (!largest || peak->value > largest->value)) largest = peak;
}

std::string Describe(const VekMathPoint& point) {
  return VekText("(x=", point.x, ", y=", point.y, ", z=", point.z, ")");
}

}  // namespace

Queries::Queries(Sweep& sweep) : run_(sweep.GetRunData()) {}

// A ratio runs from 0 at the start of the sweep to 1 at its end; one outside is no place on it.
double Queries::ToFinal(double ratio) const {
  // Both comparisons of the range test are false for a NaN, so it has to be stopped here.
  if (!std::isfinite(ratio)) ThrowInternalError("the ratio is not a number");
  const double epsilon = run_.factory.GetTolerance().RelativeEpsilon();
  // A ratio within epsilon outside the range passes, and goes on unclamped.
  if (ratio < -epsilon || ratio > 1 + epsilon) ThrowInternalError(VekText("the ratio ", ratio, " is outside 0 to 1"));
  return run_.frames.FromInitialParamToFinalParam(ratio);
}

VekMathAxis Queries::GetFrame(double ratio) const {
  VekGeneralizedSweepSurface& surface = run_.geometry.Get();
  // Sections have their own frame on the surface; the other frame types read the moving frame,
  // which may be missing.
  if (run_.options.frame_type == kVekSweepFrameTypeSection) return surface.GetFrame(ToFinal(ratio));
  const VekFrFMovingFrame* frame = surface.GetMovingFrame();
  if (!frame) ThrowInternalError("a blend without spine has no moving frame");
  const double w = ToFinal(ratio);
  return frame->GetAxis(frame->GetMapping().ToParam(w, ChoosePiece(*frame, w)));
}

// At a junction the arc before it is meant; so is the last arc near enough to a place that lies in none. The last arc
// is never chosen, since the frame's own choice holds there.
int Queries::ChoosePiece(const VekFrFMovingFrame& frame, double w) const {
  const double epsilon = run_.factory.GetTolerance().RelativeEpsilon();
  const VekFrFCompositeCurve& spine = frame.GetCompositeCurve();
  // The fallback when no arc but the last holds w or lies near it.
  int best = frame.GetCurrentArc();
  for (int index = 0; index + 1 < spine.GetNbCurves(); ++index) {
    // An arc may run against w, so its two ends are sorted before the test. With bounds 0, 0.3,
    // 0.7 and 1, w = 0.3 lies in arcs 0 and 1, and arc 0 is returned.
    const double start = frame.ToW(spine.GetArcStart(index)), end = frame.ToW(spine.GetArcEnd(index));
    const double low = std::min(start, end), high = std::max(start, end);
    if (low <= w && w <= high) return index;
    // Only remembered, not returned: a later arc that really contains w still wins.
    if ((w > high ? w - high : low - w) <= epsilon) best = index;
  }
  return best;
}

VekFrFMovingFrameRef Queries::GetMovingFrame() const {
  if (run_.options.moving_frame_mode != kVekSweepMovingFrameOfSurface) return run_.frames.ComputeMovingFrame();
  // A frame on the cut spine takes precedence over the one that the surface holds.
  if (const VekFrFMovingFrameRef on_cut_spine = run_.cutter.CreateFrameOnCutSpine()) return on_cut_spine;
  const VekFrFMovingFrame* frame = run_.geometry.Get().GetMovingFrame();
  return frame ? CreateMovingFrame(*frame) : nullptr;
}

std::pair<VekMathPoint, VekMathDirection> Queries::GetSmoothSweepingDir(double ratio) const {
  // Takes the surface's frame whatever the frame type option says, unlike GetFrame.
  const VekMathAxis frame = run_.geometry.Get().GetFrame(ToFinal(ratio));
  return {frame.GetOrigin(), frame.GetThirdDirection()};
}

VekMathAxis Queries::GetProfilePosition() const { return run_.geometry.Get().GetProfileAxis(); }

std::optional<VekMathPoint> Queries::ComputePointFromSweepingRatio(double ratio) const {
  std::optional<VekMathPoint> point;
  // The point is assigned last, after the range check and the evaluation, so an attempt that is
  // cut short leaves it empty.
  VekCatch([&] { point = run_.geometry.Get().GetFrame(ToFinal(ratio)).GetOrigin(); });
  if (point && run_.sweep.env.cutter_traces)
    VekNoxOutput::GetOut() << "ComputePointFromSweepingRatio    " << ratio << ' ' << Describe(*point) << '\n';
  return point;
}

std::optional<double> Queries::ComputeSweepingRatioFromPoint(const VekMathPoint& point) const {
  std::vector<double> candidates;
  // Declared outside the block because the snap to a corner needs it later.
  VekFrFMovingFrameRef frame;
  VekCatch([&] {
    frame = run_.frames.ComputeMovingFrame();
    if (frame) candidates = frame->ProjectAll(point);
  });
  const bool traces = run_.sweep.env.cutter_traces;
  if (traces)
    VekNoxOutput::GetOut() << "ComputeSweepingRatioFromPoint " << Describe(point) << " NbSol=" << candidates.size()
                           << '\n';
  std::optional<double> best;
  double least_distance = VekMathInfinite;
  for (int number = 0; const double ratio : candidates) {
    // Candidates are taken as ratios of the initial spine; one that gives no point is passed over
    // and the search goes on.
    const std::optional<VekMathPoint> origin = ComputePointFromSweepingRatio(ratio);
    if (!origin) continue;
    const double distance = point.DistanceTo(*origin);
    if (traces)
      VekNoxOutput::GetOut() << "ComputeSweepingRatioFromPoint sol" << ++number << ": " << Describe(*origin)
                             << " dist=" << distance << '\n';
    // Of equal distances the first is kept: with 5, 2 and 2 the second candidate wins.
    if (distance >= least_distance) continue;
    least_distance = distance;
    best = ratio;
  }
  // A best ratio implies a frame, since candidates are filled only from one.
  if (best) SnapOnDiscontinuityVertex(point, least_distance, *frame, *best);
  // Projection can land slightly outside the sweep; 1.0000001 comes back as 1.
  return best ? std::optional(std::clamp(*best, 0.0, 1.0)) : std::nullopt;
}

// The section planes of the two sides of a corner leave a wedge between them that several ratios reach; a point
// nearer to the corner than to any section's origin belongs to the corner's own ratio.
void Queries::SnapOnDiscontinuityVertex(const VekMathPoint& point, double least_distance,
                                        const VekFrFMovingFrame& frame, double& ratio) const {
  const VekVertex* nearest = nullptr;
  double nearest_distance = VekMathInfinite;
  for (const VekVertex* vertex : run_.topology.GetDiscontinuityVertices()) {
    if (!vertex) continue;
    const double distance = point.DistanceTo(vertex->GetPosition());
    if (distance >= nearest_distance) continue;
    nearest = vertex;
    nearest_distance = distance;
  }
  // The corner must be strictly nearer. With a section origin at 2.0 and a corner at 0.5 the
  // corner wins; at equal distance the ratio stays.
  if (!nearest || !(least_distance > nearest_distance)) return;
  VekCatch([&] {
    // If the corner does not project on the frame, the ratio found before is kept.
    if (const std::optional<double> projected = frame.Project(nearest->GetPosition())) ratio = *projected;
  });
}

std::vector<VekCurve*> Queries::GetAllProfiles(double ratio) const {
  const std::vector<VekCurve*> curves = run_.geometry.Get().CreateProfileCurves(ToFinal(ratio));
  for (VekCurve* curve : curves) run_.calls.HandOver(curve);
  if (run_.sweep.env.level1_traces && !curves.empty()) {
    VekNoxOutput::GetOut() << "Start point:" << Describe(VekFrFArc::Of(*curves.front()).GetStartPoint()) << '\n';
  }
  return curves;
}

VekCrvCrvSweep& Queries::RequireLoft() const {
  // GetAs builds and parameterises the sweep before it looks at its kind, so even a refused query
  // may cost a full build.
  auto* loft = run_.geometry.GetAs<VekCrvCrvSweep>();
  if (!loft) ThrowInternalError("only a loft answers this query");
  return *loft;
}

std::pair<double, double> Queries::GetProfileArea(double ratio) const {
  const VekCrvCrvSweep::Area area = RequireLoft().GetProfileArea(ToFinal(ratio));
  return {area.value, area.derivative};
}

double Queries::GetProfileParameter(int index) const {
  // The index counts from 0, so three profiles allow 0 to 2. It is checked before any sweep is
  // built.
  if (index < 0 || index >= run_.inputs.GetNbProfilesToUse())
    ThrowInternalError(VekText("there is no profile of index ", index));
  // Converted back so that the result can be compared with the ratios that callers pass in.
  return run_.frames.FromFinalParamToInitialParam(RequireLoft().GetProfileParameter(index));
}

void Queries::GetNonCoupledSectionVertices(VekListPtrVekVertex* vertices,
                                           const std::array<VekRawCollint*, 4>& numbers) const {
  // Runs the homogenization whose entries are read below; settings and moving frame are not needed
  // for that.
  run_.geometry.Construct();
  for (const Homogenizing::NonCoupledVertex& entry : run_.homogenizing.GetNonCoupledVertices()) {
    if (vertices) vertices->Append(run_.sweep.Lend(entry.vertex.Get()));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      // Lists 0, 1, 2 and 3 receive numbers 2, 3, 0 and 1 of the entry. A null list is skipped.
      if (numbers[i]) numbers[i]->Append(entry.numbers[(i + 2) % 4]);  // The last two come first.
    }
  }
}

bool Queries::ValidateCaseNumber(int solution) const {
  // Sweeps of another kind have no case to choose, so any number is accepted for them.
  auto* computed = run_.geometry.GetAs<VekCanonicProfileSweep>();
  return !computed || computed->ValidateCaseNumber(solution);
}

void Queries::GetDeviation(int scope, int index, int kinds, double deviations[], VekGeometry* geometries[]) const {
  // The number compared with index counts from 1: index 2 with the one-profile scope selects the
  // profile at i = 1.
  const auto selects = [&](int all_of_kind, int one_of_kind, int number) {
    return scope == kVekSweepDeviationFromAll || scope == all_of_kind || (scope == one_of_kind && index == number);
  };
  VekFrFSweepChecker& checker = run_.geometry.GetSweepChecker();
  std::array<std::optional<Peak>, 2> largest;
  const auto update = [&](const VekFrFSweepChecker::Deviation& deviation) {
    // Kinds is a set of bits, so one call can ask for both; slot 0 holds the distance and slot 1
    // the angle.
    if (kinds & kVekSweepDistanceDeviation) KeepLarger(largest[0], deviation.distance);
    if (kinds & kVekSweepTangencyDeviation) KeepLarger(largest[1], deviation.angle);
  };
  for (int i = 0; i < run_.inputs.GetNbProfilesToUse(); ++i) {
    if (selects(kVekSweepDeviationFromProfiles, kVekSweepDeviationFromOneProfile, i + 1))
      update(checker.GetMaxDevOnProfile(i));
  }
  for (int i = 0; i < std::ssize(run_.inputs.guides); ++i) {
    if (selects(kVekSweepDeviationFromGuides, kVekSweepDeviationFromOneGuide, i + 1))
      update(checker.GetMaxDevOnGuide(i));
  }
  for (int kind = 0; kind < 2; ++kind) {
    // Nothing is written for a kind without a peak, so the caller should fill its arrays
    // beforehand.
    if (!largest[kind]) continue;
    deviations[kind] = largest[kind]->value;
    // Each kind has two points: distance fills geometries 0 and 1, tangency 2 and 3. The arrays
    // therefore need room for two values and four points.
    for (int i = 0; i < 2; ++i)
      geometries[2 * kind + i] = run_.calls.HandOver(run_.factory.CreateCartesianPoint(largest[kind]->points[i]));
  }
}

void Queries::GetTwistedAreas(VekRawColldouble& starts, VekRawColldouble& ends) const {
  // Emptied first so that entry n of both lists describes the same area, even when the caller
  // reuses them.
  starts.RemoveAll();
  ends.RemoveAll();
  for (const CutArea& area : run_.twisted_areas.Get()) {
    starts.Append(area.start);
    ends.Append(area.end);
  }
}

void Queries::GetFilledAreas(VekRawColldouble& starts, VekRawColldouble& ends, VekRawCollint& results) const {
  starts.RemoveAll();
  ends.RemoveAll();
  results.RemoveAll();
  // One entry goes to each of the three lists per area, which keeps them parallel.
  for (const FilledArea& area : run_.fill.GetFilledAreas()) {
    starts.Append(area.start);
    ends.Append(area.end);
    results.Append(area.result);
  }
}

}  // namespace korvex::sweep
