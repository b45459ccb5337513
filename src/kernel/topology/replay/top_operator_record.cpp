// The part of a recording that all topological operators share.

#include <vek/base/output.h>
#include <vek/topology/body.h>
#include <vek/topology/journal/check_journal.h>
#include <vek/topology/operator/ext_top_operator.h>
#include <vek/topology/replay/bodies_mapping.h>
#include <vek/topology/replay/loader.h>

#include <algorithm>

namespace {

// Reads an enum stored as a short and rejects the stream unless the value is one of those allowed,
// so that a damaged recording cannot bring in an enum value the operator does not know.
template <class Enum>
Enum ReadOneOf(VekNoxStream& stream, const char* label, std::initializer_list<Enum> allowed) {
  const auto value = static_cast<Enum>(stream.ReadShort(label));
  if (std::ranges::find(allowed, value) == allowed.end()) stream.Reject(VekText("unknown ", label, " ", value));
  return value;
}

/// Recorded results, in a factory of their own.
struct RecordedBodies {
  // Reads in the order VekWriteResultBodies writes: the factory first, then the objects, which are
  // created in that factory.
  explicit RecordedBodies(VekNoxStream& stream) : manager(VekMakeRef<VekNoxQHTScaleManager>(stream)) {
    for (const VekGeometry* object : ReadGeometryKa(stream, manager->GetFactory(), "Results")) {
      bodies.push_back(dynamic_cast<const VekBody*>(object));
      // A null entry is kept as a null body; an object of another type is rejected.
      if (object && !bodies.back()) stream.Reject("a recorded result is not a body");
    }
  }

  // Declared before the bodies, which point into its factory and are usable only while it is held.
  VekRef<VekNoxQHTScaleManager> manager;
  std::vector<const VekBody*> bodies;
};

// Returns true when the two differ, so callers negate it to get equality.
bool ReportDifference(const VekBody* recorded, const VekBody* replayed, VekNoxOutput& output) {
  const auto difference = VekFindDifference(recorded, replayed);
  if (difference) output << "The recorded and the replayed result differ: " << *difference << "\n";
  return difference.has_value();
}

}  // namespace

void VekTopOperator::WriteInput(VekNoxStream& stream) {
  if (extension_) return extension_->WriteInput(stream);
  WriteCommonInput(stream);
}

// Writes the input that LoadInOutput reads back. The stream has to keep the same order and labels
// on both sides: factory, configuration, journal flag, modes, input objects, then one type for
// each input.
void VekTopOperator::WriteCommonInput(VekNoxStream& stream) {
  const std::vector<VekJournalInput> inputs = GetInputObjects();
  std::vector<const VekGeometry*> objects;
  for (const VekJournalInput& input : inputs) objects.push_back(input.object);

  stream.OpenWriteStreamHeader();
  VekNoxQHTScaleManager::WriteFactory(stream, Factory());
  VekExtNoxReplay::StreamConfig(GetSoftwareConfiguration(), stream);
  stream.WriteBoolean(GetJournal() != nullptr, "HasJournal");
  stream.WriteShort(static_cast<short>(freeze_mode_), "freeze mode");
  stream.WriteShort(static_cast<short>(GetWarningMode()), "warning mode");
  WriteGeometryKa(stream, objects, "Inputs");
  for (const VekJournalInput& input : inputs) stream.WriteShort(static_cast<short>(input.type), "input type");
  stream.CloseWriteStreamHeader();
}

VekLoadedInput VekTopOperator::LoadInOutput(VekNoxStream& stream) {
  VekLoadedInput input;
  stream.OpenReadStreamHeader();
  input.scale_manager = VekMakeRef<VekNoxQHTScaleManager>(stream);
  input.factory = &input.scale_manager->GetFactory();
  input.top_data.SetSoftwareConfiguration(VekExtNoxReplay::UnStreamConfig(stream));
  // Only the presence of a journal is recorded; the replay gets the journal of the scale manager
  // instead.
  if (stream.ReadBoolean("HasJournal")) input.top_data.SetJournal(&input.scale_manager->GetJournal());
  input.freeze_mode = ReadOneOf(stream, "freeze mode", {VekBodyFreezeMode::kOff, VekBodyFreezeMode::kOn});
  input.warning_mode =
      ReadOneOf(stream, "warning mode", {VekNoxWarning::kOn, VekNoxWarning::kOff, VekNoxWarning::kAdvanced});
  input.inputs = input.scale_manager->ReadObjects(stream, "Inputs");
  // The types carry no count of their own. The number of inputs just read sets it, so three inputs
  // are followed by three types.
  while (input.input_types.Size() < input.inputs.Size()) {
    input.input_types.Append(
        ReadOneOf(stream, "input type", {VekTopCheckJournalType::kSource, VekTopCheckJournalType::kCarried}));
  }
  stream.CloseReadStreamHeader();
  return input;
}

void VekTopOperator::WriteOutput(VekNoxStream& stream) {
  const VekFactoryScope no_claim(Factory());
  // The list has one entry even when the result is null, which is the count ValidateOutput insists
  // on.
  const VekBody* const results[] = {GetResult()};
  VekWriteResultBodies(stream, Factory(), results);
}

bool VekTopOperator::ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int) {
  const RecordedBodies recorded(stream);
  if (recorded.bodies.size() != 1) stream.Reject("it does not hold one result");
  // The recorded body takes the place of a check journal's output, so a replay is compared by the
  // same ValidateTopOutput as other check journals.
  VekTopCheckJournal check(top_data_.WithoutJournal(), recorded.bodies.front());
  return ValidateTopOutput(&check, output);
}

bool VekTopOperator::ValidateTopOutput(VekTopCheckJournal* check, VekNoxOutput& output) {
  const VekFactoryScope no_claim(Factory());
  // Without a check journal there is nothing to compare with, and the answer is false.
  return check && !ReportDifference(check->GetOutputBody(), GetResult(), output);
}

void VekWriteResultBodies(VekNoxStream& stream, const VekGeoFactory& factory, std::span<const VekBody* const> bodies) {
  VekNoxQHTScaleManager::WriteFactory(stream, factory);
  WriteGeometryKa(stream, std::vector<const VekGeometry*>(bodies.begin(), bodies.end()), "Results");
}

bool VekValidateResultBodies(VekNoxStream& stream, std::span<const VekBody* const> bodies, VekNoxOutput& output) {
  const RecordedBodies recorded(stream);
  // Unequal counts end the comparison here, as the loop below indexes both lists by the same i.
  if (recorded.bodies.size() != bodies.size()) {
    output << recorded.bodies.size() << " results were recorded, the replay gives " << bodies.size() << "\n";
    return false;
  }
  bool is_equal = true;
  // &= does not stop at the first difference, so each differing pair is written to the output.
  for (std::size_t i = 0; i < bodies.size(); ++i) is_equal &= !ReportDifference(recorded.bodies[i], bodies[i], output);
  return is_equal;
}
