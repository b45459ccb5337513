/*
 * Runs the characteristic zone computation as a topological operator. The creation function
 * refuses a null tool before it is dereferenced, the constructor only stores the inputs, and the
 * run does the computation and publishes the zone as the result.
 */
#include <korvex/services/operator_ids.h>
#include <korvex/sweptvolume/characteristic_zone.h>
#include <vek/base/error.h>
#include <vek/topology/journal/journal.h>

#include "services/replay_block.h"
#include "sweptvolume/envelope_sweep.h"

VekTopCharacteristicZone::VekTopCharacteristicZone(VekGeoFactory* factory, const VekTopData* top_data,
                                                   const VekBody& tool, const VekBodyMotion& motion, double time,
                                                   int side)
    : VekTopOperator(factory, top_data), tool_(&tool), motion_(motion), time_(time), side_(side) {}

int VekTopCharacteristicZone::RunOperator() {
  // Cleared first, so that a run that throws does not leave the result of an earlier one behind.
  SetResult(nullptr);
  // The computation writes to a journal of its own. The caller's journal, which may be absent,
  // gets the entries only after the call has returned, so an exception leaves it without them.
  VekNoxJournalList journal;
  const VekTopData local = GetTopData().WithJournal(&journal);
  // A negative side gives the ingress zone, 0 the grazing wire and a positive one the egress zone.
  VekBody* zone = korvex::sweptvolume::VolumetricSweepCreateCharZone(Factory(), local, *tool_, motion_, time_, side_);
  if (!zone) VekNoxnull();
  if (VekNoxJournalList* caller = GetJournal()) caller->InsertJournal(journal);
  SetResult(zone);
  return 0;
}

void VekTopCharacteristicZone::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(tool_.Get(), VekTopCheckJournalType::kCarried);
}

const VekString* VekTopCharacteristicZone::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kTopCharacteristicZone);
}

VekRef<VekExtNoxReplay> VekTopCharacteristicZone::IsRecordable(short& level, short& version) {
  return korvex::services::RecordAs(1, level, version);
}

VekTopCharacteristicZone* VekCreateTopCharacteristicZone(VekGeoFactory* factory, const VekTopData* top_data,
                                                         const VekBody* tool, const VekBodyMotion& motion, double time,
                                                         int side) {
  if (!tool) VekThrow<VekTopOpInError>("TopOpInNull", "a characteristic zone needs a tool body");
  return new VekTopCharacteristicZone(factory, top_data, *tool, motion, time, side);
}

void DeleteVekTopCharacteristicZoneOperator(VekTopCharacteristicZone*& op) {
  delete op;
  op = nullptr;
}
