/*
 * Presents the thickening as an operator that leaves the work to a delegate, impl_, built by the
 * constructor that all the others end in. Options go straight to the delegate, except that
 * SetSurfaceForEdge marks the edge itself. RunOperator hands over the top data, a journal of its
 * own and the generic settings, runs the delegate, and then takes over either its refusal or its
 * result. VekThicken adds the options of the approximating offset.
 */
#include <korvex/services/operator_ids.h>
#include <korvex/thicken/thicken_op.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <memory>

#include "thicken/edge_use_attributes.h"
#include "thicken/thicken_op_impl.h"

namespace {

VekTopData WithJournal(VekNoxJournalList* journal) { return VekTopData().WithJournal(journal); }

}  // namespace

VekThickenOp::VekThickenOp(VekGeoFactory* factory, VekBody* body, double offset1, double offset2,
                           const VekTopData* top_data)
    : VekTopOperator(factory, top_data),
      impl_(std::make_unique<VekThickenOpImpl>(factory, body, offset1, offset2, top_data)) {}

// The temporary from WithJournal lives until the delegated constructor returns, so its address is
// valid during that call and no longer. The cast to a const reference is what allows the address
// to be taken.
VekThickenOp::VekThickenOp(VekGeoFactory* factory, VekBody* body, double offset1, double offset2,
                           VekNoxJournalList* journal)
    : VekThickenOp(factory, body, offset1, offset2, &static_cast<const VekTopData&>(WithJournal(journal))) {}

// The missing second offset is 0.0, so a single offset of 5 thickens between the shell itself and
// 5.
VekThickenOp::VekThickenOp(VekGeoFactory* factory, VekBody* body, double offset1, VekNoxJournalList* journal)
    : VekThickenOp(factory, body, offset1, 0.0, journal) {}

VekThickenOp::VekThickenOp(VekGeoFactory* factory, VekBody* body, VekNoxJournalList* journal)
    : VekThickenOp(factory, body, 0.0, 0.0, journal) {}

// Defined where thicken_op_impl.h makes the implementation a complete type, which deleting it
// through a std::unique_ptr requires.
VekThickenOp::~VekThickenOp() = default;

const VekString* VekThickenOp::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekThickenOpImpl);
}

const VekString* VekThickenOp::GetOperatorId() const { return impl_ ? impl_->GetOperatorId() : nullptr; }

VekBody* VekThickenOp::GetResult() { return VekTopOperator::GetResult(); }

// The delegate needs the configuration too, because its thinness checks read the level from its
// own. Append checks at once, so a configuration set afterwards does not re-examine the pairs
// already given.
void VekThickenOp::SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) {
  impl_->SetSoftwareConfiguration(configuration);
  VekTopOperator::SetSoftwareConfiguration(configuration);
}

void VekThickenOp::Append(const VekListPtrVekFace& faces, double offset1, double offset2) {
  impl_->Append(faces, offset1, offset2);
}

void VekThickenOp::ComputeOnlyOnDomains(const VekListPtrVekDomain& domains) { impl_->ComputeOnlyOnDomains(domains); }

void VekThickenOp::SetBooleanOperation(VekDynBooleanType type, VekBody* operand, VekNoxJournalList* journal) {
  impl_->SetBooleanOperation(type, operand, journal);
}

void VekThickenOp::SetCleverRibbonComputation(short mode) { impl_->SetCleverRibbonComputation(mode); }

void VekThickenOp::SetNoSimplify() {
  if (impl_) impl_->SetNoSimplify();
}

void VekThickenOp::SetSharpBorderMode(short mode) {
  if (impl_) impl_->SetSharpBorderMode(mode);
}

// The attribute only records the caller's choice on the edge: no step of the run reads it.
void VekThickenOp::SetSurfaceForEdge(VekEdge* edge, VekGeometry* geometry) { VekAttachEdgeUse(edge, geometry); }

VekBody* VekThickenOp::GetBooleanResult() { return impl_->GetBooleanResult(); }

// The implementation runs in the operator's place, reporting to a journal of this run, and is recorded as itself.
int VekThickenOp::RunOperator() {
  // With no journal on this operator the pointer stays null, and the delegate runs without one.
  std::unique_ptr<VekNoxJournalList> journal = GetJournal() ? std::make_unique<VekNoxJournalList>() : nullptr;
  impl_->SetTopData(GetTopData().WithJournal(journal.get()));
  int status = TransferGenericSettingsToDelegateBeforeRun(*impl_);
  // The implementation's run is the whole of this one's.
  impl_->SetParentProgressBar(GetProgressBar(), 0, 100);
  if (status == 0) status = impl_->Run();
  // The caller sees this operator alone, so the delegate's reason for a refusal becomes its own.
  if (const VekNoxDiagnosis* refusal = impl_->GetRefusal(); status != 0 && refusal)
    return Refuse(status, refusal->GetKey(), refusal->GetMessage());
  // Reached with status 0 only after the delegate has run. The journal is destroyed when this
  // method returns, so its content has to be handed over here.
  if (status == 0) status = TransferResultDataFromDelegateAfterRun(*impl_, journal.get());
  return status;
}

// The facade's inputs are its implementation's, as it declares them.
void VekThickenOp::RequireDefinitionOfInputAndOutputObjects() {
  if (!impl_) return;
  for (const auto& [object, type] : impl_->GetInputObjects()) AddInputObject(object.Get(), type);
}

VekThicken::VekThicken(VekGeoFactory* factory, VekBody* body, double offset1, double offset2,
                       const VekTopData* top_data)
    : VekThickenOp(factory, body, offset1, offset2, top_data) {}

void VekThicken::SetApproxOffsetMode(short mode, short post_process) {
  if (impl_) impl_->SetApproxOffsetMode(mode, post_process);
}

void VekThicken::SetToleranceForApproxC1(double tolerance) {
  if (impl_) impl_->SetToleranceForApproxC1(tolerance);
}

void VekThicken::SetToleranceForApproxC2(double tolerance) {
  if (impl_) impl_->SetToleranceForApproxC2(tolerance);
}

const VekMetaClass& VekThickenOp_MetaClass() { return VekThickenOp::StaticMetaClass(); }

VekThickenOp* VekCreateThickenOp(VekGeoFactory* factory, VekTopData* top_data, VekBody* body, double offset1,
                                 double offset2) {
  // A missing factory or body gives null before anything is built. The offsets are not examined
  // here: an unusable one is found when the operator runs. The new object belongs to the caller.
  if (!factory || !body) return nullptr;
  return new VekThickenOp(factory, body, offset1, offset2, top_data);
}

VekThicken* VekCreateThicken(VekGeoFactory* factory, VekTopData* top_data, VekBody* body, double offset1,
                             double offset2) {
  if (!factory || !body) return nullptr;
  return new VekThicken(factory, body, offset1, offset2, top_data);
}
