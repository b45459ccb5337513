/*
 * Checks and measures what is needed to carry wires between a folded shell and its flattened
 * counterpart, and moves or projects curves onto surfaces. The methods keep no state between
 * calls; results come back through return values and reference or pointer arguments. Failure is
 * reported in different ways: input preparation throws, measurements return a sentinel or a
 * status, and the p-curve transfer does both. JoinPieces relies on the gap and deviation
 * measurements when it cleans a carried chain.
 */
#include <korvex/unfold/shell_unfold_utilities.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/tolerance.h>
#include <vek/modeling/analysis/waviness.h>
#include <vek/modeling/unfold/pcurve_move.h>
#include <vek/modeling/wires/wire_measures.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace {

// Requires exactly one domain, and that domain must be a shell; otherwise it throws, so callers
// can use the reference without a test.
VekShell& SingleShell(const VekBody& body) {
  VekShell* shell = body.GetNbDomains() == 1 ? body.GetSingleShell() : nullptr;
  if (!shell)
    VekThrow<VekTopOpInError>("TopOpInFrFSUInvalidSkin_ERR_7672", "a body to transfer between is not one shell");
  return *shell;
}

// A list the caller has filled is kept as it is, order included; only an empty one takes the
// shell's faces, with null entries skipped.
void FillIfEmpty(VekListPtrVekFace& faces, const VekShell& shell) {
  if (!faces.IsEmpty()) return;
  for (VekFace* face : shell.GetFaces())
    if (face) faces.Append(face);
}

VekWavinessRatios RatiosFromSwitches() {
  VekWavinessRatios ratios;
  for (auto [name, ratio] :
       {std::pair{"NumMovingPointsRatio", &ratios.moving_points}, std::pair{"WavelengthRatio", &ratios.wavelength},
        std::pair{"AmplitudeWavelengthRatio", &ratios.amplitude_wavelength}}) {
    // Zero counts as "not set" and keeps the built-in ratio, so a switch cannot force a ratio to
    // zero.
    const double value = VekMathDebug::GetDouble(name);
    if (value != 0) *ratio = value;
  }
  return ratios;
}

}  // namespace

void VekTopShellUnfoldUtilities::PrepareInputsForUnfoldTransfer(VekGeoFactory* factory, const VekTopData* top_data,
                                                                VekBody* folded, VekBody* flattened,
                                                                VekListPtrVekFace& folded_faces,
                                                                VekListPtrVekFace& flattened_faces, VekShell*& shell) {
  if (!factory || !top_data || !folded || !flattened)
    VekThrow<VekTopOpInError>("TopOpInNull", "a transfer input is null");
  VekShell& folded_shell = SingleShell(*folded);
  const VekShell& flat_shell = SingleShell(*flattened);
  // Set before the face lists are compared, so the caller's pointer is already changed if that
  // check throws.
  shell = &folded_shell;
  FillIfEmpty(folded_faces, folded_shell);
  FillIfEmpty(flattened_faces, flat_shell);
  // Compared only after both lists are filled, so a partial list on one side fails against a whole
  // shell on the other: 3 chosen faces against 5 flat ones throws.
  if (folded_faces.IsEmpty() || folded_faces.Size() != flattened_faces.Size()) {
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "the folded and flat face lists differ in size");
  }
}

double VekTopShellUnfoldUtilities::GetMaxAsslyTolerance(const VekGeoFactory* factory) {
  return kMaxAsslyTolerance * (factory ? factory->GetResolution() : VekGetDefaultTolerance().Resolution());
}

// The allowance grows with the body's bounding box but never drops below the factory resolution:
// with a resolution of 0.001, a computed 0.0004 gives 0.001. A null body gives -1, which no real
// body can yield.
double VekTopShellUnfoldUtilities::GetMaxDeviation(const VekBody* body) {
  if (!body) {
    VekNoxnull();
    return -1;
  }
  const double resolution = body->GetFactory().GetResolution();
  const double by_size = kDeviationFactor * body->GetBoundingBox().Diagonal();
  return by_size > resolution ? by_size : resolution;
}

