#include "sweep/report/debug_saves.h"

#include <vek/geometry/clone_manager.h>
#include <vek/occt/debug_save.h>

#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

constexpr const char* kSwitch = "SweepAndLoft";

void AddDiagnosisBodiesToList(const VekNoxDiagnosis& diagnosis, std::vector<const VekBody*>& bodies) {
  bodies.insert(bodies.end(), diagnosis.GetLocation().begin(), diagnosis.GetLocation().end());
  bodies.insert(bodies.end(), diagnosis.GetContext().begin(), diagnosis.GetContext().end());
}

}  // namespace

bool IsSweepAndLoftDebugActive() { return VekCX_NNox::GetDebug(kSwitch).has_value(); }

void DebugSaves::AddExternalBodyToSave(const VekBody* body, std::string_view name_of_copy) {
  if (!body) return;
  DuplicateForSave(*body);
  if (!IsSweepAndLoftDebugActive()) return;
  const VekFactoryScope scratch(sweep_.factory);
  VekCatch([&] {
    if (name_of_copy.empty()) return;
    VekBody* copy = VekCloneManager(sweep_.factory).ComputeImage(body);
    copy->SetName(std::string(name_of_copy));
    body = copy;
  });
  bodies_to_save_.emplace_back(body);
}

void DebugSaves::DuplicateForSave(const VekBody& body) {
  if (body.GetContainer() != &sweep_.factory) return;
  const VekFactoryScope scratch(sweep_.factory);
  VekBody* duplicate = VekBody::Create(sweep_.factory);
  duplicate->SetName(VekText(sweep_.debug_name_prefix, body.GetName(), "_DuplicatedForSave"));
  for (VekDomain* domain : body.GetDomains()) duplicate->AddDomain(*domain);
  duplicates_.emplace_back(duplicate);
}

void DebugSaves::SaveInput() const {
  if (IsSweepAndLoftDebugActive()) SaveSafe("SweepAndLoftInput", ListInputs());
}

void DebugSaves::SaveOutput(VekBody* result) const {
  if (!IsSweepAndLoftDebugActive()) return;
  List bodies = ListInputs();
  AddWarningBodies(bodies);
  bodies.push_back(result);
  SaveSafe("SweepAndLoftOutput", bodies);
}

void DebugSaves::SaveDiagnosisAid(const VekError* error, VekBody* result) const {
  if ((!error && sweep_.diagnostics.GetWarnings().empty()) || !IsSweepAndLoftDebugActive()) return;
  List bodies = ListInputs();
  bodies.push_back(result);
  if (error) {
    for (const VekRef<VekNoxDiagnosis>& diagnosis : error->GetDiagnoses()) AddDiagnosisBodiesToList(*diagnosis, bodies);
  }
  AddWarningBodies(bodies);
  SaveSafe("SweepAndLoftDiagnosisAid", bodies);
  SaveAtScale1("SweepAndLoftDiagnosisAid_UnScaled", bodies);
}

void DebugSaves::SaveWorkingBodies(Moment moment, VekBody* result) const {
  if (!IsSweepAndLoftDebugActive()) return;
  List bodies = ListInputs();
  if (const RunData* run = sweep_.PeekRunData())
    bodies.insert(bodies.end(), run->arena.GetBodies().begin(), run->arena.GetBodies().end());
  bodies.insert(bodies.end(), bodies_to_save_.begin(), bodies_to_save_.end());
  if (moment != Moment::kDestruction) AddWarningBodies(bodies);
  bodies.push_back(result);
  constexpr const char* kSuffixes[] = {"", "_ErrorExit", "_Run", "_Val"};
  const std::string name = VekText("SweepAndLoftWorkingBodies", kSuffixes[static_cast<int>(moment)]);
  SaveSafe(name, bodies);
  SaveAtScale1(name + "UnScaled", bodies);
}

DebugSaves::List DebugSaves::ListInputs() const {
  List bodies;
  for (const VekGeometry* object : sweep_.inputs.ListObjects()) bodies.push_back(VekCast<VekBody>(object));
  return bodies;
}

void DebugSaves::AddWarningBodies(List& bodies) const {
  for (const VekRef<VekNoxDiagnosis>& warning : sweep_.diagnostics.GetWarnings())
    AddDiagnosisBodiesToList(*warning, bodies);
}

void DebugSaves::SaveSafe(std::string_view name, const List& bodies) const {
  List valid = bodies;
  std::erase_if(valid, [](const VekBody* body) { return !body || !body->GetContainer(); });
  const std::string& prefix = sweep_.debug_name_prefix;
  if (const auto debug = VekCX_NNox::GetDebug(kSwitch))
    debug->Named(VekText(name, prefix.empty() ? "" : "_", prefix)).Save(valid);
}

void DebugSaves::SaveAtScale1(std::string_view name, const List& bodies) const {
  const double scale = sweep_.factory.GetScale();
  if (std::abs(scale - 1) <= VekMathEpsilon) return;
  VekCatch([&] {
    VekGeoFactory container;
    VekTransfoManager homothety(VekMathTransformation::Scaling({}, 1 / scale), container);
    List copies;
    for (const VekBody* body : bodies) {
      if (!body) continue;
      VekBody* copy = homothety.ComputeImage(body);
      copy->SetName("Scale1_" + (body->GetName().empty() ? VekText("Tag", body->GetPersistentTag()) : body->GetName()));
      copies.push_back(copy);
    }
    SaveSafe(name, copies);
  });
}

}  // namespace korvex::sweep
