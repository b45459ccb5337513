/*
 * Builds the errors that the kernel throws, from a key, a catalogue, a readable message and an id,
 * and reports internal faults to the trace. Throw counts the event and wraps the error in a
 * VekException. An error can also collect diagnoses, which repeat its key and message and tie them
 * to bodies.
 */
#include <vek/base/error.h>
#include <vek/base/output.h>

#include "base/key_text.h"

namespace {

// Each thread has its own count, so VekNoxThrowCount tells a thread of its own throws only.
thread_local long throw_count = 0;

const char* DescribeInputCode(unsigned code) {
  switch (code) {
    case VekKorvexInputError::kNullInput:
      return "a required input is null";
    case VekKorvexInputError::kWrongTopology:
      return "an input has the wrong topology or geometry";
    case VekKorvexInputError::kEmptyResult:
    case VekKorvexInputError::kNoResult:
      return "the operation gave no result";
    case VekKorvexInputError::kInvalidType:
      return "an input is of an invalid type";
    case VekKorvexInputError::kInvalidRequest:
      return "the operator cannot serve this request in its present state";
    case VekKorvexInputError::kNotLyingOn:
      return "an input does not lie on its support";
    default:
      return "bad input";
  }
}

void Report(const char* what, std::string_view path, int line) {
  // Keeps the file name alone. Without a slash rfind gives npos, and npos + 1 wraps to 0, so the
  // whole path stays.
  VekNoxOutput::GetOut() << what << " at " << path.substr(path.rfind('/') + 1) << ':' << line << '\n';
}

}  // namespace

// An empty message and an id of 0 are both derived from the key: "TopOpInNotLyingOn_ERR_7040"
// gives "not lying on" and 7040.
VekError::VekError(std::string key, std::string catalogue, std::string message, unsigned id)
    : key_(std::move(key)),
      catalogue_(std::move(catalogue)),
      message_(message.empty() ? vek::base::SpellOutKey(key_) : std::move(message)),
      id_(id != 0 ? id : vek::base::KeyNumber(key_)) {}

std::string VekError::GetMessage() const {
  std::string listed;
  for (const std::string& parameter : parameters_) {
    // Empty or blank parameters are left out, so "a", " " and "b" are listed as "(a, b)".
    if (parameter.find_first_not_of(' ') == parameter.npos) continue;
    listed += listed.empty() ? parameter : ", " + parameter;
  }
  return listed.empty() ? message_ : VekText(message_, " (", listed, ")");
}

VekNoxDiagnosis& VekError::Locate(VekNoxDiagnosis::Bodies location, VekNoxDiagnosis::Bodies context) {
  AddDiagnosis(VekMakeRef<VekNoxDiagnosis>(key_, catalogue_, message_));
  // Relies on AddDiagnosis having put the new diagnosis at the back.
  diagnoses_.back()->SetLocation(std::move(location), std::move(context));
  return *diagnoses_.back();
}

void VekError::Throw() {
  ++throw_count;
  throw VekException(*this);
}

// The text is composed here once, so parameters set on the error afterwards do not show in what().
VekException::VekException(VekError& error)
    : error_(&error), what_(VekText(error.GetKey(), ": ", error.GetMessage())) {}

const char* VekException::what() const noexcept { return what_.c_str(); }

// The code picks the message and doubles as the id.
VekKorvexInputError::VekKorvexInputError(unsigned code, std::vector<std::string> parameters)
    : VekError("KorvexInputError", "Korvex", DescribeInputCode(code), code) {
  SetParameters(std::move(parameters));
}

void VekThrowInput(VekKorvexInputError::Code code, std::vector<std::string> parameters) {
  VekThrow<VekKorvexInputError>(code, std::move(parameters));
}

long VekNoxThrowCount() { return throw_count; }

// Writes to the trace and returns; it does not throw, so the caller carries on.
void VekNoxnull(const char* file, int line) { Report("Unexpected null pointer", file, line); }

void veknoxerror(const char* file, int line) { Report("Internal inconsistency", file, line); }
