/*
 * Wraps the factory's fitting, skinning, wire and assembly operations for envelope construction,
 * and adds helpers for splitting intervals, chaining parameter curves and detecting folded faces.
 * The functions hold no state of their own; what they build comes from the factory passed in.
 * Failure handling differs: the space-curve and parameter-curve fits write a trace and rethrow,
 * while the isoparametric, surface, wire and assembly functions swallow the exception and return
 * null. Callers must therefore know which kind they use. CreatePlanarQuadSkin ends in CreateSkin,
 * and the parameter curve of a marching curve ends in CreateApproxPCurve.
 */
#include "sweptvolume/envelope/surfaces/utilities.h"

#include "sweptvolume/envelope/functions/approximation_curves.h"
#include "sweptvolume/envelope/functions/point_function.h"
#include "sweptvolume/envelope/surfaces/marching_surface_evaluator.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/twist_analysis.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/math/plane.h>
#include <vek/math/solvers.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/position_pt_face.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/body.h>
#include <vek/topology/face.h>

#include <algorithm>
#include <cmath>

namespace korvex::sweptvolume {

namespace {

void Trace(const char* message) { VekNoxOutput::GetOut() << message << "\n"; }

// The deviation is optional for callers, so a null target is skipped.
template <class T>
void SetDeviation(double* out, const VekFitted<T>& fitted) {
  if (out) *out = fitted.deviation;
}

}  // namespace

// Samples the function over the interval and fits a curve to the given tolerance. The deviation is
// written only after a successful fit, so it keeps its old value when the exception passes
// through.
VekCurve* VekVswpUtilities::CreateApproxCurve(VekGeoFactory& factory, const VekVswpPointFunctionX& function,
                                              const VekMathInterval& interval, double tolerance, double* deviation) {
  try {
    const auto fitted = VekApproximateCurve(factory, [&](double x) { return function.GetPoint(x); },
                                            {interval.low, interval.high}, {.tolerance = tolerance});
    SetDeviation(deviation, fitted);
    return fitted.geometry;
  } catch (const VekException&) {
    Trace("VekVswpUtilities::CreateApproxCurve: Error");
    throw;
  }
}

// Fits the curve along one variable with the other held: selector 0 runs x at y = fixed_value,
// another selector runs y at x = fixed_value. A failed fit gives null and leaves the deviation
// untouched, so test the result before reading it.
VekCurve* VekVswpUtilities::CreateApproxIsoparCurve(VekGeoFactory& factory, const VekVswpPointFunctionXY& function,
                                                    int selector, double fixed_value, double tolerance,
                                                    const VekMathInterval& interval, double* deviation) {
  VekCurve* curve = nullptr;
  VekCatch([&] {
    const auto fitted = VekApproximateCurve(
        factory,
        [&](double s) { return selector == 0 ? function.GetPoint(s, fixed_value) : function.GetPoint(fixed_value, s); },
        {interval.low, interval.high}, {.tolerance = tolerance});
    SetDeviation(deviation, fitted);
    curve = fitted.geometry;
  });
  return curve;
}

// Fits a curve in the surface's parameter plane from separate functions for u and v, both read at
// the same s. They are needed only during the call.
VekPCurve* VekVswpUtilities::CreateApproxPCurve(VekGeoFactory& factory, const VekMathFunctionX& u,
                                                const VekMathFunctionX& v, VekSurface& surface,
                                                const VekMathInterval& interval, double tolerance, double& deviation) {
  try {
    const auto fitted = VekApproximatePCurve(factory, surface,
                                             [&](double s) {
                                               return VekSurParam{u.Eval(s), v.Eval(s)};
                                             },
                                             {interval.low, interval.high}, {.tolerance = tolerance});
    deviation = fitted.deviation;
    return fitted.geometry;
  } catch (const VekException&) {
    Trace("VekVswpEnvelopeDef::CreateApproxPCurve: Error");
    throw;
  }
}

VekPCurve* VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
    VekGeoFactory& factory, VekVswpMarchingSurfaceEvaluator& evaluator, double fixed_value,
    const std::optional<VekMathPoint2D>& start, bool reverse, VekSurface& surface, double tolerance, double& deviation,
    int component, const std::optional<double>& alternative_value) {
  const int fixed_index = evaluator.GetFixedIndex();
  // The alternative value chooses which curve is fetched only for a reversed surface and a family
  // that fixes t. The u coordinate below still uses fixed_value.
  const double value = reverse && alternative_value && fixed_index == 2 ? *alternative_value : fixed_value;
  // A curve made from a start point is ours; a cached one stays the evaluator's.
  std::unique_ptr<VekVswpApproxCurve> owned;
  VekVswpApproxCurve* curve = evaluator.GetCurve(value, start);
  if (!curve) {
    VekNoxnull();
    return nullptr;
  }
  // Takes ownership only of a curve made for this call; a cached one must not be deleted here. The
  // curve has to live until the fit at the end has run, because the interpolants used there belong
  // to it.
  if (start) owned.reset(curve);
  const double length = curve->GetEndParameter();
  // On a surface read with its first parameter reversed, the curve at the alternative value lies at u = fixed value.
  const VekMathLambdaX constant([fixed_value](double) { return fixed_value; });
  const auto& first = curve->GetInterpolant(0);
  const auto& second = curve->GetInterpolant(1);
  const VekMathLambdaX reversed_second([&](double s) { return second.Eval(length - s); });
  const VekMathFunctionX* u = nullptr;
  const VekMathFunctionX* v = nullptr;
  // When t is fixed, the image is a line of constant u, and v follows the chosen component.
  // Otherwise u comes from the second interpolant, which is t, and v from the first.
  if (fixed_index == 2) {
    u = &constant;
    v = component == 0 ? static_cast<const VekMathFunctionX*>(&first) : &second;
  } else {
    v = &first;
    u = reverse ? static_cast<const VekMathFunctionX*>(&reversed_second) : &second;
  }
  return CreateApproxPCurve(factory, *u, *v, surface, {0, length}, tolerance, deviation);
}

