#include <vek/freeform/extrusion/sweep2.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "freeform/extrusion/swept_body.h"

namespace {

bool HasSolidOptions(const VekSweepSolidOptions& options) {
  return options.operation != VekTopBooleanType::kNone || options.reverse_polarity || options.profile_closure ||
         options.thin_solid || options.twist_reduction || options.simplification ||
         std::ranges::any_of(options.limits, [](const auto& limit) { return limit.has_value(); });
}

}  // namespace

VekSweep::VekSweep(VekGeoFactory& factory, const VekTopData& top_data) : VekTopOperator(factory, top_data) {}
VekSweep::~VekSweep() = default;

void VekSweep::SetOperands(const VekBody* profile, const VekBody* center, VekExtruder* extruder) {
  profile_ = profile;
  center_ = center;
  extruder_ = extruder;
}

VekBody* VekSweep::GetBooleanResult() { return Factory().Claim(boolean_result_.Get()); }

int VekSweep::RunOperator() {
  boolean_result_ = nullptr;
  vertices_in_error_.clear();
  if (!profile_ || !center_ || !extruder_) {
    VekThrow<VekTopOpInError>("TopOpInNull", "a sweep needs a profile, a centre and an extruder");
  }
  if (HasSolidOptions(options_)) VekThrow<VekTopOpInError>("TopOpInSweepOption", "a solid option is not available");
  SetResult(&vek::freeform::MakeSweptBody(Factory(), *profile_, *center_, *extruder_, GetJournal(), vertices_in_error_));
  return 0;
}

void VekSweep::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(profile_);
  AddInputBody(center_);
}

VekSweep2::VekSweep2(VekGeoFactory& factory, const VekTopData& top_data, const VekBody* profile, const VekBody* center,
                     VekExtruder* extruder)
    : VekSweep(factory, top_data) {
  SetOperands(profile, center, extruder);
}

VekSweep2::~VekSweep2() = default;

VekSweepDef::VekSweepDef(VekGeoFactory& factory, const VekTopData& top_data, const VekBody* profile,
                         const VekBody* center, VekExtruder* extruder)
    : VekSweep(factory, top_data) {
  SetOperands(profile, center, extruder);
}

VekSweepDef::~VekSweepDef() = default;
