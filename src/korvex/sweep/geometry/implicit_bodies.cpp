#include "sweep/geometry/implicit_bodies.h"

#include <cmath>
#include <optional>
#include <vector>

#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

// The number of the wire of the first profile that each of `count` section curves belongs to, or nothing when its
// arcs cannot be matched with them one to one. Arcs of one curve in one wire that follow each other count as one.
std::optional<std::vector<int>> WiresOfFirstProfile(const VekFrFCompositeCurve& profile, std::size_t count) {
  const std::vector<VekFrFArc>& arcs = profile.GetArcs();
  std::vector<int> wires;
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    const bool continues = arcs.size() > count && i > 0 && arcs[i].curve.Get() == arcs[i - 1].curve.Get() &&
                           arcs[i].domain == arcs[i - 1].domain;
    if (!continues) wires.push_back(arcs[i].domain);
  }
  if (wires.size() != count) return std::nullopt;
  return wires;
}

}  // namespace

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
  for (VekCurve* curve : surface.CreateProfileCurves(run_.frames.FromInitialParamToFinalParam(ratio)))
    arcs.push_back(VekFrFArc::Of(*curve));
  // The curves make one wire, or, at the level that keeps the wires of a profile apart, those of the first profile.
  const CompositeCurves& profiles = run_.curves.GetProfiles();
  const VekFrFCompositeCurve* first = profiles.empty() ? nullptr : profiles.front().Get();
  const std::optional<std::vector<int>> wires =
      run_.levels.fill_twist_v4 && first ? WiresOfFirstProfile(*first, arcs.size()) : std::nullopt;
  for (std::size_t i = 0; i < arcs.size(); ++i) arcs[i].domain = wires ? (*wires)[i] : 1;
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
