/*
 * Holds the parts and options of a print set-up, starts the run its target asks for and answers
 * queries on the result. The setters write into definition_, which the preparation, solution and
 * run stages share along with results_. RunOperator checks the inputs, clears results_ and hands
 * over to the orientation pass, the pattern nesting or a 2D or 3D nesting, and the getters read
 * what is then in results_. A 2D or 3D nesting with an observer also gets a monitor, which points
 * to both this operator and the observer and so must be detached before either is deleted.
 */
#include "printing/print_setup_cx2.h"

#include "printing/print_setup_inputs.h"

#include "printing/contours/nesting_2d_parts.h"
#include "printing/jobs/box_job.h"
#include "printing/jobs/job_latch.h"
#include "printing/jobs/mesh/mesh_job.h"
#include "printing/orientation/orientation_optimizer.h"

#include <korvex/nesting/nesting_job_launcher.h>
#include <korvex/printing/print_setup_debug.h>
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/math/exact_arithmetic.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/measures.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/body.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

VekPrintSetupCx2::VekPrintSetupCx2(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
    : VekPrintSetup(factory, configuration) {
  SetOperatorId(*VekGetOperatorId(VekKorvexOperatorId::kPrintSetup));
}

VekPrintSetupCx2::~VekPrintSetupCx2() {
  // The job may still be inside the observer, even after a detach made from there: wait before deleting it.
  DetachObserver();
  // A detach made from inside the observer did not wait: this one does.
  if (monitor_) monitor_->Detach();
  // This drops only the operator's share of the monitor; a job that was handed the other share can
  // still hold it, detached.
  monitor_.reset();
}

const VekString* VekPrintSetupCx2::GetOperatorId() const { return VekGetOperatorId(VekKorvexOperatorId::kPrintSetup); }

VekRef<VekExtNoxReplay> VekPrintSetupCx2::IsRecordable(short& level, short& version) {
  level = version = 1;
  return VekMakeRef<VekKorvexFactory>();
}

VekNoxOperator::VekCheckDiagnostic VekPrintSetupCx2::CheckInput(VekNoxOutput&) {
  // Any non-zero answer counts as failed. RunOperator repeats this check, but only when a part has
  // an orientation target and the nesting is not a pattern one.
  return VekPrintSetupInputs(definition_).CheckParts() != 0 ? VekCheckDiagnostic::kFailed : VekCheckDiagnostic::kPassed;
}

// Parts.

VekPrintSetupPart& VekPrintSetupCx2::Part(int part) {
  // Indices start at 0 in the order the parts were added: with three parts, 0 to 2 pass, while -1
  // and 3 throw.
  if (part < 0 || part >= GetNbParts()) {
    VekThrow<VekTopOpInError>("TopOpInNestingPartIndex", VekText("there is no part ", part));
  }
  return definition_.parts[part];
}

const VekPrintSetupPart& VekPrintSetupCx2::Part(int part) const {
  // The cast only shares the range check; the other overload changes nothing, and the record goes
  // out as const.
  return const_cast<VekPrintSetupCx2*>(this)->Part(part);
}

// Shared end of the AddPart overloads, which fill in the geometry first. A null target or
// constraint leaves the record's default; otherwise the value is copied in.
void VekPrintSetupCx2::AppendPart(VekPrintSetupPart part, int count, const VekPrintSetupOrientationTarget* target,
                                  const VekPrintSetupOrientationConstraint* constraint) {
  // A negative count becomes 0: the part keeps its record and index but adds no instance.
  part.count = std::max(count, 0);
  if (target) part.target = *target;
  if (constraint) part.constraint = *constraint;
  // nb_instances is a running sum over the parts, kept here and in SetNbInstances. GetDensity
  // compares it with the number of placed parts, so a count changed elsewhere would falsify the
  // density.
  definition_.nb_instances += part.count;
  definition_.parts.push_back(std::move(part));
}

void VekPrintSetupCx2::AddPart(VekRef<VekPolyBody> body, int count, const VekPrintSetupOrientationTarget* target,
                               const VekPrintSetupOrientationConstraint* constraint) {
  // A null body adds no record and uses up no index, so the next part added takes this place.
  if (!body) return;
  VekPrintSetupPart part;
  part.geometry = VekPolyBodyToPolyMeshConverter::Run(*body);
  AppendPart(std::move(part), count, target, constraint);
}

void VekPrintSetupCx2::AddPart(VekRef<VekIPolyMesh> mesh, int count, const VekPrintSetupOrientationTarget* target,
                               const VekPrintSetupOrientationConstraint* constraint) {
  if (!mesh) return;
  VekPrintSetupPart part;
  part.geometry = std::move(mesh);
  AppendPart(std::move(part), count, target, constraint);
}

void VekPrintSetupCx2::AddPart(const VekMathBox& box, int count, const VekPrintSetupOrientationTarget* target,
                               const VekPrintSetupOrientationConstraint* constraint) {
  // An unusable box is kept, so that the run names it instead of leaving its instances out unsaid.
  VekPrintSetupPart part;
  part.geometry = box;
  AppendPart(std::move(part), count, target, constraint);
}

// The whole list becomes one part with one count, not a part for each body. The record keeps the
// caller's body pointers, whereas AddExclusionBodies stores clones.
void VekPrintSetupCx2::AddPart(const VekListPtrVekBody& bodies, int count, const VekPrintSetupOrientationTarget* target,
                               const VekPrintSetupOrientationConstraint* constraint) {
  std::vector<VekBody*> kept;
  for (VekBody* body : bodies) {
    if (body) kept.push_back(body);
  }
  // A list that is empty or holds only nulls adds no part.
  if (kept.empty()) return;
  VekPrintSetupPart part;
  part.geometry = std::move(kept);
  AppendPart(std::move(part), count, target, constraint);
}

void VekPrintSetupCx2::SetOrientationConstraint(int part, const VekPrintSetupOrientationConstraint& constraint) {
  Part(part).constraint = constraint;
}

void VekPrintSetupCx2::SetOrientationTarget(int part, const VekPrintSetupOrientationTarget& target) {
  Part(part).target = target;
}

void VekPrintSetupCx2::SetNbInstances(int part, int count) {
  VekPrintSetupPart& record = Part(part);
  count = std::max(count, 0);
  // Only the difference goes into the sum: with 10 instances in total, taking a part from 3 to 5
  // gives 12, and a count of -4, raised to 0, gives 7.
  definition_.nb_instances += count - record.count;
  record.count = count;
}

int VekPrintSetupCx2::GetNbInstances(int part) const { return Part(part).count; }

const VekPrintSetupOrientationTarget* VekPrintSetupCx2::GetOrientationTarget(int part) const {
  const VekPrintSetupPart& record = Part(part);
  // The pointer leads into the record in the parts vector, so adding a part may invalidate it.
  // Null means that the part has no target.
  return record.target ? &*record.target : nullptr;
}

const VekPrintSetupOrientationConstraint* VekPrintSetupCx2::GetOrientationConstraint(int part) const {
  return &Part(part).constraint;
}

// Options.

void VekPrintSetupCx2::SetNestingOptimizationTarget(int code) {
  // The code is cast without a range check; one that the switch does not list leaves the placement
  // criterion as it was.
  const auto target = static_cast<VekNestingTarget>(code);
  definition_.nesting_optimization_target = target;
  // The variable is read once, at the first call in the process; changing it later has no effect.
  static const bool forced = VekPrintSetupDebug::IsEnvVariable("VekPrintSetupForceNesting3D");
  if (forced) {
    definition_.nesting_optimization_target = VekNestingTarget::kNesting3D;
    definition_.placement_criterion = VekPlacementCriterion::kLeftmostFirst;
    return;
  }
  // Choosing one of these targets overwrites the placement criterion, so a call to
  // SetNestingCriterion has to come after this one for its choice to hold.
  switch (target) {
    case VekNestingTarget::kMaximizeNbPart:
      definition_.placement_criterion = VekPlacementCriterion::kUnitedBoxKept;
      break;
    case VekNestingTarget::kMaximizeNbPartWithRegularity:
      definition_.placement_criterion = VekPlacementCriterion::kSmallestUnitedBox;
      break;
    case VekNestingTarget::kMinimizeLength:
    case VekNestingTarget::kNesting3D:
      definition_.placement_criterion = VekPlacementCriterion::kLeftmostFirst;
      break;
    default:
      break;
  }
}

void VekPrintSetupCx2::SetNestingCriterion(short criterion) {
  definition_.nesting_criterion = static_cast<VekPatternGrid>(criterion);
  // The placement criterion of each nesting criterion from 1 to 4.
  static constexpr VekPlacementCriterion kCodes[] = {
      VekPlacementCriterion::kNone, VekPlacementCriterion::kSmallestUnitedBox, VekPlacementCriterion::kUnitedBoxKept,
      VekPlacementCriterion::kLowestFirst, VekPlacementCriterion::kLeftmostFirst};
  // Entry 0 of the table only fills the place before 1. A criterion of 2 gives kUnitedBoxKept; one
  // outside 1 to 4 leaves the placement criterion unchanged.
  if (criterion >= 1 && criterion <= 4) {
    definition_.nesting_criterion_code = kCodes[criterion];
  } else if (criterion > 4) {
    VekNoxOutput::GetOut()
        << " Warnning : VekPrintSetupCx2::SetNestingCriterion Criterion value should NOT be greater than 4 !\n";
  }
}

void VekPrintSetupCx2::SetSag(double sag) {
  if (!GetFactory()) return;
  // A sag that is not a number passes neither bound, and would reach the mesher as it is.
  if (std::isnan(sag)) VekThrow<VekTopOpInError>("TopOpInInvalidValue", "the sag is not a number");
  const double resolution = GetFactory()->GetResolution();
  // The sag is held between the factory's resolution and 1. With a resolution of 0.001, a sag of 0
  // becomes 0.001, 0.2 stays, and 5 becomes 1.
  definition_.sag = resolution > sag ? resolution : std::min(sag, 1.0);
}

void VekPrintSetupCx2::SetObserver(std::unique_ptr<VekPrintSetupObserver> observer) {
  // The monitor was made with a raw pointer to the old observer, so it is detached before the
  // assignment below deletes that observer.
  DetachObserver();
  monitor_.reset();
  observer_ = std::move(observer);
}

void VekPrintSetupCx2::DetachObserver() {
  // The monitor is detached but kept, which lets the destructor detach it a second time and wait.
  // The observer is kept too, so the next 2D or 3D nesting reports to it again.
  if (monitor_) monitor_->Detach();
}

void VekPrintSetupCx2::AddExclusionBodies(const VekListPtrVekBody& bodies) {
  if (!GetFactory()) return;
  VekCloneManager clones(*GetFactory());
  std::vector<const VekBody*> added;
  for (const VekBody* body : bodies) {
    if (!body) continue;
    // Bodies are first registered, then cloned in one run, and their images are read only after
    // it. Calls add to the exclusions already held.
    clones.Add(*body);
    added.push_back(body);
  }
  clones.Run();
  for (const VekBody* body : added) {
    if (VekBody* image = clones.ReadImage(body)) definition_.exclusion_bodies.push_back(image);
  }
}

// Results.

void VekPrintSetupCx2::GetTransformations(VekListValVekMathTransformation& transformations) const {
  // Appends to the caller's list without emptying it, unlike the getters below, which replace what
  // they are given.
  for (const VekMathTransformation& transformation : results_.Transformations()) transformations.Append(transformation);
}

void VekPrintSetupCx2::GetPatternTransformations(VekListValVekMathTransformation& within_pattern,
                                                 VekListValVekMathTransformation& patterns) const {
  within_pattern = {results_.transformations_within_pattern};
  // With two or more parts in a pattern, a copy stands at its pattern's transformation times its
  // own within the pattern. Below two, the patterns are the instances' own transformations.
  patterns = {definition_.nb_part_in_pattern >= 2 ? results_.pattern_transformations : results_.Transformations()};
}

void VekPrintSetupCx2::GetOptimizedValues(VekRawColldouble& values) const { values = {results_.OptimizedValues()}; }

void VekPrintSetupCx2::GetTrayStatus(VekRawCollint& status) const { status = {results_.TrayStatuses()}; }

double VekPrintSetupCx2::GetDensity() const {
  const VekMathVector tray = definition_.tray_box.GetSize();
  double measure = 0;
  // An area density compares the placed area with the tray's floor; heights play no part, and a
  // floor without area gives 0.
  if (results_.area_density) return tray.x * tray.y > 0 ? results_.placed_area / (tray.x * tray.y) : 0;
  // When every instance is placed, only the filled height of the tray counts; otherwise the whole
  // tray does. For a tray of 100 by 100 by 50, filled to a height of 20 with a volume of 50000,
  // the density is 50000 / 200000 = 0.25, but 50000 / 500000 = 0.1 if an instance is left out.
  if (results_.nb_placed_parts == definition_.nb_instances) {
    const double height = results_.filled_box.IsEmpty() ? 0 : results_.filled_box.GetSize().z;
    measure = height * tray.x * tray.y;
  } else {
    measure = definition_.tray_box.Volume();
  }
  return measure > 0 ? results_.filled_volume / measure : 0;
}

double VekPrintSetupCx2::GetFilledHeight() const {
  return results_.filled_box.IsEmpty() ? 0 : results_.filled_box.GetHigh().z - results_.filled_box.GetLow().z;
}

void VekPrintSetupCx2::Store3DBoxSolution(const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements,
                                          double h, const std::vector<double>& volumes,
                                          const std::vector<VekNesting3DPart>& obstacles) {
  solution_.Store3DBoxSolution(parts, std::move(placements), h, volumes, obstacles);
}

void VekPrintSetupCx2::Store3DMeshSolution(const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements,
                                           const std::vector<double>& volumes,
                                           const std::vector<VekNesting3DPart>& obstacles, double spacing) {
  solution_.Store3DMeshSolution(parts, std::move(placements), volumes, obstacles, spacing);
}

void VekPrintSetupCx2::Store2DSolution(const std::vector<VekNesting2DPart>& parts, VekNestingPlacements placements,
                                       double h, const std::vector<double>& volumes, const std::vector<double>& areas,
                                       const VekNestingPolygonSet& exclusions) {
  solution_.Store2DSolution(parts, std::move(placements), h, volumes, areas, exclusions);
}

// Runs.

void VekPrintSetupCx2::ClearResults() { results_.Clear(); }

int VekPrintSetupCx2::RunOperator() {
  const bool has_target = std::any_of(definition_.parts.begin(), definition_.parts.end(),
                                      [](const VekPrintSetupPart& part) { return part.target.has_value(); });
  const bool pattern = IsPatternTarget(definition_.nesting_optimization_target);
  if (has_target && !pattern && VekPrintSetupInputs(definition_).CheckParts() != 0) {
    VekNoxOutput::GetOut() << "Check input part KO : input body is non-manifold or not closed \n";
    VekNoxnull();
    return 1;
  }
  // The monitor of an earlier run still points to this operator, so it is detached before the
  // results are cleared and a new run begins.
  if (monitor_) {
    monitor_->Detach();
    monitor_.reset();
  }
  try {
    VekPrintSetupInputs(definition_).CheckRunInputs();
  } catch (const VekException&) {
    ClearResults();
    throw;
  }
  // Every run starts from no result: until a job hands its first solution over, nothing of an earlier run shows.
  ClearResults();
  VekPrintSetupRunCode code = VekPrintSetupRunCode::kDone;
  try {
    if (definition_.nesting_optimization_target == VekNestingTarget::kOrientationOnly) {
      // Orientation only: every instance gets its transformation, also where no part has a target.
      preparation_.ComputePartOrientations(false);
    } else if (pattern) {
      code = runs_.RunPatternNesting();
    } else {
      std::shared_ptr<VekNestingMonitor> monitor;
      // The operator keeps a share so that DetachObserver can reach the monitor after the run has
      // returned. Without an observer, the nesting is handed a null monitor.
      if (observer_) monitor_ = monitor = std::make_shared<VekNestingMonitor>(this, observer_.get());
      code = definition_.nesting_optimization_target == VekNestingTarget::kNesting3D
                 ? runs_.Run3DNesting(std::move(monitor))
                 : runs_.Run2DNesting(std::move(monitor), definition_.contour_nesting, false);
    }
  } catch (...) {
    // A run that fails on the way leaves neither the earlier run's results nor half of its own.
    if (monitor_) {
      // The monitor goes first here too, before the results are cleared.
      monitor_->Detach();
      monitor_.reset();
    }
    ClearResults();
    throw;
  }
  // The run code is not the return value: a run with nothing to do is told by the null result, and
  // a tray that is too small by an exception.
  if (code == VekPrintSetupRunCode::kNothingRun) VekNoxnull();
  if (code == VekPrintSetupRunCode::kTrayTooSmall)
    VekThrow<VekError>("TopOpInNestingTrayDimension_ERR_7200", "VekKorvex", "the tray is too small");
  return 0;
}

VekRef<VekPolyBody> VekPrintSetupCx2::TessellateBody(const VekBody& body) const {
  return preparation_.TessellateBody(body);
}

VekPrintSetup* VekCreatePrintSetup(VekGeoFactory* factory, VekSoftwareConfiguration* configuration) {
  // No pointer to the new operator is kept here; it passes to the caller.
  return new VekPrintSetupCx2(factory, configuration);
}
