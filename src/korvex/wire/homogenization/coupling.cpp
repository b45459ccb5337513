/*
 * Builds the coupling that relates a common parameter w to a place on each section, and answers
 * questions to it in both directions. The coupling, its owner flag and the moving frame live in
 * the workspace, so each way of making a coupling also settles whether a frame goes with it. The
 * Find functions turn failure into an empty result, and the Get functions turn it into an error.
 * Adding lines or asking for places needs a coupling to be set first.
 */
#include "wire/homogenization/coupling.h"

#include <vek/freeform/coupling/develop_coupling.h>
#include <vek/freeform/coupling/intersect_coupling.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_skin.h>

#include <cmath>

namespace korvex::homogenization {
namespace {

constexpr unsigned kOutsideProjectionNumber = 40;
constexpr unsigned kHomogenizationFailedNumber = 45;

VekRef<VekTopOpInError> MakeOutsideProjection(const std::string& reason) {
  return VekMakeRef<VekTopOpInError>("TopOpInLoftOutsideProjection", reason, kOutsideProjectionNumber);
}

VekFrFCouplingRef MakeDevelopCoupling(const Workspace& space) {
  const DevelopOptions& options = space.options.develop;
  const auto relimitation = [&](int end) {
    return VekFrFDevelopRelimitation{static_cast<VekFrFDevelopRelimitation::Mode>(options.relimitation_modes[end]),
                                     options.sections[end]};
  };
  const auto coupling = CreateDevelopCoupling(space.GetCurves());
  coupling->SetMode(static_cast<VekFrFDevelopMode>(options.mode));
  coupling->SetRelimitation(relimitation(0), relimitation(1));
  return coupling;
}

/// Shows the plane that misses a section, as large as that section's reach from it.
void LocateMiss(const Workspace& space, VekError& error, const VekMathPlane& plane, int section) {
  const VekFrFCompositeCurve& missed = *space.sections[section].curve;
  // No point of a wire is farther from the origin than the distance of its start plus its length.
  // A start 30 away and a length of 50 give a square from -80 to 80.
  const double reach = missed.GetStartPoint().DistanceTo(plane.GetOrigin()) + missed.GetLength();
  const VekFactoryScope scope(*space.factory);
  const VekSurLimits limits{{-reach, reach}, {-reach, reach}};
  // The skin only illustrates the error, so it is built without the journal.
  VekTopSkin skin(*space.factory, space.top_data.WithoutJournal(), *space.factory->CreatePlane(plane), limits);
  VekNoxDiagnosis::Bodies location{&skin.RunForResult()};
  // The first section is already passed as the second argument below, so only a later one is put
  // in front of the plane.
  if (section > 0) location.insert(location.begin(), space.sections[section].work);
  error.Locate(std::move(location), {space.sections[0].work});
}

}  // namespace

void CoupleByFrame(Workspace& space) {
  const FrameOptions& options = space.options.frame;
  space.frame = CreateMovingFrame(*space.sections[0].curve, {options.type, options.normal_plane, options.viewing});
  space.coupling = CreateIntersectCoupling(space.GetCurves(), *space.frame);
  space.owns_coupling = true;
}

void CoupleByImposedLines(Workspace& space) {
  const bool precise = space.options.version.maps_precisely || space.levels.maps_curves_precisely;
  space.coupling = space.options.develop.mode != 0
                       ? MakeDevelopCoupling(space)
                       : VekFrFCouplingRef(CreateImposedPointsCoupling(space.GetCurves(), precise));
  // IdenticalParameters measures by the frame whenever there is one, so a frame from an earlier
  // coupling must not stay behind.
  space.frame = nullptr;
  space.owns_coupling = true;
}

void AdoptCoupling(Workspace& space, VekFrFCoupling* coupling) {
  space.coupling = coupling;
  space.owns_coupling = false;
  // A coupling with another number of curves is still stored, but frame and section curves then
  // stay as they were.
  if (!coupling || coupling->GetNbCompositeCurves() != space.CountSections()) return;
  space.frame = nullptr;
  for (int i = 0; i < space.CountSections(); ++i) space.sections[i].AdoptCurve(coupling->GetCompositeCurve(i));
}

void RequireCoupling(Workspace& space) {
  // CoupleByFrame reads the first section, so an empty workspace has to leave here.
  if (space.coupling || space.sections.empty()) return;
  space.options.frame = {};
  CoupleByFrame(space);
}

void AddCouplingLine(Workspace& space, VekFrFCouplingLine line) {
  if (const auto refusal = VekCatch([&] { space.coupling->AddCouplingLine(std::move(line)); })) {
    VekThrow<VekTopOpIntError>("TopOpIntLoftSectionHomogenization", refusal->GetMessage(), kHomogenizationFailedNumber);
  }
}

std::optional<VekFrFCCvParam> FindPlace(const Workspace& space, double w, int section) {
  std::optional<VekFrFCCvParam> place;
  // If Eval throws, the assignment does not happen and the place stays empty.
  VekCatch([&] { place = space.coupling->Eval(w, section); });
  return place;
}

std::optional<double> FindW(const Workspace& space, int section, const VekFrFCCvParam& place) {
  std::optional<double> w;
  VekCatch([&] { w = space.coupling->InvEval(section, place); });
  return w;
}

VekFrFCCvParam GetPlace(const Workspace& space, double w, int section) {
  std::optional<VekFrFCCvParam> place;
  const auto failure = VekCatch([&] { place = space.coupling->Eval(w, section); });
  if (place) return *place;
  // Eval can also yield nothing without failing; the message then ends after w.
  const std::string cause = failure ? ": " + failure->GetMessage() : "";
  const auto error = MakeOutsideProjection(VekText("wire ", section + 1, " has no point at w = ", w, cause));
  // Showing the plane is optional: a failure in here is swallowed so that it cannot replace the
  // error thrown below.
  VekCatch([&] {
    if (const auto plane = space.coupling->GetPlane(w)) LocateMiss(space, *error, *plane, section);
  });
  error->Throw();
}

double GetW(const Workspace& space, int section, const VekFrFCCvParam& place) {
  const auto w = FindW(space, section, place);
  if (!w) ThrowOutsideProjection(VekText("a point of wire ", section + 1, " is coupled with no other"));
  return *w;
}

void ThrowOutsideProjection(const std::string& reason) { MakeOutsideProjection(reason)->Throw(); }

bool IdenticalParameters(const Workspace& space, double a, double b) {
  const VekTolerance& tolerance = space.GetTolerance();
  const double apart = std::abs(a - b);
  // This bound on w itself comes before any measuring. With a resolution of 0.001 and a scale of
  // 10, the unscaled bound is 0.0001.
  if (apart > tolerance.Resolution() / (space.levels.unscales_w_tolerance ? tolerance.Scale() : 1)) return false;
  if (space.levels.trusts_w_epsilon && apart < kWEpsilon) return true;
  // The mapping's length turns a difference in w into a distance: 0.0005 over a length of 4 is
  // 0.002, too far for a resolution of 0.001.
  if (space.frame) return apart * space.frame->GetMapping().GetLength() <= tolerance.Resolution();
  const VekFrFCompositeCurve& curve = *space.sections[0].curve;
  const auto at_a = FindPlace(space, a, 0);
  const auto at_b = FindPlace(space, b, 0);
  // Where either place cannot be found, there is nothing to measure, and being close in w is
  // enough.
  return !at_a || !at_b || curve.EvalPoint(*at_a).DistanceTo(curve.EvalPoint(*at_b)) <= tolerance.Resolution();
}

}  // namespace korvex::homogenization