// Joins three scalar functions, one for each coordinate, into a surface over x_interval by
// y_interval. On failure it writes a trace and returns null, with the deviation unchanged.
VekSurface* VekVswpUtilities::CreateSurface(VekGeoFactory& factory, const VekMathFunctionXY& fx,
                                            const VekMathFunctionXY& fy, const VekMathFunctionXY& fz,
                                            const VekMathInterval& x_interval, const VekMathInterval& y_interval,
                                            double tolerance, double* deviation) {
  VekSurface* surface = nullptr;
  const auto failure = VekCatch([&] {
    const auto fitted = VekApproximateSurface(
        factory,
        [&](const VekSurParam& p) { return VekMathPoint(fx.Eval(p.u, p.v), fy.Eval(p.u, p.v), fz.Eval(p.u, p.v)); },
        {.low = x_interval.low, .high = x_interval.high}, {.low = y_interval.low, .high = y_interval.high}, tolerance);
    SetDeviation(deviation, fitted);
    surface = fitted.geometry;
  });
  if (failure) Trace("VekVswpUtilities::CreateSurface: Error");
  return surface;
}

VekBody* VekVswpUtilities::CreateSkin(VekGeoFactory& factory, const VekTopData& top_data, VekSurface& surface,
                                      std::span<VekPCurve* const> pcurves, std::span<const VekCrvLimits> limits,
                                      std::span<const short> orientations) {
  std::unique_ptr<VekTopSkin> skin;
  // The three lists run in parallel, one entry for each edge. If they are empty or their lengths
  // differ, no trimming loop is built and the skin covers the surface's own limits.
  if (!pcurves.empty() && limits.size() == pcurves.size() && orientations.size() == pcurves.size()) {
    std::vector<VekPCurveSpan> loop;
    for (std::size_t i = 0; i < pcurves.size(); ++i) {
      loop.push_back(VekSpanOf<VekPCurve>(*pcurves[i], limits[i], orientations[i]));
    }
    skin = VekCreateTopSkin(factory, top_data, surface, std::move(loop));
  } else {
    skin = VekCreateTopSkin(factory, top_data, surface, surface.GetLimits());
  }
  skin->Run();
  return skin->GetResult();
}

