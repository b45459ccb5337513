/*
 * Checks the operands, runs the solid sweep and decides which body becomes the operator's result.
 * With a Boolean and both results asked for, the swept body is the result and the combined one is
 * held beside it with its own journal; otherwise just one of them is given out. The box of the
 * swept body is remembered so that a limit's cutting body can be made again later on request.
 */
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "freeform/extrusion/solid/knife.h"
#include "freeform/extrusion/solid/solid_sweep.h"
#include "modeling/builders/input_errors.h"

VekSweep::VekSweep(VekGeoFactory& factory, const VekTopData& top_data) : VekTopOperator(factory, top_data) {}
VekSweep::~VekSweep() = default;

// The pointers are only stored here; RunOperator checks them.
void VekSweep::SetOperands(const VekBody* profile, const VekBody* center, VekExtruder* extruder) {
  profile_ = profile;
  center_ = center;
  extruder_ = extruder;
}

VekBody* VekSweep::GetBooleanResult() { return Factory().Claim(boolean_result_.Get()); }

int VekSweep::RunOperator() {
  // Whatever an earlier run left is cleared first, so that a run that throws does not leave old
  // results behind.
  boolean_result_ = nullptr;
  boolean_journal_.Clear();
  vertices_in_error_.clear();
  swept_box_.reset();
  axis_auto_inverted_ = false;
  if (!profile_ || !center_ || !extruder_)
    vek::modeling::ThrowNull("a sweep needs a profile, a centre and an extruder");
  if (profile_->IsEmpty() || center_->GetDimension() != 1) {
    vek::modeling::ThrowInvalidType("a sweep needs a profile, and a centre made of wires");
  }
  const vek::freeform::Sweeper sweeper{Factory(), *extruder_, *center_, options_.check_topo_twist, vertices_in_error_};
  vek::freeform::SolidSweep sweep(sweeper, *profile_, options_, GetTopData());
  VekBody& swept = sweep.MakeSweep();
  // Kept only for a limit that is cut on, as the box of a large sweep costs much to find.
  if (std::ranges::any_of(options_.limits, [](const std::optional<VekSweepLimit>& limit) {
        return limit && limit->type != VekSweepLimitType::kOffset;
      }))
    swept_box_ = swept.GetBoundingBox();
  axis_auto_inverted_ = sweep.WasAxisInverted();
  if (!sweep.HasBoolean()) {
    SetResult(&swept);
  } else if (options_.both_results) {
    // The combined body has a journal of its own, since the operator's journal has to describe the
    // swept body alone.
    boolean_result_ = &sweep.Combine(swept, &boolean_journal_);
    ApplyFreezeMode(*boolean_result_);
    SetResult(&swept);
  } else {
    SetResult(&sweep.Combine(swept, GetJournal()));
  }
  return 0;
}

VekBody* VekSweep::GetExtrapolatedLimitBody(VekSweepLimitId end) {
  const auto index = static_cast<std::size_t>(end);
  // Null before a run, and after one without a geometric limit, because no box was kept to size
  // the knife by.
  if (!swept_box_ || index >= options_.limits.size()) return nullptr;
  const std::optional<VekSweepLimit>& limit = options_.limits[index];
  if (!limit || limit->type == VekSweepLimitType::kOffset) return nullptr;
  const VekBody& knife = vek::freeform::MakeKnife(*limit, options_.trim, *swept_box_);
  // The knife can be the limiting body itself. That one belongs to the input and is returned
  // unclaimed, while a newly made knife is claimed from the factory.
  if (vek::freeform::GetLimitingBody(*limit, options_.trim) == &knife) return const_cast<VekBody*>(&knife);
  return Factory().Claim(const_cast<VekBody*>(&knife));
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
