/*
 * Builds a topological sweep set up for a road and plugs a road solver engine into it. The engine
 * is either the caller's or one made here from the master guide, and a section solver carries it
 * into the sweep. An engine made here is handed back through the reference argument but belongs to
 * that solver, which in turn belongs to the sweep.
 */
#include <korvex/sweep/road_sweep.h>

#include <vek/topology/body.h>
#include <vek/topology/domain.h>

#include "sweep/core/topological_sweep_cx2.h"

namespace {

constexpr int kRoadReportLevel = 11;

// Counts the cells of the profile's first domain; with no profile body, or one without domains,
// the count is 2.
int CountProfileCurves(const VekBody* profile) {
  constexpr int kTwoLanes = 2;
  return profile && profile->GetNbDomains() > 0 ? profile->GetDomains().front()->GetNbCells() : kTwoLanes;
}

}  // namespace

VekFrFTopologicalSweep* VekCreateFrFTopologicalRoadSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                         VekGeometry* master_guide, VekGeometry* second_guide,
                                                         VekGeometry* profile, VekSweepSolverEngineRoadInt*& engine) {
  VekListPtrVekGeometry guides = {master_guide};
  const VekListPtrVekGeometry profiles = {profile};
  // A second guide that is a body becomes the functional guide; anything else that is not null
  // joins the master guide as an ordinary guide.
  VekBody* functional = VekCast<VekBody>(second_guide);
  if (second_guide && !functional) guides.Append(second_guide);
  std::unique_ptr<VekFrFTopologicalSweep> sweep(
      VekCreateFrFTopologicalSweep(factory, top_data, &guides, &profiles, kVekSweepLoft));
  sweep->SetMovingFrameParms(kVekSweepFramePseudoOrtho, &VekMathK);
  sweep->SetTwistDetection(1);
  sweep->SetWrapDetection(1);
  if (functional) {
    const VekListPtrVekGeometry functional_guides = {functional};
    sweep->SetFunctionalGuides(&functional_guides);
  }

  auto solver = std::make_unique<VekSectionSolverEngine>();
  // A given engine stays the caller's. With none given and a master guide that is not a body,
  // engine stays null and the sweep is returned without a section solver.
  if (engine) {
    solver->SetSweepSolverEngine(engine, /*owned=*/false);
  } else if (VekBody* master = VekCast<VekBody>(master_guide)) {
    auto* made = new VekSweepSolverEngineRoad(factory, top_data->GetSoftwareConfiguration(), master,
                                              CountProfileCurves(VekCast<VekBody>(profile)));
    solver->SetSweepSolverEngine(made, /*owned=*/true);
    const VekListPtrVekBody second = {functional};
    made->SetFunctionalGuides(&second);
    // Lets the engine reach its sweep, which SetDebugValue needs to switch wrap detection off.
    made->SetSweepOperator(sweep.get());
    engine = made;
  }
  // The cast is not checked at run time, so it relies on the sweep created above being a
  // VekFrFTopologicalSweepCx2.
  if (engine)
    static_cast<VekFrFTopologicalSweepCx2&>(*sweep).GetSweep().inputs.SetSectionSolverEnginePrivate(solver.release(),
                                                                                                    /*owned=*/true);
  sweep->ForceReportLevel(kRoadReportLevel);
  return sweep.release();
}

VekFrFTopologicalSweep* VekCreateFrFTopologicalRoadSweep(VekGeoFactory* factory, const VekTopData* top_data,
                                                         VekGeometry* master_guide, VekGeometry* profile,
                                                         VekSweepSolverEngineRoadInt*& engine) {
  return VekCreateFrFTopologicalRoadSweep(factory, top_data, master_guide, nullptr, profile, engine);
}