// Expects p1 and p2 as the neighbours of p0, with p3 opposite it. Returns null for corners that do
// not span a plane or a fourth corner off it; both tests come before anything is created in the
// factory.
VekBody* VekVswpUtilities::CreatePlanarQuadSkin(VekGeoFactory& factory, const VekTopData& top_data,
                                                const VekMathPoint& p0, const VekMathPoint& p1, const VekMathPoint& p2,
                                                const VekMathPoint& p3) {
  const VekMathVector first = p1 - p0;
  const VekMathVector second = p2 - p0;
  // The cross product divided by the longer side is the distance of that side's line from the
  // other corner. For sides (10, 0) and (5, h) it is 10h / 10 = h, so a sliver no higher than the
  // resolution is refused. Coincident corners give 0 <= 0 and are refused too.
  if (first.Cross(second).Norm() <= factory.GetResolution() * std::max(first.Norm(), second.Norm())) return nullptr;
  const VekMathPlane plane(p0, first, second);
  // The plane was built from the other three corners, so only p3 can miss it.
  if (plane.DistanceTo(p3) >= factory.GetResolution()) return nullptr;
  VekPlane* surface = factory.CreatePlane(plane);
  const VekSurParam q0 = surface->GetParam(p0);
  const VekSurParam q1 = surface->GetParam(p1);
  const VekSurParam q2 = surface->GetParam(p2);
  const VekSurParam q3 = surface->GetParam(p3);
  // The boundary runs p0, p1, p3, p2 and back to p0. Going from p1 straight to p2 would cut across
  // the quad.
  VekPCurve* sides[] = {factory.CreatePLine(*surface, q0, q1), factory.CreatePLine(*surface, q1, q3),
                        factory.CreatePLine(*surface, q3, q2), factory.CreatePLine(*surface, q2, q0)};
  std::vector<VekCrvLimits> limits;
  for (const VekPCurve* side : sides) limits.push_back(side->GetLimits());
  // The lines already run head to tail, so each one is used forward.
  const std::vector<short> orientations(4, 1);
  return CreateSkin(factory, top_data, *surface, sides, limits, orientations);
}

// Builds a wire of one span over the curve's full limits. Returns null if the builder throws, and
// the debug colour is then skipped.
VekBody* VekVswpUtilities::CreateWireFromCurve(VekGeoFactory& factory, const VekTopData& top_data, VekCurve& curve,
                                               short orientation) {
  VekBody* wire = nullptr;
  VekCatch([&] { wire = VekCreateWire(factory, top_data, {VekSpanOf(curve, curve.GetLimits(), orientation)}); });
  if (wire) VekNoxDebug::PutColor(*wire, 0, 0, 15);
  return wire;
}

// Joins the bodies with the given tolerance. An empty list or an exception during assembly gives
// null.
VekBody* VekVswpUtilities::AssembleBodies(VekGeoFactory& factory, const VekTopData& top_data,
                                          std::span<VekBody* const> bodies, double tolerance) {
  if (bodies.empty()) return nullptr;
  VekBody* result = nullptr;
  VekCatch([&] {
    const std::vector<const VekBody*> inputs(bodies.begin(), bodies.end());
    auto assemble = VekCreateNewTopAssemble(factory, top_data, inputs);
    assemble->SetTolerance(tolerance);
    assemble->Run();
    result = assemble->GetResult();
  });
  return result;
}

void VekVswpUtilities::RemoveBody(VekBody* body, VekGeoFactory* factory) {
  if (body && factory) factory->Remove(body, VekRemoveMode::kWithDependants);
}

// Empties the list so that the caller keeps no pointers to removed bodies.
void VekVswpUtilities::RemoveBodies(std::vector<VekBody*>& bodies, VekGeoFactory* factory) {
  for (VekBody* body : bodies) RemoveBody(body, factory);
  bodies.clear();
}

