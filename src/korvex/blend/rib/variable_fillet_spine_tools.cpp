/*
 * Turns a wire body into the spine of a variable fillet by configuring one clean-curve operator
 * and running it once. Cells handed over beforehand through SetCellsToFix stay in the object and
 * go to the operator as fixed elements in later CreateSpineBody calls. A null result covers a
 * missing factory or wire, an operator that could not be created, a nonzero run status and a
 * caught VekException, so callers have to test for it.
 */
#include <korvex/blend/variable_fillet_spine_tools.h>

#include <korvex/curve/clean_curve.h>
#include <vek/base/levels.h>
#include <vek/geometry/factory.h>
#include <vek/topology/body.h>

#include <algorithm>
#include <memory>

#include "blend/rib/level_flags.h"

namespace {

constexpr char kLevelName[] = "VekKorvexVariableFilletSpineTools::CreateSpineBody";

}  // namespace

void VekKorvexVariableFilletSpineTools::SetCellsToFix(VekList<VekCell*>& cells) {
  // An empty list returns early and therefore does not clear the cells stored by an earlier call.
  if (cells.Size() == 0) return;
  cells_to_fix_.assign(cells.begin(), cells.end());
}

VekBody* VekKorvexVariableFilletSpineTools::CreateSpineBody(VekBody* wire, unsigned char free_ends,
                                                            double max_deformation) {
  const korvex::blend::RibLevelFlags levels{GetNoxLevel(GetSoftwareConfiguration(), kLevelName)};
  VekGeoFactory* factory = GetFactory();
  if (!factory || !wire) {
    VekNoxnull();
    return nullptr;
  }
  const VekTopData top_data(GetSoftwareConfiguration());
  const std::unique_ptr<VekTopCleanCrvOperator> cleaner(VekCreateTopCleanCrvOperator(factory, &top_data, wire));
  if (!cleaner) {
    VekNoxnull();
    return nullptr;
  }
  cleaner->SetFreezeMode(VekBodyFreezeMode::kOff);
  cleaner->SetCellReduction(true);
  cleaner->SetPriorityMode(VekTopCleanCrvOperator::kDeformationFirst);
  cleaner->SetContinuityLevel(VekTopCleanCrvOperator::kCurvature);
  cleaner->SetMinimumEdgeLength(0.0, true);
  cleaner->SetConnexityGap(0.1);
  cleaner->SetTangencyAngle(180.0);
  cleaner->SetCurvatureRatio(0.01);
  if (levels.forces_smooth_one_edge) cleaner->SetForceSmoothOneEdge(true);
  // The limit never drops below the factory's resolution: with a resolution of 0.001, a request of
  // 0 becomes 0.001 while 0.5 stays 0.5.
  cleaner->SetMaxDeformation(std::max(factory->GetResolution(), max_deformation));
  if (!cells_to_fix_.empty()) cleaner->SetFixedElements(VekList<VekCell*>(cells_to_fix_));
  // Zero asks for tangency at both ends; with another value no end level is set here and the
  // operator keeps its own.
  if (free_ends == 0) {
    cleaner->SetStartContinuityLevel(VekTopCleanCrvOperator::kTangency);
    cleaner->SetEndContinuityLevel(VekTopCleanCrvOperator::kTangency);
  }
  try {
    return cleaner->Run() == 0 ? cleaner->GetResult() : nullptr;
  } catch (const VekException&) {
    // A spine that cannot be made is no error for the fillet, which then goes without.
    return nullptr;
  }
}

VekKorvexVariableFilletSpineTools* VekKorvexVariableFilletSpineTools::VekCreateKorvexVariableFilletSpineTools(
    VekGeoFactory* factory, VekSoftwareConfiguration* configuration) {
  return new VekKorvexVariableFilletSpineTools(factory, configuration);
}

VekVariableFilletSpineTools* VekKorvexVariableFilletSpineToolsCreate(VekGeoFactory* factory,
                                                                     VekSoftwareConfiguration* configuration) {
  return VekKorvexVariableFilletSpineTools::VekCreateKorvexVariableFilletSpineTools(factory, configuration);
}
