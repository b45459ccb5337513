#pragma once

#include <vek/base/error.h>
#include <vek/topology/fwd.h>

#include <string_view>
#include <vector>

namespace korvex::sweep {

struct Sweep;

/// Decides which error a caller sees, and keeps the warnings.
class Diagnostics {
 public:
  explicit Diagnostics(Sweep& sweep) : sweep_(sweep) {}

  /// The error to throw in place of `error`. The first one after the filter was armed may give way to what is known to
  /// be wrong with the inputs, and the library's coded errors become catalogue errors.
  VekRef<VekError> FilterError(VekError& error);
  /// The same, after taking the warnings that the call-back object collected, one of which may explain the error.
  VekRef<VekError> ErrorFilterWithWarningFromCallBacks(VekError& error);

  // What the verification of the inputs found and let pass.
  void ArmFilter() { filter_armed_ = true; }
  void DisarmFilter() { filter_armed_ = false; }
  void DeferInputError(VekRef<VekError> error) { deferred_input_error_ = std::move(error); }
  /// Turns the held input error, which no failure took up, into a warning, so that a run that succeeds despite it
  /// still tells of it.
  void WarnOfHeldError();
  void NoteProfilesTouching() { profiles_touch_ = true; }
  void SetPendingCenterWarning(VekRef<VekNoxDiagnosis> warning) { pending_center_warning_ = std::move(warning); }
  VekRef<VekNoxDiagnosis> TakePendingCenterWarning() { return std::move(pending_center_warning_); }
  void ForgetInputFindings();

  void AppendWarningDiagnosis(VekRef<VekNoxDiagnosis> warning);
  /// Appends a warning with that key, located on the bodies.
  void Warn(std::string key, VekNoxDiagnosis::Bodies location = {});
  void RaiseWarningFromCallBacks();
  /// Appends a warning that tells of the error, whatever its kind: its key and message, located where the error is
  /// and on the bodies.
  void WarnOfError(const VekError& error, const VekNoxDiagnosis::Bodies& location = {});
  const std::vector<VekRef<VekNoxDiagnosis>>& GetWarnings() const { return warnings_; }

  /// A copy of the body that outlives the sweep, named unless `name` is empty; no body when it cannot be copied.
  VekNoxDiagnosis::Bodies KeepBodyForDiagnosis(const VekBody* body, std::string_view name = {}) const;
  /// An input error whose diagnosis shows copies of the bodies.
  VekRef<VekError> LocatedError(std::string key, std::string message, const VekBody* location,
                                const std::vector<const VekBody*>& context = {}) const;
  VekRef<VekError> ClosedWireError(const VekBody& wire) const;
  /// Adds a body to the error's own diagnosis, which is made if there is none.
  /// Whether an input error shows the faces made as far as they could be.
  void SetAssemblyForDiagnosis(bool on) { assembly_for_diagnosis_ = on; }
  bool IsAssemblyForDiagnosis() const { return assembly_for_diagnosis_; }
  static void ErrorFillWithDiagnosisBody(VekError& error, VekBody& body, bool as_location);
  /// Shows the vertices as points in the error's first diagnosis.
  void ErrorLocateWithC0Vertex(VekError& error, const std::vector<VekVertex*>& vertices) const;

 private:
  VekRef<VekError> SubstituteInputError(VekError& error);
  bool IsExemptFromSpineCheck(const VekError& error) const;
  /// False when the error is no input error, and so no warning was made of it.
  bool RaiseWarningFromError(const VekError& error);

  Sweep& sweep_;
  bool filter_armed_ = true;
  bool profiles_touch_ = false;
  bool assembly_for_diagnosis_ = true;
  VekRef<VekError> deferred_input_error_;
  VekRef<VekNoxDiagnosis> pending_center_warning_;
  std::vector<VekRef<VekNoxDiagnosis>> warnings_;
};

}  // namespace korvex::sweep
