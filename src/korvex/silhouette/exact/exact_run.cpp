// The exact run of the silhouette operator: the hidden-line body of the working bodies, its projection on the working
// screen with the shadow side of every projected edge, the selection of the silhouettes on the screen, and the result:
// the oriented 3D outline without a screen, the shadow wires or faces on the screen.

#include <vek/base/error.h>
#include <vek/base/transaction.h>
#include <vek/geometry/factory.h>

#include <cstdint>
#include <utility>

#include "silhouette/exact/exact_run_data.h"
#include "silhouette/exact/exact_steps.h"
#include "silhouette/failure_cause.h"
#include "silhouette/inspection.h"
#include "silhouette/silhouette_impl.h"

using namespace korvex::silhouette;

namespace {

/// The kind of the host's transactions that a silhouette run switches off.
constexpr std::uint32_t kSilhouetteTransactionKind = 16384;

/// Switches the factory's registered transaction off for the length of a run, and back on when it was on.
class TransactionSuspension {
 public:
  explicit TransactionSuspension(const VekGeoFactory& factory) {
    if (!VekNoxTransaction::IsRegistryInUse()) return;
    for (int index = 0;; ++index) {
      VekNoxTransaction* found = VekNoxTransaction::TrueSearch(kSilhouetteTransactionKind, index);
      if (!found) return;
      if (found->GetFactory() != &factory) continue;
      transaction_ = found;
      was_active_ = found->IsActive();
      found->SetActive(false);
      return;
    }
  }
  ~TransactionSuspension() { Restore(); }
  void Restore() {
    if (transaction_ && was_active_ && VekNoxTransaction::IsRegistered(transaction_)) transaction_->SetActive(true);
    transaction_ = nullptr;
  }

 private:
  VekNoxTransaction* transaction_ = nullptr;
  bool was_active_ = false;
};

}  // namespace

VekBody* VekTopSilhouetteImpl::RunExactPipeline(VekGeoFactory& factory, const VekTopData& top_data) {
  VekBody* result = nullptr;
  {
    // A platform error thrown inside the steps passes on, with the transaction switched back on.
    TransactionSuspension suspension(factory);
    FailureCause cause;
    InspectionKeep kept;
    result = RunExactSteps(factory, top_data, cause);
    // What the debug switch keeps outlives the run's scope with the operator, and the operator with its caller.
    for (VekRef<const VekGeometry>& object : kept.Take()) inspected_.push_back(std::move(object));
  }
  if (state_.attached_error) {
    VekRef<VekError> error = std::move(state_.attached_error);
    error->Throw();
  }
  if (state_.pending_warning && GetWarningMode() == VekNoxWarning::kOn) AppendWarning(state_.pending_warning.Get());
  state_.pending_warning = nullptr;
  return result;
}

VekBody* VekTopSilhouetteImpl::RunExactSteps(VekGeoFactory& factory, const VekTopData& top_data,
                                             const FailureCause& cause) {
  using namespace exact;
  ExactRun run(*this, factory, top_data, cause, settings_, state_, input_bodies_);
  SetUpLevels(run);
  SetUpView(run);
  ChooseSelection(run);
  CheckScreenBody(run);
  CheckViewAndInputs(run);
  if (!ComputeHiddenLineBody(run)) return StopRun(run);
  MakeWorkingScreen(run);
  PropagateSides(run);
  SelectOnScreen(run);
  MakeOutput(run);
  CheckShadowArea(run);
  CleanUp(run);
  return Conclude(run);
}
