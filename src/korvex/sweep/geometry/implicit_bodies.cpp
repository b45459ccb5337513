#include "sweep/geometry/implicit_bodies.h"

#include <cmath>

#include "sweep/core/run_data.h"

namespace korvex::sweep {

VekBody* ImplicitBodies::CreateImplicitBlendGuideBody() {
  VekBody* body = run_.arena.Hold(run_.curves.ConvertCCVToWire(run_.geometry.Get().GetMasterGuide()), "ImplicitGuide");
  run_.curves.TraceWireBodyAsCCV(body, nullptr, "Implicit guide/profile body");
  run_.reporting.GetReport().ReportCloneBody(run_.homogenizing.guides.front(), body);
  return body;
}

VekBody* ImplicitBodies::CreateImplicitProfileBody() {
  VekBody* body =
      run_.arena.Hold(run_.curves.ConvertCCVToWire(run_.geometry.Get().GetMasterProfile()), "ImplicitProfile");
  run_.curves.TraceWireBodyAsCCV(body, nullptr, "Implicit guide/profile body");
  VekFrFTopologicalSweepReport& report = run_.reporting.GetReport();
  if (VekBody* origin = FindProfileOrigin()) {
    report.ReportCloneBody(origin, body);
  } else {
    report.ReportOnImplicitProfile(body, run_.levels.signs_implicit_profile && !run_.options.blend.no_spine ? -1 : 1);
  }
  return implicit_profile_ = body;
}

VekBody* ImplicitBodies::CreateProfileBodyAt(double ratio) {
  VekGeneralizedSweepSurface& surface = run_.geometry.Get();
  const VekFrFCompositeCurve& master = surface.GetMasterProfile();
  std::vector<VekFrFArc> arcs;
  for (VekCurve* curve : surface.CreateProfileCurves(run_.frames.FromInitialParamToFinalParam(ratio))) {
    VekFrFArc& arc = arcs.emplace_back(VekFrFArc::Of(*curve));
    if (run_.levels.fill_twist_v4) arc.domain = master.GetArc(static_cast<int>(arcs.size()) - 1).domain;
  }
  VekBody* body = run_.curves.ConvertCCVToWire(*CreateCompositeCurve(std::move(arcs), master.IsClosed()));
  run_.arena.Hold(body, "ImplicitProfile_Per10000=", static_cast<int>(std::floor(ratio * 10000)));
  run_.curves.TraceWireBodyAsCCV(body, nullptr, "Implicit guide/profile body");
  VekBody* origin = FindProfileOrigin() ? FindProfileOrigin() : implicit_profile_;
  if (origin && run_.levels.fill_twist_report_v2) run_.reporting.GetReport().ReportCloneBody(origin, body);
  return body;
}

VekBody* ImplicitBodies::FindProfileOrigin() const {
  const Bodies& profiles = run_.homogenizing.profiles;
  if (VekBody* intermediate = run_.preprocessing.GetIntermediateProfile()) return intermediate;
  return profiles.empty() ? nullptr : profiles.front().Get();
}

}  // namespace korvex::sweep
