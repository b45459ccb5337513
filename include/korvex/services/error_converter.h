#pragma once

#include <vek/base/error.h>

/// Throws a coded input error of this library, or an error of the free-form layer, again as an error of the catalogue
/// "VekTopologicalOperators"; its message and diagnoses go along. Errors that `VekTopOpErrorConverter` converts are
/// thrown too. Returns for any other error, which the caller then throws on as it is, and for null.
KORVEX_API void VekKorvexErrorConverter(const VekError* error);

/// Runs `action`, and lets what it throws pass through `VekKorvexErrorConverter`.
template <class Action>
decltype(auto) VekWithConvertedErrors(Action&& action) {
  try {
    return action();
  } catch (const VekException& caught) {
    VekKorvexErrorConverter(&caught.Error());
    throw;
  }
}
