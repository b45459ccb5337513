// The curve services of the characteristic-curve engine for the host: the path of one end of a characteristic
// segment over the motion.

#include <korvex/sweptvolume/characteristic_curves.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>
#include <cstdio>

#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/base/solution_front.h"
#include "sweptvolume/charcurve/march/boundary_system.h"
#include "sweptvolume/charcurve/march/ode_marcher.h"
#include "sweptvolume/charcurve/region/char_segments.h"
#include "sweptvolume/charcurve/region/envelope_surfaces.h"
#include "sweptvolume/charcurve/region/region_failure.h"
#include "sweptvolume/charcurve/region/region_switches.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

namespace {

/// The boundary curve of one end of the loop's segment, integrated with the boundary equation; null when the march
/// stops before the end of the motion.
VekCurve* IntegrateBndryCurve(const NoxVswpCharSegChain& loop, bool at_start, const VswpAxisymBodyDef& definition,
                              const VekBodyMotionImpl& motion, double t, bool forward, VekGeoFactory& factory) {
  // The two error bounds come from the factory's tolerance. The absolute one is a length and also
  // goes to the marcher; the relative one also serves the implicit surface and the insertion of
  // the first point.
  const VekTolerance& tolerance = factory.GetTolerance();
  const double eps_abs = tolerance.SmallLength();
  const double eps_rel = tolerance.RelativeEpsilon();
  const VekMathTransformation placement = motion.EvaluateTransformationFromOIJK(t);
  const std::optional<VekMathTransformation> inverse = placement.ComputeInverse();
  if (!inverse || !definition.surface) {
    VekNoxnull();
    return nullptr;
  }
  // A loop of several segments is taken at its outer ends: with three segments the start uses
  // segment 0 and the end segment 2. With one segment both give 0, and `at_start` alone tells the
  // ends apart.
  const int index = at_start ? 0 : loop.GetNbSegments() - 1;
  VekCrvLimits range;
  double w = 0;
  // The call also fills `range` and `w`: the stretch of the bounding curve that the system may
  // use, and the parameter on it where the march starts.
  const VekPCurve* bounding = loop.GetEndNeighbour(at_start, index, range, w);
  if (!bounding) {
    VekNoxnull();
    return nullptr;
  }
  VekMathPoint start;
  VekMathPoint end;
  loop.GetSegmentPoints(index, start, end);
  VekSurParam uv_start;
  VekSurParam uv_end;
  loop.GetSegmentSurfaceParams(index, uv_start, uv_end);

  // The loop's surface is shared, not copied, so the wider limits set here are visible to its
  // other users until they are put back. Nothing between here and the restoring call may leave the
  // function outside the catch.
  VekSurface& progenitor = *loop.surface;
  const VekSurLimits saved = progenitor.GetLimits();
  progenitor.SetLimits(progenitor.GetMaxLimits());
  VekCurve* curve = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    const NoxVswpImplicitSurface implicit(definition.surface->GetAxis(), progenitor, *inverse, eps_rel);
    NoxVswpEnvelopeBndrySystem system(motion, tolerance);
    // The surfaces and the bounding curve have to be in the system before the initial point is
    // relaxed, since the relaxation works on them.
    system.SetSurfaces(&progenitor, &implicit, placement);
    system.SetBoundingCurve(bounding, {range.low, range.high});
    NoxVswpSolutionPtData data(true);
    data.time = t;
    data.s = 0;
    data.end_time = false;
    // The point and its surface parameters must be picked for the same end; together with `w` they
    // describe one place in space, on the progenitor and on the bounding curve.
    const VekMathPoint origin = at_start ? start : end;
    data.orders[0].value = VekMathVector(origin.x, origin.y, origin.z);
    const VekSurParam uv = at_start ? uv_start : uv_end;
    data.has_surface_params = true;
    data.uv = {uv.u, uv.v};
    data.has_curve_param = true;
    data.w = w;
    // A failed relaxation is reported but does not stop the work: the march still starts from
    // `data`.
    if (!system.RelaxInitialPoint(data)) VekNoxnull();
    auto front = std::make_unique<NoxVswpSolutionFront>(t);
    if (!front->InsertPoint(data, eps_rel)) {
      VekNoxnull();
      return;
    }
    NoxVswpRkStepper stepper(tolerance, &system, nullptr, nullptr);
    NoxVswpErrorEstimator estimator(tolerance, eps_abs, eps_rel, 1, 1);
    NoxVswpOdeMarcher marcher(estimator, stepper, tolerance, eps_abs);
    const std::vector<double> knots = motion.CreateKnotVector();
    if (knots.empty()) {
      VekNoxnull();
      return;
    }
    const VekCrvLimits limits = motion.GetParameterLimits();
    marcher.SetTimeInterval({limits.low, limits.high}, knots);
    // A march that stops short gives no curve: a curve over part of the motion would pass for the whole one.
    if (!marcher.MarchFronts(front.get(), forward)) return;
    std::vector<VekHermiteNode> nodes;
    // A backward march is parametrised by minus time. The first derivative then changes sign and
    // the second does not: at time 3 with X_t = (2, 0, 0), the node has parameter -3 and tangent
    // (-2, 0, 0), with X_tt as it is.
    const double sign = forward ? 1 : -1;
    for (const NoxVswpSolutionFront* f = front.get(); f; f = f->Next()) {
      // Just one point was put into the first front, so the first point of each front is the one
      // that traces the boundary curve.
      const NoxVswpSolutionPt* point = f->First();
      if (!point) {
        VekNoxnull();
        return;
      }
      const NoxVswpSolutionPtData& p = point->data;
      nodes.push_back({sign * f->time, VekMathPoint(p.X().x, p.X().y, p.X().z), p.X_t() * sign, p.X_tt()});
      if (CurrVswpTraceLevel() >= 3) {
        char text[256];
        std::snprintf(
            text, sizeof text,
            "\t\tSede curve.\n\t\tParam %lf\n\t\tC [%lf %lf %lf]\n\t\tCt [%lf %lf %lf]\n\t\tCtt [%lf %lf %lf]\n",
            sign * f->time, p.X().x, p.X().y, p.X().z, p.X_t().x, p.X_t().y, p.X_t().z, p.X_tt().x, p.X_tt().y,
            p.X_tt().z);
        VswpTrace(3, text);
      }
    }
    if (!forward) std::reverse(nodes.begin(), nodes.end());
    curve = VekCreateHermiteCurve(factory, nodes);
  });
  // The limits go back before the error is thrown on, so a failed march leaves the progenitor as
  // it was found.
  progenitor.SetLimits(saved);
  if (error) error->Throw();
  return curve;
}

