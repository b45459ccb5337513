/*
 * Wraps the making of a sweep's envelope region as a kernel topology operator. The two creating
 * functions differ only in where the parameter interval comes from, and both just store the
 * inputs. Those inputs are tested when the operator runs, which then passes them to the sweep
 * function and publishes its body and journal entries through the operator base.
 */
#include <korvex/services/operator_ids.h>
#include <korvex/sweptvolume/envelope_region.h>
#include <vek/base/error.h>
#include <vek/topology/journal/journal.h>

#include "services/replay_block.h"
#include "sweptvolume/envelope_sweep.h"

VekTopEnvelopeRegion::VekTopEnvelopeRegion(VekGeoFactory* factory, const VekTopData* top_data,
                                           const VekBodyMotion& motion, const VekMathInterval& interval,
                                           const VekBody* ingress, const VekBody* egress, const VekBody* tool,
                                           const VswpAxisymBodyDef* definition, double tolerance)
    : VekTopOperator(factory, top_data),
      motion_(motion),
      interval_(interval),
      ingress_(ingress),
      egress_(egress),
      tool_(tool),
      definition_(definition),
      tolerance_(tolerance) {}

int VekTopEnvelopeRegion::RunOperator() {
  // Clears the result of an earlier run, so that the early return below cannot leave an old body
  // in place.
  SetResult(nullptr);
  if (!ingress_ || !egress_ || !tool_ || !definition_) {
    VekNoxnull();
    return 1;
  }
  VekNoxJournalList journal;
  const VekTopData local = GetTopData().WithJournal(&journal);
  VekBody* region = korvex::sweptvolume::VolumetricSweepCreateEnvelopeRegion(
      *definition_, motion_, interval_, *ingress_, *egress_, *tool_, Factory(), local, tolerance_, complete_);
  // A null region is reported here, yet the run still returns 0; the code 1 stands for missing
  // inputs alone. Callers therefore have to test the result too.
  if (!region) VekNoxnull();
  if (VekNoxJournalList* caller = GetJournal()) caller->InsertJournal(journal);
  SetResult(region);
  return 0;
}

void VekTopEnvelopeRegion::RequireDefinitionOfInputAndOutputObjects() {
  // The constructor accepts null bodies, so each one is tested before it is declared as a source.
  if (ingress_) AddInputBody(ingress_.Get(), VekTopCheckJournalType::kSource);
  if (egress_) AddInputBody(egress_.Get(), VekTopCheckJournalType::kSource);
}

const VekString* VekTopEnvelopeRegion::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kTopEnvelopeRegion);
}

VekRef<VekExtNoxReplay> VekTopEnvelopeRegion::IsRecordable(short& level, short& version) {
  return korvex::services::RecordAs(1, level, version);
}

VekTopEnvelopeRegion* VekCreateTopEnvelopeRegion(VekGeoFactory* factory, const VekTopData* top_data,
                                                 const VekBodyMotion& motion, const VekBody* ingress,
                                                 const VekBody* egress, const VekBody* tool,
                                                 const VswpAxisymBodyDef* definition, double tolerance) {
  // The whole motion is swept: limits of 0 and 2 give the interval from 0 to 2.
  const VekCrvLimits limits = motion.Get().GetParameterLimits();
  return new VekTopEnvelopeRegion(factory, top_data, motion, {limits.low, limits.high}, ingress, egress, tool,
                                  definition, tolerance);
}

// Takes the interval as given, without comparing it with the limits of the motion.
VekTopEnvelopeRegion* CreateEnvelopeRegionOperator(VekGeoFactory* factory, const VekTopData* top_data,
                                                   const VekBodyMotion& motion, const VekMathInterval& interval,
                                                   const VekBody* ingress, const VekBody* egress, const VekBody* tool,
                                                   const VswpAxisymBodyDef* definition, double tolerance) {
  return new VekTopEnvelopeRegion(factory, top_data, motion, interval, ingress, egress, tool, definition, tolerance);
}

// The pointer is taken by reference and cleared, so a second call with the same variable deletes
// null, which does nothing.
void DeleteVekTopEnvelopeRegionOperator(VekTopEnvelopeRegion*& op) {
  delete op;
  op = nullptr;
}
