/*
 * Maps the fields of RecordedInputs to named, typed attributes and back. One list, walked by
 * VisitRoles, serves the schema, the lookup of a value and the reading of a set, so the three
 * cannot disagree about names or formats.
 */
#include "support/recording/recorded_inputs.h"

#include <vek/base/output.h>

#include <algorithm>

#include "support/support_generator_impl.h"

namespace korvex::support {
namespace {

using enum VekechMeta::Format;

// Inputs is deduced as const or not, so the same list can read the fields or fill them. Its order
// is the order of the roles in the schema.
template <class Inputs, class Visit>
void VisitRoles(Inputs& inputs, Visit visit) {
  visit(VekechMeta{"PlaneCenter", kPoint}, inputs.plane_center);
  visit(VekechMeta{"InputPolyBody", kPolyBody}, inputs.part);
  visit(VekechMeta{"PlaneNormal", kVector}, inputs.plane_normal);
  visit(VekechMeta{"BottomLimitAngle", kDouble}, inputs.bottom_limit_angle);
  visit(VekechMeta{"TopLimitAngle", kDouble}, inputs.top_limit_angle);
  visit(VekechMeta{"MinimumArea", kDouble}, inputs.minimum_area);
  visit(VekechMeta{"MinimumBoxExtreme1", kPoint}, inputs.minimum_box_low);
  visit(VekechMeta{"MinimumBoxExtreme2", kPoint}, inputs.minimum_box_high);
  visit(VekechMeta{"ComputeTopBottomSurfaces", kBoolean}, inputs.computes_surfaces);
}

VekechSchema MakeSchema() {
  VekechSchema schema{kGeneratorId, {}};
  const RecordedInputs inputs;
  VisitRoles(inputs, [&](const VekechMeta& role, const auto&) { schema.roles.push_back(role); });
  return schema;
}

// The output attribute is not in the schema, but a recorded set may hold it, so it must not be
// reported as unknown.
bool IsKnown(const VekechMeta& meta) {
  return meta == OutputAttribute() || std::ranges::count(RecordedInputs::GetSchema().roles, meta) > 0;
}

}  // namespace

const VekechSchema& RecordedInputs::GetSchema() {
  static const VekechSchema kSchema = MakeSchema();
  return kSchema;
}

std::optional<VekechValue> RecordedInputs::GetValue(const VekechMeta& meta) const {
  std::optional<VekechValue> value;
  VisitRoles(*this, [&](const VekechMeta& role, const auto& field) {
    if (role == meta) value = field;
  });
  return value;
}

VekStatus RecordedInputs::ReadInputs(const VekechSet& source) {
  VekStatus status = kVekOk;
  VisitRoles(*this, [&]<class Field>(const VekechMeta& role, Field& field) {
    const VekechValue* value = source.Find(role);
    // get_if gives null for a missing attribute and for one of another type. A missing one leaves
    // the initial value, such as 0.1 for the minimum area; a wrong type fails the read, though the
    // other fields are still filled.
    if (const Field* recorded = std::get_if<Field>(value)) {
      field = *recorded;
    } else if (value) {
      status = kVekFail;
    }
  });
  for (const VekechSet::Attribute& attribute : source.GetAttributes()) {
    if (!IsKnown(attribute.meta)) ReportReplay("Unknown attribute " + attribute.meta.name);
  }
  // Two bodies fail the read even if every type matched.
  return part.size() > 1 ? kVekFail : status;
}

const VekechMeta& OutputAttribute() {
  static const VekechMeta kOutput{"OutputPolyBody", kPolyBody};
  return kOutput;
}

void ReportReplay(std::string_view message) {
  VekNoxOutput::GetOut() << VekText("Tavrin(", kGeneratorId, "): ", message, "\n");
}

}  // namespace korvex::support