/// The loop of characteristic segments that the tool's edge bounds, its progenitor traced; null after a null report
/// when there is none. A loop of more than one segment is reported but still handed back.
NoxVswpCharSegChain* EdgeLoop(const VekBody& tool, const VekEdge& edge) {
  // The caller owns the loop and has to free it with `NoxVswpDeleteCharSegmentLoop`.
  NoxVswpCharSegChain* loop = NoxVswpCreateCharSegmentLoop(tool, &edge, nullptr);
  if (!loop) {
    VekNoxnull();
    return nullptr;
  }
  if (loop->GetNbSegments() != 1) VekNoxnull();
  VswpTrace(2, std::string("Progenitor surface type : ") + VswpSurfaceTypeName(loop->surface));
  return loop;
}

}  // namespace

}  // namespace korvex::sweptvolume

using namespace korvex::sweptvolume;

// Makes the boundary curve of one end of the edge's segment, starting at `time`, which is read and
// not changed. The curve is null after a missing loop, a null report or a march that stops short;
// errors are thrown on once the loop is freed.
void VolumetricSweepCreateBndryCurve(const VekBody& tool, const VswpAxisymBodyDef& definition, const VekEdge& edge,
                                     bool at_start, const VekBodyMotion& motion, double& time, bool forward,
                                     VekGeoFactory& factory, const VekSoftwareConfiguration*, VekCurve*& curve) {
  curve = nullptr;
  NoxVswpCharSegChain* loop = EdgeLoop(tool, edge);
  if (!loop) return;
  const VekRef<VekError> error =
      VekCatch([&] { curve = IntegrateBndryCurve(*loop, at_start, definition, motion.Get(), time, forward, factory); });
  // A null result without an error is reported here too, which covers the march that stopped short
  // and reported nothing itself.
  if (!curve && !error) VekNoxnull();
  NoxVswpDeleteCharSegmentLoop(loop);
  if (error) {
    VswpTrace(2, "\tSweep boundary curve generation failed\n");
    error->Throw();
  }
}

// Builds one composite envelope surface over the whole motion, integrated from its start, and
// appends its iso-curve at each u knot to `curves`. The vector is not cleared first, and curves
// appended before an error stay in it.
void VolumetricSweepCreateSedeCurves(const VekEdge& edge, const VekBody& tool, const VswpAxisymBodyDef& definition,
                                     const VekBodyMotion& motion, bool frame_formulation, bool edge_range_only,
                                     VekGeoFactory& factory, const VekSoftwareConfiguration*,
                                     std::vector<VekCurve*>& curves) {
  NoxVswpCharSegChain* loop = EdgeLoop(tool, edge);
  if (!loop) return;
  const VekRef<VekError> error = VekCatch([&] {
    const VekCrvLimits limits = motion.Get().GetParameterLimits();
    // The surface call needs somewhere to write the orientation; the iso-curves do not depend on
    // it, so it is not read afterwards.
    short orientation = 1;
    // The range factor -1 is the one that `NoxVswpPropagateEnvFace` uses for its first
    // definitions; 0 replaces it when only the edge's range is wanted.
    VekSurface* surface =
        NoxVswpCreateCompositeEnvelopeSurface(*loop, definition, motion.Get(), {limits.low, limits.high}, limits.low,
                                              edge_range_only ? 0 : -1, frame_formulation, factory, orientation);
    if (!surface) {
      VekNoxnull();
      return;
    }
    for (const double u : surface->GetKnots(VekSurDirection::kU)) {
      curves.push_back(factory.CreateIsoCurve(*surface, VekSurDirection::kU, u));
    }
  });
  // The loop is freed on success and failure alike, before the error leaves the function.
  NoxVswpDeleteCharSegmentLoop(loop);
  if (error) {
    VswpTrace(2, "\tSweep envelope sede curve generation failed\n");
    error->Throw();
  }
}
