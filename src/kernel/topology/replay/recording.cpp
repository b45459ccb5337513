/*
 * Turns a recorded run into bytes and back: a signature line, then the fields in the order
 * VisitFields gives them. Writer and reader share that one function, so a field added there is
 * both written and read, but bytes in the former layout no longer match.
 */
#include "topology/replay/recording.h"

#include <vek/base/fields.h>

namespace vek::topology {
namespace {

constexpr std::string_view kSignature = "VekReplay 1\n";

template <class Visitor, class Record>
void VisitFields(Visitor& fields, Record& recording) {
  fields.String("OperatorId", recording.operator_id);
  fields.String("Library", recording.library);
  fields.Short("Level", recording.level);
  fields.Short("Version", recording.version);
  fields.String("Input", recording.input);
  fields.Boolean("Threw", recording.outcome.threw);
  fields.String("ErrorKey", recording.outcome.error_key);
  fields.Long("Status", recording.outcome.status);
  fields.String("Output", recording.output);
}

}  // namespace

Outcome Outcome::Of(int status, const VekError* error) {
  // A thrown error sets the status to 0, so two failed runs compare equal by error key alone.
  return error ? Outcome{true, error->GetKey(), 0} : Outcome{false, "", status};
}

std::string Outcome::Describe() const { return threw ? "the error " + error_key : VekText("the status ", status); }

std::string Recording::ToBytes() const {
  VekNoxStream stream;
  VekFieldWriter writer(stream);
  VisitFields(writer, *this);
  return std::string(kSignature) + stream.GetBytes();
}

Recording Recording::FromBytes(std::string bytes) {
  if (!bytes.starts_with(kSignature)) VekThrow<VekStreamError>("ReplayNotARecording", "this is not a recording");
  VekNoxStream stream(std::move(bytes.erase(0, kSignature.size())));
  VekFieldReader reader(stream);
  Recording recording;
  VisitFields(reader, recording);
  // Bytes left over mean that the fields did not account for the whole stream, so it is rejected.
  if (!stream.IsAtEnd()) stream.Reject("it goes on after the recording");
  return recording;
}

}  // namespace vek::topology