// Splits the interval into zones where f is below or above the threshold. The cuts are made at the
// zeros of f, not where it crosses the threshold. Zones are added to the two lists without
// clearing them first. The one threshold serves as shortest accepted interval, search tolerance,
// bound on f and largest gap bridged when zones are merged.
VekStatus VekVswpUtilities::FindZones(const VekMathFunctionX& f, double threshold, const VekMathInterval& interval,
                                      VekVswpIntervals& below, VekVswpIntervals& above) {
  if (interval.Length() < threshold) return kVekFail;
  const VekMathSearch search{.tolerance = threshold};
  VekStatus status = kVekOk;
  const auto failure = VekCatch([&] {
    const auto minima = VekMinimize(f, interval, search);
    // A constant f has no separate extrema to examine, so one sample decides for the whole
    // interval.
    if (minima.diagnostic == VekMathDiagnostic::kConstant) {
      (f.Eval(interval.low) > threshold ? above : below).push_back(interval);
      return;
    }
    if (minima.diagnostic != VekMathDiagnostic::kDone || minima.extrema.empty()) return;
    // When even the minimum is above the threshold there is nothing to cut, and the root search is
    // skipped.
    if (minima.extrema.front().value > threshold) {
      above.push_back(interval);
      return;
    }
    auto solved = SolveFunctionX(f, interval, search);
    if (solved.diagnostic == VekMathDiagnostic::kIdenticallyZero) {
      below.push_back(interval);
      return;
    }
    if (solved.diagnostic != VekMathDiagnostic::kDone) {
      VekNoxOutput::GetOut() << "VekVswpUtilities:FindZones bad VekMathDiagnostic"
                             << static_cast<int>(solved.diagnostic) << "\n";
      status = kVekFail;
      return;
    }
    if (solved.roots.empty()) {
      below.push_back(interval);
      return;
    }
    // The loop below uses each root as the end of one piece and the start of the next, so the
    // roots must ascend. Roots 7 and 3 on [0, 10] give [0, 3], [3, 7] and [7, 10].
    std::sort(solved.roots.begin(), solved.roots.end());
    double low = interval.low;
    for (double root : solved.roots) {
      ClassifyZone(f, threshold, {low, root}, below, above);
      low = root;
    }
    // The last piece, from the final root to the end of the interval, is not covered by the loop.
    ClassifyZone(f, threshold, {low, interval.high}, below, above);
  });
  return failure ? kVekFail : status;
}

void VekVswpUtilities::ClassifyZone(const VekMathFunctionX& f, double threshold, const VekMathInterval& interval,
                                    VekVswpIntervals& below, VekVswpIntervals& above) {
  // One sample at the middle stands for the whole piece, which relies on the pieces having been
  // cut at the roots of f.
  auto& target = f.Eval(interval.Middle()) < threshold ? below : above;
  // A piece that continues the last zone of its list extends it. If f = (s - 5)^2 on [0, 10] is
  // cut at 5 with threshold 0.01, both middles give 6.25, so [0, 5] grows to [0, 10]. Pieces
  // therefore have to arrive in ascending order.
  if (!target.empty() && std::abs(target.back().high - interval.low) < threshold) {
    target.back().high = interval.high;
  } else {
    target.push_back(interval);
  }
}