// Returns 1 on success and 0 on failure, the reverse of TransferPCurves, where 0 is success.
unsigned char VekTopShellUnfoldUtilities::GetWireData(const VekSoftwareConfiguration*, const VekBody* wire,
                                                      double* gap) {
  if (!wire || !gap) {
    VekNoxnull();
    return 0;
  }
  *gap = 0;
  double measured = 0;
  // The gap is measured into a local, so a failure is swallowed here and leaves the caller's value
  // at zero.
  if (VekRef<VekError> failure = VekCatch([&] { measured = VekCreateComputeGap(*wire); })) return 0;
  *gap = measured;
  return 1;
}

void VekTopShellUnfoldUtilities::ProjectCurveOnSurface(VekGeoFactory* factory, const VekSoftwareConfiguration*,
                                                       const VekCurve* curve, VekSurface* surface,
                                                       const VekSurLimits& surface_limits,
                                                       const VekCrvLimits& curve_limits, VekPCurve*& pcurve) {
  // Cleared before the null checks, so an early return cannot leave the caller with an old
  // pointer.
  pcurve = nullptr;
  if (!factory || !curve || !surface) {
    VekNoxnull();
    return;
  }
  VekCurveProjectionOptions options;
  options.limits = surface_limits;
  pcurve = VekCreateProjection(*factory, *curve, curve_limits, *surface, options).curve;
}

int VekTopShellUnfoldUtilities::TransferPCurves(const VekSoftwareConfiguration*, VekListPtrVekPCurve& moved,
                                                const VekListPtrVekPCurve& pcurves,
                                                const VekListPtrVekCrvLimits& limits, VekSurface* surface,
                                                const VekMathTransformation2D* transformation, double tolerance) {
  moved.RemoveAll();
  if (!surface || pcurves.Size() != limits.Size()) return -1;
  VekGeoFactory& factory = surface->GetFactory();
  // A tolerance finer than the factory resolution is raised to it: 0.0001 against 0.001 becomes
  // 0.001.
  const double used = std::max(tolerance, factory.GetResolution());
  const VekRef<VekError> failure = VekCatch([&] {
    // These lists count from 1, hence the inclusive upper bound.
    for (int i = 1; i <= pcurves.Size(); ++i) {
      const VekPCurve* pcurve = pcurves[i];
      const VekCrvLimits* range = limits[i];
      // This leaves the lambda, not the method, and raises no error. With a null second entry
      // among three, one copy is in the list, 1 differs from 3, and the method returns -1.
      if (!pcurve || !range) return;
      VekPCurve* copy = VekCloneAndMovePCurve(factory, *pcurve, *range, *surface, transformation, used);
      // A curve handed back unchanged still belongs to the caller; listing it would let the
      // rollback below remove it from the factory.
      if (copy && copy != pcurve) moved.Append(copy);
    }
  });
  if (failure) {
    // Copies made before the error are removed with their dependants and the list is emptied
    // before rethrowing, so the caller receives no pointers to removed curves.
    for (VekPCurve* copy : moved) factory.Remove(copy, VekRemoveMode::kWithDependants);
    moved.RemoveAll();
    failure->Throw();
  }
  return moved.Size() == pcurves.Size() ? 0 : -1;
}

double VekTopShellUnfoldUtilities::ComputeWaviness(const VekCurve* reference, const VekCurve* curve,
                                                   VekGeoFactory* factory) {
  if (!curve || !factory) {
    VekNoxnull();
    return 0;
  }
  const double resolution = factory->GetResolution();
  const VekWavinessRatios ratios = RatiosFromSwitches();
  if (reference) VekComputeWaviness(*reference, reference->GetLimits(), resolution, ratios);
  return VekComputeWaviness(*curve, curve->GetLimits(), resolution, ratios);
}

std::vector<VekMathPoint> VekTopShellUnfoldUtilities::FindIntersectionPoints(const std::vector<VekMathPoint>& p,
                                                                             const std::vector<VekMathPoint>& m,
                                                                             std::vector<int>& indices) {
  // Filled in step with the returned points: entry i holds the segment number of point i.
  indices.clear();
  std::vector<VekMathPoint> points;
  for (const VekPolylineCrossing& crossing : VekFindPolylineCrossings(p, m)) {
    points.push_back(crossing.point);
    indices.push_back(static_cast<int>(crossing.segment));
  }
  return points;
}
