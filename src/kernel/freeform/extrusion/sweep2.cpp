#include <vek/freeform/extrusion/sweep2.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include "freeform/extrusion/solid/solid_sweep.h"
#include "modeling/builders/input_errors.h"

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
  boolean_journal_.Clear();
  vertices_in_error_.clear();
  if (!profile_ || !center_ || !extruder_)
    vek::modeling::ThrowNull("a sweep needs a profile, a centre and an extruder");
  if (profile_->IsEmpty() || center_->GetDimension() != 1) {
    vek::modeling::ThrowInvalidType("a sweep needs a profile, and a centre made of wires");
  }
  const vek::freeform::Sweeper sweeper{Factory(), *extruder_, *center_, options_.check_topo_twist, vertices_in_error_};
  vek::freeform::SolidSweep sweep(sweeper, *profile_, options_, GetTopData());
  VekBody& swept = sweep.MakeSweep();
  if (!sweep.HasBoolean()) {
    SetResult(&swept);
  } else if (options_.both_results) {
    boolean_result_ = &sweep.Combine(swept, &boolean_journal_);
    ApplyFreezeMode(*boolean_result_);
    SetResult(&swept);
  } else {
    SetResult(&sweep.Combine(swept, GetJournal()));
  }
  return 0;
}

void VekSweep::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(profile_);
  AddInputBody(center_);
  AddInputBody(options_.trim, VekTopCheckJournalType::kCarried);
  for (const std::optional<VekSweepLimit>& limit : options_.limits) {
    if (!limit) continue;
    AddInputObject(limit->limit);
    AddInputBody(limit->propagation_body);
  }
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