// Gives each curve 1 (forward) or -1 (reversed) so that consecutive curves meet end to start in
// the parameter plane. The order of the curves is taken as given. A single curve stays forward.
std::vector<short> VekVswpUtilities::ComputeChainOrientations(std::span<const VekPCurve* const> pcurves) {
  std::vector<short> orientations(pcurves.size(), 1);
  if (pcurves.empty()) return orientations;
  auto start = [&](std::size_t i) { return pcurves[i]->EvalUV(pcurves[i]->GetLimits().low); };
  auto end = [&](std::size_t i) { return pcurves[i]->EvalUV(pcurves[i]->GetLimits().high); };
  // Squared distances are enough, since they are only compared with each other.
  auto distance = [](const VekSurParam& a, const VekSurParam& b) {
    return (a.u - b.u) * (a.u - b.u) + (a.v - b.v) * (a.v - b.v);
  };
  // Nothing comes before the first curve, so it is oriented together with the second by the
  // closest pair of their ends. For (0, 0) to (1, 0) followed by (1, 1) to (1, 0), ss = 2, se = 1,
  // es = 1 and ee = 0: the ends meet, so the first stays forward and the second is reversed.
  if (pcurves.size() >= 2) {
    const double ss = distance(start(0), start(1));
    const double se = distance(start(0), end(1));
    const double es = distance(end(0), start(1));
    const double ee = distance(end(0), end(1));
    // The starts meet: the first curve has to be left through its start, and the second runs on
    // from its own.
    if (ss < se && ss < es && ss < ee) {
      orientations[0] = -1;
      orientations[1] = 1;
    } else if (se < ss && se < es && se < ee) {
      orientations[0] = -1;
      orientations[1] = -1;
    } else {
      orientations[0] = 1;
      orientations[1] = es < ss && es < se && es < ee ? 1 : -1;
    }
  }
  for (std::size_t k = 2; k < pcurves.size(); ++k) {
    // From here the previous orientation is settled, so the chain continues from the end where
    // that curve is left. The next curve runs forward when its start is the nearer end.
    const VekSurParam from = orientations[k - 1] > 0 ? end(k - 1) : start(k - 1);
    orientations[k] = distance(end(k), from) > distance(start(k), from) ? 1 : -1;
  }
  return orientations;
}

// Distance from the angle to the nearest multiple of a full turn, between 0 and pi. For -0.5 the
// residue becomes about 5.78, and the shorter way round is 0.5.
double VekVswpUtilities::PeriodicAngleDistance(double angle) {
  double residue = std::fmod(angle, Vek2PI);
  // fmod keeps the sign of its argument, so negative angles need one turn added.
  if (residue < 0) residue += Vek2PI;
  // Adding a full turn to a tiny negative residue can round to exactly 2 pi, which is the same
  // angle as 0.
  if (residue >= Vek2PI) residue = 0;
  return std::min(residue, Vek2PI - residue);
}

// Returns true if at least one face is folded. The loop does not stop at the first, so the later
// faces are checked and reported too.
bool VekVswpUtilities::CheckTwist(const VekBody& solid) {
  bool twisted = false;
  for (const VekFace* face : solid.GetFaces()) {
    if (CheckFaceTwist(*face)) twisted = true;
  }
  return twisted;
}

bool VekVswpUtilities::CheckFaceTwist(const VekFace& face) {
  const VekSurface* surface = face.GetSurface();
  if (!surface) {
    VekNoxnull();
    return false;
  }
  // The analysis covers the face's bounding box in (u, v), which can reach beyond the face's own
  // boundary.
  const VekSurLimits limits = face.Get2DBoundingBox();
  auto first = VekCreateTwistAnalysis(*surface, limits);
  first->Run();
  if (!first->IsTwisted()) return false;
  // The exhaustive search runs only once the first analysis has found a twist, so faces without
  // one need a single run.
  auto all = VekCreateTwistAnalysis(*surface, limits);
  all->SetSearchAllTwist(true);
  all->Run();
  if (!all->IsTwisted()) {
    VekNoxnull();
    return false;
  }
  // Stands if the exhaustive analysis reports a twist but lists no positions, as there is then
  // nothing to test against the face.
  bool twisted = true;
  if (!all->GetTwistUVs().empty()) {
    // Only a fold on the face itself counts, not one elsewhere in its box.
    const VekPositionPtFaceOperator position(face);
    twisted = false;
    for (const VekSurParam& uv : all->GetTwistUVs()) {
      // A position on the face's boundary counts as well; only those outside are ignored. One hit
      // is enough.
      if (position.Run(uv) != VekFacePosition::kOutside) {
        twisted = true;
        break;
      }
    }
  }
  const VekSurParam at = first->GetTwistUVs().front();
  VekNoxOutput::GetOut() << "WARNING: twist detected for face:" << face.GetPersistentTag()
                         << " by VekTwistAnalysis at U=" << at.u << " V=" << at.v << "\n";
  return twisted;
}

}  // namespace korvex::sweptvolume
