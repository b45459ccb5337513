#include "sweep/report/diagnostics.h"

#include <korvex/services/error_converter.h>
#include <vek/geometry/clone_manager.h>

#include <algorithm>

#include "sweep/core/bodies.h"
#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/report/error_trace.h"

namespace korvex::sweep {
namespace {

VekRef<VekError> Rekeyed(const VekError& error, std::string key, std::string message) {
  const VekRef<VekError> copy = VekMakeRef<VekTopOpInError>(std::move(key), std::move(message));
  for (VekNoxDiagnosis* diagnosis : error.GetDiagnoses()) copy->AddDiagnosis(diagnosis);
  return copy;
}

// A computation that failed beneath the operators: the free-form engines report theirs with the geometry's errors.
bool IsInternalErrorBeneath(const VekError& error) {
  return error.IsAKindOf("VekGeoOpIntError") || error.IsAKindOf("VekInternalError");
}

// The catch-all that the converter makes of a free-form error is the sweep's own internal error to its callers, and so
// is a computation that failed beneath it: their keys are not the sweep's, and its callers branch on the sweep's.
VekRef<VekError> ConvertErrorSafely(VekError& error) {
  const VekRef<VekError> converted = VekCatch([&] { VekKorvexErrorConverter(&error); });
  VekError& result = converted ? *converted : error;
  const bool is_catch_all = result.IsAKindOf("VekTopOpIntError") && result.GetKey() == "TopOpIntAllTopo";
  if (!is_catch_all && !IsInternalErrorBeneath(error)) return &result;
  return Rekeyed(error, kInternalErrorKey, error.GetMessage());
}

void Append(VekNoxDiagnosis::Bodies& bodies, const VekNoxDiagnosis::Bodies& more) {
  bodies.insert(bodies.end(), more.begin(), more.end());
}

/// A diagnosis that tells of `error`: its key, catalogue and message, located where its own diagnoses are.
VekRef<VekNoxDiagnosis> CauseOf(const VekError& error) {
  VekNoxDiagnosis::Bodies location;
  VekNoxDiagnosis::Bodies context;
  for (const VekNoxDiagnosis* diagnosis : error.GetDiagnoses()) {
    Append(location, diagnosis->GetLocation());
    Append(context, diagnosis->GetContext());
  }
  auto cause = VekMakeRef<VekNoxDiagnosis>(error.GetKey(), error.GetCatalogue(), error.GetMessage());
  cause->SetLocation(std::move(location), std::move(context));
  return cause;
}

}  // namespace

VekRef<VekError> Diagnostics::FilterError(VekError& error) {
  TraceErrorDiagnoses(error);
  VekRef<VekError> filtered = std::exchange(filter_armed_, false) ? SubstituteInputError(error) : VekRef(&error);
  if (sweep_.options.cone && IsInputError(*filtered) && filtered->GetKey() == kTwistKey) {
    filtered = Rekeyed(*filtered, "TopOpInDraftInternalTwist_ERR_6153", "the draft surface runs through itself");
  }
  filtered = ConvertErrorSafely(*filtered);
  if (filtered.Get() != &error) TraceErrorDiagnoses(*filtered);
  // Each method that the error leaves saves what it had; a save that fails leaves the error as it is.
  VekCatch([&] { sweep_.saves.SaveDiagnosisAid(filtered.Get(), nullptr); });
  VekCatch([&] { sweep_.saves.SaveWorkingBodies(DebugSaves::Moment::kErrorExit, nullptr); });
  return filtered;
}

VekRef<VekError> Diagnostics::SubstituteInputError(VekError& error) {
  RunData* run = sweep_.PeekRunData();
  if (const VekRef<VekError> spine_error =
          run && !IsExemptFromSpineCheck(error) ? run->topology.SafeSpineContinuityRaiseError() : nullptr) {
    pending_center_warning_ = nullptr;
    if (!warnings_.empty() && std::ranges::count(error.GetDiagnoses(), warnings_.back()) > 0)
      spine_error->AddDiagnosis(warnings_.back());
    // The centre's fault is what the caller is told, but it need not be what stopped the run: the error that did is
    // kept beside it, with its message and where it was found.
    if (error.GetKey() != spine_error->GetKey()) spine_error->AddDiagnosis(CauseOf(error));
    RaiseWarningFromError(error);
    return spine_error;
  }
  if (profiles_touch_) return VekMakeRef<VekTopOpInError>(kProfilesIntersectKey);
  const VekRef<VekError> deferred = std::move(deferred_input_error_);
  return deferred && !RaiseWarningFromError(*deferred) ? deferred : VekRef(&error);
}

bool Diagnostics::IsExemptFromSpineCheck(const VekError& error) const {
  if (IsInputError(error) && error.GetKey() == kTwistKey) return true;
  return sweep_.options.twist.c0_vertices_in_error_are_twisted && VekFrFSweepC0ErrorInfo(error).IsAnyC0Error();
}

VekRef<VekError> Diagnostics::ErrorFilterWithWarningFromCallBacks(VekError& error) {
  RunData& run = sweep_.GetRunData();
  bool may_be_explained = error.IsAKindOf("VekFrFOpeInputError") && error.GetId() == VekKorvexInputError::kNotLyingOn;
  VekRef<VekError> explained = &error;
  while (const VekRef<VekNoxDiagnosis> warning = run.call_backs.GetWarning()) {
    if (may_be_explained && warning->GetKey() == "GeoOpInSweepImpossibleLawExtrapolation_ERR_3045") {
      may_be_explained = false;
      explained = VekMakeRef<VekTopOpInError>("TopOpInSweepImpossibleLawExtrapolation_ERR_7069");
      explained->AddDiagnosis(warning);
    } else if (run.IsWarningModeOn()) {
      AppendWarningDiagnosis(warning);
    }
  }
  return FilterError(*explained);
}

void Diagnostics::WarnOfHeldError() {
  if (const VekRef<VekError> held = std::move(deferred_input_error_)) RaiseWarningFromError(*held);
}

void Diagnostics::ForgetInputFindings() {
  filter_armed_ = true;
  profiles_touch_ = false;
  deferred_input_error_ = nullptr;
  pending_center_warning_ = nullptr;
}

void Diagnostics::AppendWarningDiagnosis(VekRef<VekNoxDiagnosis> warning) {
  if (!warning) return;
  TraceErrorDiagnoses(*warning);
  VekFrFTopologicalSweep& owner = sweep_.owner;
  if (owner.GetWarningMode() == VekNoxWarning::kOff) {
    // A warning that is raised although nobody asked for one says that the result is not what was ordered.
    veknoxerror();
    owner.SetWarningMode(VekNoxWarning::kOn);
  }
  if (owner.GetWarningMode() == VekNoxWarning::kOn) owner.AppendWarning(warning);
  warnings_.push_back(std::move(warning));
}

void Diagnostics::Warn(std::string key, VekNoxDiagnosis::Bodies location) {
  const VekRef<VekNoxDiagnosis> warning = VekMakeRef<VekNoxDiagnosis>(std::move(key));
  warning->SetLocation(std::move(location));
  AppendWarningDiagnosis(warning);
}

void Diagnostics::RaiseWarningFromCallBacks() {
  while (const VekRef<VekNoxDiagnosis> warning = sweep_.GetRunData().call_backs.GetWarning())
    AppendWarningDiagnosis(warning);
}

void Diagnostics::WarnOfError(const VekError& error, const VekNoxDiagnosis::Bodies& location) {
  const VekRef<VekNoxDiagnosis> warning = CauseOf(error);
  VekNoxDiagnosis::Bodies where = warning->GetLocation();
  Append(where, location);
  warning->SetLocation(std::move(where), warning->GetContext());
  AppendWarningDiagnosis(warning);
}

bool Diagnostics::RaiseWarningFromError(const VekError& error) {
  if (!IsInputError(error)) return false;
  if (sweep_.owner.GetWarningMode() != VekNoxWarning::kOn) return true;
  AppendWarningDiagnosis(CauseOf(error));
  return true;
}

VekNoxDiagnosis::Bodies Diagnostics::KeepBodyForDiagnosis(const VekBody* body, std::string_view name) const {
  VekRef<VekBody> copy;
  const VekRef<VekError> failure = VekCatch([&] { copy = VekCloneManager(sweep_.factory).ComputeImage(body); });
  if (failure) TraceErrorDiagnoses(*failure);
  if (!copy) return {};
  if (!name.empty()) PutObjectName(copy, name);
  return {copy};
}

VekRef<VekError> Diagnostics::LocatedError(std::string key, std::string message, const VekBody* location,
                                           const std::vector<const VekBody*>& context) const {
  const VekRef<VekError> error = VekMakeRef<VekTopOpInError>(std::move(key), std::move(message));
  VekNoxDiagnosis::Bodies kept_context;
  for (const VekBody* body : context) Append(kept_context, KeepBodyForDiagnosis(body));
  error->Locate(KeepBodyForDiagnosis(location), std::move(kept_context));
  return error;
}

VekRef<VekError> Diagnostics::ClosedWireError(const VekBody& wire) const {
  return LocatedError("TopOpInClosedWire_ERR_5005", "a loft needs an open guide or spine", &wire);
}

void Diagnostics::ErrorFillWithDiagnosisBody(VekError& error, VekBody& body, bool as_location) {
  const auto& diagnoses = error.GetDiagnoses();
  const auto own =
      std::ranges::find_if(diagnoses, [&](const VekNoxDiagnosis* d) { return d->GetKey() == error.GetKey(); });
  VekNoxDiagnosis& diagnosis = own != diagnoses.end() ? **own : error.Locate({});
  VekNoxDiagnosis::Bodies location = diagnosis.GetLocation();
  VekNoxDiagnosis::Bodies context = diagnosis.GetContext();
  (as_location ? location : context).emplace_back(&body);
  diagnosis.SetLocation(std::move(location), std::move(context));
}

void Diagnostics::ErrorLocateWithC0Vertex(VekError& error, const std::vector<VekVertex*>& vertices) const {
  if (vertices.empty()) return;
  VekNoxDiagnosis& diagnosis = error.GetDiagnoses().empty() ? error.Locate({}) : *error.GetDiagnoses().front();
  VekNoxDiagnosis::Bodies location = diagnosis.GetLocation();
  for (const VekVertex* vertex : vertices) {
    PutObjectName(location.emplace_back(CreatePointBody(sweep_.factory, vertex->GetPosition())), "C0VertexInError");
  }
  diagnosis.SetLocation(std::move(location), diagnosis.GetContext());
}

}  // namespace korvex::sweep
