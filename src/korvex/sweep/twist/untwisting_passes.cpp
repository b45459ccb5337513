#include "sweep/twist/untwisting_passes.h"

#include <vek/freeform/extrusion/sweep2.h>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

using Vertices = std::vector<VekRef<VekVertex>>;

class UntwistingPasses {
 public:
  explicit UntwistingPasses(RunData& run) : run_(run) {}

  VekBody& Run() {
    RunPass();
    if (MayRetry())
      RetryAround([&] {
        return run_.twisted_areas.AddTwistedAreasAroundVertices(
            Vertices(run_.sweep.GetInnerSweep().GetAllExtrudedCellsInError()));
      });
    // Then round the corners of the master guide that were found before the run.
    if (MayRetry()) RetryAround([&] { return run_.twisted_areas.AddC0VerticesOnInitialMF(); });
    if (error_) error_->Throw();
    // A twist that is left is the extruder's error as a rule, but with untwisting on the extruder lets it pass. Where
    // the twists were cut out, one is left only when the cut took less than the area, as a negative recoil does.
    const TwistOptions& twist = run_.options.twist;
    const bool checks = twist.reduction
                            ? !run_.cutter.KeepsOnlyTwist()
                            : !has_retried_ && (twist.untwist == UntwistState::kActive || run_.cutter.HasCut());
    if (checks) run_.twisted_areas.ControlTwistedAreas(*swept_);
    return *swept_;
  }

 private:
  void RunPass() {
    error_ = VekCatch([&] { swept_ = &run_.topology.RunTopo(); });
  }

  // The error may have been put down to the corners of the spine already, so the kernel is asked too.
  bool MayRetry() const {
    if (!error_ || run_.options.twist.untwist == UntwistState::kOff || !run_.topology.HasSurfaces()) return false;
    return VekFrFSweepC0ErrorInfo(*error_).IsAnyC0Error() || error_->GetKey() == kTwistKey ||
           !run_.sweep.GetInnerSweep().GetAllExtrudedCellsInError().empty();
  }

  // A pass on the same guide would only fail in the same way: `add_areas` tells whether it added any.
  template <class AddAreas>
  void RetryAround(AddAreas add_areas) {
    if (!add_areas()) return;
    if (run_.levels.fill_twist_v7) run_.twisted_areas.AddAreasToEliminate();
    if (!run_.cutter.CutAtTwistedAreas()) return;
    run_.topology.FollowCut();
    run_.diagnostics.ArmFilter();
    has_retried_ = true;
    RunPass();
  }

  RunData& run_;
  VekBody* swept_ = nullptr;
  VekRef<VekError> error_;
  bool has_retried_ = false;
};

}  // namespace

VekBody& RunUntwistingPasses(RunData& run) { return UntwistingPasses(run).Run(); }

}  // namespace korvex::sweep
