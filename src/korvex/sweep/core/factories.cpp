#include <korvex/sweep/topological_sweep.h>
#include <vek/topology/body.h>

#include "sweep/core/topological_sweep_cx2.h"

namespace {

template <class T>
T& Require(T* argument, const char* type) {
  if (!argument) VekThrowInput(VekKorvexInputError::kNullInput, {"VekFrFTopologicalSweep", type});
  return *argument;
}

VekFrFTopologicalSweep* Create(VekGeoFactory* factory, const VekTopData* top_data, VekFrFTopologicalSweepType type,
                               const VekListPtrVekGeometry* guides, const VekListPtrVekGeometry* profiles) {
  Require(factory, "VekGeoFactory");
  Require(top_data, "VekTopData");
  return new VekFrFTopologicalSweepCx2(*factory, *top_data, type, Require(guides, "listof VekBody"),
                                       Require(profiles, "listof VekBody"));
}

VekFrFTopologicalSweep* CreateComputed(VekGeoFactory* factory, const VekTopData* top_data,
                                       VekFrFTopologicalSweepType type, const VekListPtrVekGeometry* guides) {
  const VekListPtrVekGeometry no_profiles;
  return Create(factory, top_data, type, guides, &no_profiles);
}

}  // namespace

VekFrFTopologicalSweep* VekCreateFrFTopologicalSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                     VekBody* profile, VekBody* guide) {
  const VekListPtrVekGeometry profiles = {&Require(profile, "VekBody")};
  const VekListPtrVekGeometry guides = {&Require(guide, "VekBody")};
  return Create(factory, top_data, kVekSweepStandard, &guides, &profiles);
}

VekFrFTopologicalSweep* VekCreateFrFTopologicalSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                     const VekListPtrVekGeometry* guides,
                                                     const VekListPtrVekGeometry* profiles, int sweep_type) {
  if (sweep_type != kVekSweepStandard && sweep_type != kVekSweepLoft) {
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekFrFTopologicalSweep", "a sweep of profiles is of type 0 or 3"});
  }
  return Create(factory, top_data, static_cast<VekFrFTopologicalSweepType>(sweep_type), guides, profiles);
}

VekFrFTopologicalSweep* VekCreateFrFTopologicalSegmentSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                            const VekListPtrVekGeometry* guides) {
  return CreateComputed(factory, top_data, kVekSweepSegment, guides);
}

VekFrFTopologicalSweep* VekCreateFrFTopologicalCircleSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                           const VekListPtrVekGeometry* guides) {
  return CreateComputed(factory, top_data, kVekSweepCircle, guides);
}

VekFrFTopologicalSweep* VekCreateFrFTopologicalConicSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                          const VekListPtrVekGeometry* guides) {
  return CreateComputed(factory, top_data, kVekSweepConic, guides);
}

VekFrFTopologicalSweep* VekCreateFrFTopologicalInterpolationSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                                  const VekListPtrVekGeometry* guides) {
  return CreateComputed(factory, top_data, kVekSweepInterpolation, guides);
}

VekFrFTopologicalSweep* VekCreateFrFTopologicalBlendSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                          const VekListPtrVekGeometry* guides) {
  return CreateComputed(factory, top_data, kVekSweepBlend, guides);
}

VekFrFTopologicalSweep* CreateFrFTopologicalSweep(VekGeoFactory* factory, VekBody* profile, VekBody* guide, int,
                                                  VekNoxJournalList* journal) {
  const VekTopData top_data = VekTopData().WithJournal(journal);
  return VekCreateFrFTopologicalSweep(factory, &top_data, profile, guide);
}

VekFrFTopologicalSweep* CreateFrFTopologicalSweep(VekGeoFactory* factory, const VekListPtrVekGeometry* guides,
                                                  const VekListPtrVekGeometry* profiles, int,
                                                  VekNoxJournalList* journal) {
  const VekTopData top_data = VekTopData().WithJournal(journal);
  return VekCreateFrFTopologicalSweep(factory, &top_data, guides, profiles);
}

VekFrFTopologicalSweep* CreateFrFTopologicalSegmentSweep(VekGeoFactory* factory, const VekListPtrVekGeometry* guides,
                                                         int, VekNoxJournalList* journal) {
  const VekTopData top_data = VekTopData().WithJournal(journal);
  return CreateComputed(factory, &top_data, kVekSweepSegment, guides);
}

VekFrFTopologicalSweep* CreateFrFTopologicalCircleSweep(VekGeoFactory* factory, const VekListPtrVekGeometry* guides,
                                                        int, VekNoxJournalList* journal) {
  const VekTopData top_data = VekTopData().WithJournal(journal);
  return CreateComputed(factory, &top_data, kVekSweepCircle, guides);
}

VekFrFTopologicalSweep* CreateFrFTopologicalConicSweep(VekGeoFactory* factory, const VekListPtrVekGeometry* guides, int,
                                                       VekNoxJournalList* journal) {
  const VekTopData top_data = VekTopData().WithJournal(journal);
  return CreateComputed(factory, &top_data, kVekSweepConic, guides);
}

void Remove(VekFrFTopologicalSweep*& sweep) { delete std::exchange(sweep, nullptr); }
