/*
 * Converts a kernel error into a topological operator error and throws that, with the original
 * message and diagnoses. A null error, or one of a kind that Convert does not take, throws nothing
 * here and control returns to the caller.
 */
#include <korvex/services/error_converter.h>
#include <vek/topology/operator/top_operator.h>

namespace {

struct Conversion {
  VekKorvexInputError::Code code;
  unsigned number;
  const char* key;
};

// All become input errors, whatever their keys say.
constexpr Conversion kConversions[] = {
    {VekKorvexInputError::kNullInput, 0, "TopOpInNull"},
    {VekKorvexInputError::kEmptyResult, 53, "TopOpIntEmptyResult"},
    {VekKorvexInputError::kNoResult, 53, "TopOpIntEmptyResult"},
    {VekKorvexInputError::kInvalidType, 52, "TopOpIntInvalidType"},
    {VekKorvexInputError::kNotLyingOn, 35, "TopOpInNotLyingOn"},
};

constexpr unsigned kAllTopoNumber = 18;

VekRef<VekError> Convert(const VekError& error) {
  if (error.IsAKindOf("VekKorvexInputError")) {
    // A code without a row leaves the loop and gets the general error below, number 18; kNoResult,
    // for instance, matches and gives TopOpIntEmptyResult with 53.
    for (const auto& [code, number, key] : kConversions) {
      if (error.GetId() == code) return VekMakeRef<VekTopOpInError>(key, error.GetMessage(), number);
    }
  } else if (!error.IsAKindOf("VekFrFOpeInputError") && !error.IsAKindOf("VekFrFOpeInternalError")) {
    return nullptr;
  }
  const auto general = VekMakeRef<VekTopOpIntError>("TopOpIntAllTopo", error.GetMessage(), kAllTopoNumber);
  general->SetNLSParameters({" "});
  return general;
}

}  // namespace

void VekKorvexErrorConverter(const VekError* error) {
  VekTopOpErrorConverter(error);
  const VekRef<VekError> converted = error ? Convert(*error) : nullptr;
  if (!converted) return;
  // Diagnoses go over before the throw, as the new error starts with only the message.
  for (const VekRef<VekNoxDiagnosis>& diagnosis : error->GetDiagnoses()) converted->AddDiagnosis(diagnosis);
  converted->Throw();
}
