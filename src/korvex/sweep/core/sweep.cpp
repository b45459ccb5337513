/*
 * Holds the definition of a sweep and makes, when first asked, the two objects that work from it:
 * the run data and the kernel's inner sweep. PartialClear drops the run data but keeps the inner
 * sweep, so solid options set by the caller outlive a clear.
 */
#include "sweep/core/sweep.h"

#include <vek/freeform/extrusion/sweep2.h>

#include <algorithm>

#include "sweep/core/run_data.h"

namespace korvex::sweep {

Sweep::Sweep(VekFrFTopologicalSweep& sweep_owner, VekFrFTopologicalSweepType type, const VekListPtrVekGeometry& guides,
             const VekListPtrVekGeometry& profiles)
    : owner(sweep_owner), factory(*sweep_owner.GetFactory()), inputs(type, guides, profiles) {
  env.PrintSweepHelp();
  env.PrintSweepNews();
}

// Defined here because RunData is only declared in the header, and destroying the unique pointers
// needs the whole type.
Sweep::~Sweep() = default;

// The reference holds only until the next PartialClear, after which a new call makes fresh run
// data.
RunData& Sweep::GetRunData() {
  if (!run_data_) run_data_ = std::make_unique<RunData>(*this);
  return *run_data_;
}

void Sweep::PartialClear() {
  // A sweep checker that the caller holds lives on, and so do the geometric sweep that it measures and its inputs.
  if (run_data_ && sweep_checker_given_out && run_data_->geometry.HasSweepChecker())
    lent_run_data_.push_back(std::move(run_data_));
  // The flag speaks of the run data being dropped, so it must not carry over to the next. If the
  // data was lent above, the pointer is already null and the reset does nothing.
  sweep_checker_given_out = false;
  run_data_.reset();
  diagnostics.ForgetInputFindings();
}

VekSweep2& Sweep::GetInnerSweep() {
  if (!inner_sweep_) inner_sweep_ = std::make_unique<VekSweep2>(factory, owner.GetTopData().WithoutJournal());
  return *inner_sweep_;
}

VekSweepSolidOptions& Sweep::GetSolidOptions() { return GetInnerSweep().GetOptions(); }

VekSweepSolidOptions& Sweep::EditSolidOptions() {
  ++inner_option_count;
  return GetSolidOptions();
}

void Sweep::SetProgress(double fraction) const {
  if (step_call_back) step_call_back(step_call_back_data);
  if (VekNoxProgressBar* bar = owner.GetProgressBar()) bar->SetProgress(fraction, 1);
}

void Sweep::SetProgress(double done, double total, double from, double to) const {
  // Maps the steps of one stage into its part of the bar: 3 of 4 steps from 0.2 to 0.8 give 0.2 +
  // 0.6 * 0.75 = 0.65. A stage without steps stays at its start, which also avoids a division by
  // zero.
  SetProgress(total > 0 ? from + (to - from) * std::clamp(done / total, 0.0, 1.0) : from);
}

}  // namespace korvex::sweep
