#include "printing/print_setup_cx2.h"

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

namespace {

// Moves the faces of a box outwards by distance x factor, inwards for a negative product.
void InflateBox(double distance, double factor, VekMathBox& box) {
  if (box.IsEmpty()) return;
  const double d = distance * factor;
  box = VekMathBox(box.GetLow() - VekMathVector(d, d, d), box.GetHigh() + VekMathVector(d, d, d));
}

// The most instances, summed over the parts, that one run places: each costs a result entry and nesting work.
constexpr long long kMaxInstances = 100000;
// The most turns that a part may list: one every half degree, the angular resolution. Each turn is compared with the
// others and tried for every instance.
constexpr std::size_t kMaxTurns = 720;

bool IsFinite(const VekMathPoint& point) {
  return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// A box with finite limits, each minimum at most its maximum. The sentinel limits of an empty box are finite but
// beyond any coordinate of the tray, so the empty box is refused by its own test.
bool IsUsableBox(const VekMathBox& box) {
  if (box.IsEmpty() || !IsFinite(box.GetLow()) || !IsFinite(box.GetHigh())) return false;
  const VekMathPoint& low = box.GetLow();
  const VekMathPoint& high = box.GetHigh();
  constexpr double kFarthest = 1e100;
  return low.x <= high.x && low.y <= high.y && low.z <= high.z && std::abs(low.x) < kFarthest &&
         std::abs(low.y) < kFarthest && std::abs(low.z) < kFarthest && std::abs(high.x) < kFarthest &&
         std::abs(high.y) < kFarthest && std::abs(high.z) < kFarthest;
}

std::string DescribeBox(const VekMathBox& box) {
  if (box.IsEmpty()) return "empty";
  const VekMathPoint& low = box.GetLow();
  const VekMathPoint& high = box.GetHigh();
  return VekText("x ", low.x, " to ", high.x, ", y ", low.y, " to ", high.y, ", z ", low.z, " to ", high.z);
}

// The box moved in by `d` along X and Y; its Z limits are kept.
VekMathBox ShrunkInXY(const VekMathBox& box, double d) {
  return VekMathBox(box.GetLow().x + d, box.GetHigh().x - d, box.GetLow().y + d, box.GetHigh().y - d, box.GetLow().z,
                    box.GetHigh().z);
}

}  // namespace

VekPrintSetupCx2::VekPrintSetupCx2(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
    : VekPrintSetup(factory, configuration) {
  SetOperatorId(*VekGetOperatorId(VekKorvexOperatorId::kPrintSetup));
}

VekPrintSetupCx2::~VekPrintSetupCx2() {
  // The job may still be inside the observer, even after a detach made from there: wait before deleting it.
  DetachObserver();
  // A detach made from inside the observer did not wait: this one does.
  if (monitor_) monitor_->Detach();
  monitor_.reset();
}

const VekString* VekPrintSetupCx2::GetOperatorId() const { return VekGetOperatorId(VekKorvexOperatorId::kPrintSetup); }

VekRef<VekExtNoxReplay> VekPrintSetupCx2::IsRecordable(short& level, short& version) {
  level = version = 1;
  return VekMakeRef<VekKorvexFactory>();
}

VekNoxOperator::VekCheckDiagnostic VekPrintSetupCx2::CheckInput(VekNoxOutput&) {
  return CheckParts() != 0 ? VekCheckDiagnostic::kFailed : VekCheckDiagnostic::kPassed;
}

// Parts.

VekPrintSetupPart& VekPrintSetupCx2::Part(int part) {
  if (part < 0 || part >= GetNbParts()) {
    VekThrow<VekTopOpInError>("TopOpInNestingPartIndex", VekText("there is no part ", part));
  }
  return definition_.parts[part];
}

const VekPrintSetupPart& VekPrintSetupCx2::Part(int part) const {
  return const_cast<VekPrintSetupCx2*>(this)->Part(part);
}

void VekPrintSetupCx2::AppendPart(VekPrintSetupPart part, int count, const VekPrintSetupOrientationTarget* target,
                                  const VekPrintSetupOrientationConstraint* constraint) {
  part.count = std::max(count, 0);
  if (target) part.target = *target;
  if (constraint) part.constraint = *constraint;
  definition_.nb_instances += part.count;
  definition_.parts.push_back(std::move(part));
}

void VekPrintSetupCx2::AddPart(VekRef<VekPolyBody> body, int count, const VekPrintSetupOrientationTarget* target,
                               const VekPrintSetupOrientationConstraint* constraint) {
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

void VekPrintSetupCx2::AddPart(const VekListPtrVekBody& bodies, int count, const VekPrintSetupOrientationTarget* target,
                               const VekPrintSetupOrientationConstraint* constraint) {
  std::vector<VekBody*> kept;
  for (VekBody* body : bodies) {
    if (body) kept.push_back(body);
  }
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
  definition_.nb_instances += count - record.count;
  record.count = count;
}

int VekPrintSetupCx2::GetNbInstances(int part) const { return Part(part).count; }

const VekPrintSetupOrientationTarget* VekPrintSetupCx2::GetOrientationTarget(int part) const {
  const VekPrintSetupPart& record = Part(part);
  return record.target ? &*record.target : nullptr;
}

const VekPrintSetupOrientationConstraint* VekPrintSetupCx2::GetOrientationConstraint(int part) const {
  return &Part(part).constraint;
}

// Options.

void VekPrintSetupCx2::SetNestingOptimizationTarget(int code) {
  const auto target = static_cast<VekNestingTarget>(code);
  definition_.nesting_optimization_target = target;
  static const bool forced = VekPrintSetupDebug::IsEnvVariable("VekPrintSetupForceNesting3D");
  if (forced) {
    definition_.nesting_optimization_target = VekNestingTarget::kNesting3D;
    definition_.placement_criterion = VekPlacementCriterion::kLeftmostFirst;
    return;
  }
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
  definition_.sag = resolution > sag ? resolution : std::min(sag, 1.0);
}

void VekPrintSetupCx2::SetObserver(std::unique_ptr<VekPrintSetupObserver> observer) {
  DetachObserver();
  monitor_.reset();
  observer_ = std::move(observer);
}

void VekPrintSetupCx2::DetachObserver() {
  if (monitor_) monitor_->Detach();
}

void VekPrintSetupCx2::AddExclusionBodies(const VekListPtrVekBody& bodies) {
  if (!GetFactory()) return;
  VekCloneManager clones(*GetFactory());
  std::vector<const VekBody*> added;
  for (const VekBody* body : bodies) {
    if (!body) continue;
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
  for (const VekMathTransformation& transformation : results_.Transformations()) transformations.Append(transformation);
}

void VekPrintSetupCx2::GetPatternTransformations(VekListValVekMathTransformation& within_pattern,
                                                 VekListValVekMathTransformation& patterns) const {
  within_pattern = {results_.transformations_within_pattern};
  patterns = {definition_.nb_part_in_pattern >= 2 ? results_.pattern_transformations : results_.Transformations()};
}

void VekPrintSetupCx2::GetOptimizedValues(VekRawColldouble& values) const { values = {results_.OptimizedValues()}; }

void VekPrintSetupCx2::GetTrayStatus(VekRawCollint& status) const { status = {results_.TrayStatuses()}; }

double VekPrintSetupCx2::GetDensity() const {
  const VekMathVector tray = definition_.tray_box.GetSize();
  double measure = 0;
  if (results_.area_density) return tray.x * tray.y > 0 ? results_.placed_area / (tray.x * tray.y) : 0;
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

int VekPrintSetupCx2::CheckParts() const {
  for (const VekPrintSetupPart& part : definition_.parts) {
    if (const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry)) {
      if (const int failures = CheckPartBodies(*bodies); failures != 0) return failures;
    }
  }
  return 0;
}

void VekPrintSetupCx2::CheckPartGeometry(int index) const {
  const VekPrintSetupPart& part = definition_.parts[index];
  VekMath3x3Matrix initial;
  std::vector<double> turns;
  bool mirror = false;
  part.constraint.GetRotationList(initial, turns, mirror);
  if (turns.size() > kMaxTurns) {
    VekThrow<VekTopOpInError>("TopOpInNestingRotationList",
                              VekText("part ", index, " lists ", turns.size(), " turns; at most ", kMaxTurns,
                                      " are taken, one every half degree"));
  }
  if (!std::ranges::all_of(turns, [](double turn) { return std::isfinite(turn); })) {
    VekThrow<VekTopOpInError>("TopOpInNestingRotationList",
                              VekText("part ", index, " lists a turn that is not finite"));
  }
  VekMathBox box;
  if (const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry)) {
    for (const VekBody* body : *bodies) {
      if (body->GetDimension() < 2) {
        VekThrow<VekTopOpInError>(
            "TopOpInNestingPartGeometry",
            VekText("part ", index, " holds ", body->GetDimension() < 0 ? "an empty body" : "a wire or point body",
                    ": only bodies with faces can be set up on the tray"));
      }
      box.AddInside(body->GetBoundingBox());
    }
  } else if (const auto* given = std::get_if<VekPrintSetupPart::kBox>(&part.geometry)) {
    box = *given;
  } else {
    const VekIPolyMesh& mesh = *std::get<VekPrintSetupPart::kMesh>(part.geometry);
    if (mesh.GetNbTriangles() == 0) {
      VekThrow<VekTopOpInError>("TopOpInNestingPartGeometry",
                                VekText("part ", index, " is a mesh without triangles: there is nothing to set up"));
    }
    bool finite = true;
    for (int v = 1; v <= mesh.GetNbVertices(); ++v) {
      finite = finite && IsFinite(mesh.GetPosition(v));
      box.AddInside(mesh.GetPosition(v));
    }
    if (!finite) {
      VekThrow<VekTopOpInError>("TopOpInNestingPartGeometry",
                                VekText("part ", index, " is a mesh with a coordinate that is not finite"));
    }
  }
  if (!IsUsableBox(box)) {
    VekThrow<VekTopOpInError>("TopOpInNestingPartGeometry",
                              VekText("the box of part ", index, " is ", DescribeBox(box),
                                      ": a part needs finite coordinates and a box that is not empty"));
  }
}

void VekPrintSetupCx2::CheckRunInputs() {
  const VekNestingTarget target = definition_.nesting_optimization_target;
  const bool pattern = IsPatternTarget(target);
  try {
    if (!pattern) {
      // The instance counts are kept as given; their sum is checked here, where it cannot overflow.
      long long instances = 0;
      for (const VekPrintSetupPart& part : definition_.parts) instances += part.count;
      if (instances > kMaxInstances) {
        VekThrow<VekTopOpInError>(
            "TopOpInNestingInstanceCount",
            VekText("the parts ask for ", instances, " instances; a print set-up takes at most ", kMaxInstances));
      }
    }
    if (target == VekNestingTarget::kOrientationOnly) return;
    if (!IsUsableBox(definition_.tray_box)) {
      VekThrow<VekTopOpInError>("TopOpInNestingTray",
                                VekText("the tray is ", DescribeBox(definition_.tray_box),
                                        ": it needs finite limits, each minimum at most its maximum"));
    }
    const double d = definition_.distance_between_parts;
    if (!std::isfinite(d) || d < 0) {
      VekThrow<VekTopOpInError>("TopOpInNestingDistance",
                                VekText("the distance between parts is ", d, ": it must be finite and 0 or more"));
    }
    if (target == VekNestingTarget::kNesting3D && (definition_.nesting_3d_method < VekNesting3DMethod::kDefault ||
                                                   definition_.nesting_3d_method > VekNesting3DMethod::kMeshes)) {
      VekThrow<VekTopOpInError>("TopOpInNestingMethod",
                                VekText("the 3-D nesting method is ", static_cast<int>(definition_.nesting_3d_method),
                                        ": it must be 0 (default), 1 (layers), 2 (boxes) or 3 (meshes)"));
    }
    // Pattern nesting uses the first part alone.
    for (int i = 0; i < (pattern ? std::min(GetNbParts(), 1) : GetNbParts()); ++i) CheckPartGeometry(i);
  } catch (const VekException&) {
    ClearResults();
    throw;
  }
}

void VekPrintSetupCx2::ClearResults() { results_.Clear(); }

int VekPrintSetupCx2::RunOperator() {
  const bool has_target = std::any_of(definition_.parts.begin(), definition_.parts.end(),
                                      [](const VekPrintSetupPart& part) { return part.target.has_value(); });
  const bool pattern = IsPatternTarget(definition_.nesting_optimization_target);
  if (has_target && !pattern && CheckParts() != 0) {
    VekNoxOutput::GetOut() << "Check input part KO : input body is non-manifold or not closed \n";
    VekNoxnull();
    return 1;
  }
  if (monitor_) {
    monitor_->Detach();
    monitor_.reset();
  }
  CheckRunInputs();
  // Every run starts from no result: until a job hands its first solution over, nothing of an earlier run shows.
  ClearResults();
  VekPrintSetupRunCode code = VekPrintSetupRunCode::kDone;
  try {
    if (definition_.nesting_optimization_target == VekNestingTarget::kOrientationOnly) {
      // Orientation only: every instance gets its transformation, also where no part has a target.
      ComputePartOrientations(false);
    } else if (pattern) {
      code = RunPatternNesting();
    } else {
      std::shared_ptr<VekNestingMonitor> monitor;
      if (observer_) monitor_ = monitor = std::make_shared<VekNestingMonitor>(this, observer_.get());
      code = definition_.nesting_optimization_target == VekNestingTarget::kNesting3D
                 ? Run3DNesting(std::move(monitor))
                 : Run2DNesting(std::move(monitor), definition_.contour_nesting, false);
    }
  } catch (...) {
    // A run that fails on the way leaves neither the earlier run's results nor half of its own.
    if (monitor_) {
      monitor_->Detach();
      monitor_.reset();
    }
    ClearResults();
    throw;
  }
  if (code == VekPrintSetupRunCode::kNothingRun) VekNoxnull();
  if (code == VekPrintSetupRunCode::kTrayTooSmall)
    VekThrow<VekError>("TopOpInNestingTrayDimension_ERR_7200", "VekKorvex", "the tray is too small");
  return 0;
}

VekPrintSetupRunCode VekPrintSetupCx2::Run2DNesting(std::shared_ptr<VekNestingMonitor> monitor, bool by_contour,
                                                    bool layers) {
  const VekMathPoint& low = definition_.tray_box.GetLow();
  const VekMathPoint& high = definition_.tray_box.GetHigh();
  const std::vector<double> volumes = layers ? ComputePartVolumes() : std::vector<double>();
  VekPolyExactArithmetic exact(VekPolyExactArithmetic::Mode::kGrid);
  exact.SetMaxCoord(static_cast<float>(2 * std::max({-low.x, high.x, -low.y, high.y})));
  const VekTolerance tolerance = GetFactory() ? GetFactory()->GetTolerance() : VekGetDefaultTolerance();
  auto context = std::make_shared<const VekNestingGeometryContext>(exact, GetSoftwareConfiguration(), tolerance);
  geometry_context_ = context;
  ComputePartOrientations(layers);
  const double h = definition_.distance_between_parts * 0.5;
  // The contours are grown by half the spacing; the tray shrunk by as much keeps the whole spacing to its border.
  const VekMathBox tray = ShrunkInXY(layers ? definition_.tray_box : VekMathBox(low.x, high.x, low.y, high.y, 0, 0), h);
  std::vector<double> areas;
  std::vector<VekNesting2DPart> parts =
      Build2DNestingParts(layers, by_contour && definition_.contour_nesting, tray, areas);
  if (tray.IsEmpty()) {
    // The spacing leaves no room on the tray: no instance is placed.
    Store2DSolution(parts, {}, h, volumes, areas);
    if (monitor) {
      monitor->NotifySolution();
      monitor->SetProgress(100.0);
    }
    return VekPrintSetupRunCode::kDone;
  }
  const VekNestingPolygonSet exclusions = BuildTrayExclusions(*context);
  std::unique_ptr<VekNestingStrategy> strategy;
  if (layers) {
    strategy = std::make_unique<VekNestingLayerStrategy>(context.get(), tray, exclusions, std::move(parts),
                                                         definition_.distance_between_parts);
  } else {
    strategy = VekCreateNesting2DStrategy(context.get(), tray, exclusions, std::move(parts));
  }
  if (!monitor) {
    VekNestingPlacements placements = strategy->Run();
    Store2DSolution(strategy->GetParts(), std::move(placements), h, volumes, areas, exclusions);
    return VekPrintSetupRunCode::kDone;
  }
  strategy->SetMonitor(monitor.get());
  VekNestingMonitor* const raw = monitor.get();
  strategy->SetSolutionCallback(
      [this, raw, h, volumes, areas, exclusions, running = jobs_.Start()](
          const std::vector<VekNesting2DPart>& placed_parts, VekNestingPlacements placements) {
        raw->WithObserver([&](VekPrintSetupObserver&) {
          Store2DSolution(placed_parts, std::move(placements), h, volumes, areas, exclusions);
        });
      });
  monitor->NotifySolution();
  monitor->SetProgress(100.0);
  RunNestingStrategy(std::move(strategy), std::move(monitor), std::move(context));
  return VekPrintSetupRunCode::kDone;
}

VekMathBox VekPrintSetupCx2::ComputeOrientedBox(const VekPrintSetupPart& part) const {
  if (const auto* box = std::get_if<VekPrintSetupPart::kBox>(&part.geometry)) return *box;
  std::vector<VekRef<VekPolyBody>> bodies;
  if (const auto* exact = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry)) {
    for (const VekBody* body : *exact) bodies.push_back(TessellateBody(*body));
  } else {
    bodies.push_back(VekPolyBodyFromMeshBuilder::Run(*std::get<VekPrintSetupPart::kMesh>(part.geometry)));
  }
  std::erase(bodies, VekRef<VekPolyBody>());
  return ComputePolyBodyBox(bodies, part.orientation);
}

std::vector<VekNesting2DPart> VekPrintSetupCx2::Build2DNestingParts(bool layers, bool by_contour,
                                                                    const VekMathBox& tray_box,
                                                                    std::vector<double>& areas) const {
  std::vector<VekNesting2DPart> parts;
  areas.assign(definition_.parts.size(), 0.0);
  const double h = definition_.distance_between_parts * 0.5;
  const VekMathVector tray = tray_box.GetSize();
  const double resolution = GetFactory() ? GetFactory()->GetResolution() : 0;
  for (std::size_t i = 0; i < definition_.parts.size(); ++i) {
    const VekPrintSetupPart& record = definition_.parts[i];
    if (record.GetKind() == VekPrintSetupPart::kMesh) continue;
    if (record.GetKind() == VekPrintSetupPart::kBodies && by_contour && GetFactory()) {
      const VekPartContours contours(*GetFactory(), GetSoftwareConfiguration(), *geometry_context_, definition_.sag);
      std::optional<VekNesting2DPart> part =
          BuildBodyNestingPart(contours, *GetFactory(), *geometry_context_, record, static_cast<int>(i), tray_box,
                               definition_.distance_between_parts, definition_.fill_holes, layers, &areas[i]);
      if (part) parts.push_back(std::move(*part));
      continue;
    }
    const VekMathBox box = ComputeOrientedBox(record);
    if (box.IsEmpty()) continue;
    areas[i] = box.GetSize().x * box.GetSize().y;
    const VekMathBox grown(box.GetLow().x - h, box.GetHigh().x + h, box.GetLow().y - h, box.GetHigh().y + h, 0, 0);
    const double w = grown.GetSize().x, d = grown.GetSize().y;
    std::vector<double> angles;
    if (tray.x >= w && tray.y >= d) angles.push_back(0);
    if (tray.x >= d && tray.y >= w && std::abs(w - d) > resolution) angles.push_back(VekPI / 2);
    if (angles.empty()) continue;
    VekNestingPolygonSet contour;
    contour.AddPolygon(1, true, VekNestingPolygon(grown));
    VekNesting2DPart part(*geometry_context_, contour, angles, static_cast<int>(i), record.count);
    // Layers need the part's height; the box gives it for every kind of part.
    if (layers) part.SetHeightRange(box.GetLow().z, box.GetHigh().z);
    parts.push_back(std::move(part));
  }
  return parts;
}

VekNestingPolygonSet VekPrintSetupCx2::BuildTrayExclusions(const VekNestingGeometryContext& context) const {
  if (!GetFactory() || (definition_.exclusion_bodies.empty() && definition_.nesting_zone_bodies.empty())) return {};
  const VekPartContours contours(*GetFactory(), GetSoftwareConfiguration(), context, definition_.sag);
  return VekTrayExclusions::Compute(contours, context, definition_.exclusion_bodies, definition_.nesting_zone_bodies,
                                    definition_.tray_box)
      .Unite(context);
}

void VekPrintSetupCx2::ComputePartOrientations(bool smallest_extent_vertical) {
  std::vector<VekPrintSetupInstance>& instances = results_.instances;
  instances.clear();
  results_.has_transformations = results_.has_optimized_values = true;
  results_.has_statuses = false;
  for (VekPrintSetupPart& part : definition_.parts) {
    const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry);
    if (!bodies) {
      instances.insert(instances.end(), part.count, VekPrintSetupInstance());
      continue;
    }
    VekPrintSetupOrientationTarget target;
    if (part.target) {
      target = *part.target;
    } else if (definition_.nesting_optimization_target != VekNestingTarget::kOrientationOnly) {
      target.SetMinimizeSupportArea();
    }
    VekPrintSetupOrientationOptimizer optimizer(*bodies, target, part.constraint);
    optimizer.Run();
    VekMathTransformation motion = optimizer.GetTransformation();
    if (smallest_extent_vertical) {
      const VekMathVector d = optimizer.GetBox().GetSize();
      if (d.y > d.x && d.z > d.x) {
        motion = VekMathTransformation(VekMath3x3Matrix(0, 1, 0, 0, 0, 1, 1, 0, 0), {}) * motion;
      } else if (d.x >= d.y && d.z > d.y) {
        motion = VekMathTransformation(VekMath3x3Matrix(0, 0, 1, 1, 0, 0, 0, 1, 0), {}) * motion;
      }
    }
    part.orientation = motion;
    part.optimized_value = optimizer.GetValue();
    instances.insert(instances.end(), part.count, {.transformation = motion, .optimized_value = part.optimized_value});
  }
}

VekRef<VekPolyBody> VekPrintSetupCx2::TessellateBody(const VekBody& body) const {
  VekNoxTessellateParam param;
  param.sag = definition_.sag;
  return VekNoxCreateTessBody(body, param).GetPolyBody();
}

std::vector<VekNesting3DPart> VekPrintSetupCx2::Build3DNestingParts(bool mesh_mode, double h) const {
  std::vector<VekNesting3DPart> parts;
  parts.reserve(definition_.parts.size());
  for (std::size_t i = 0; i < definition_.parts.size(); ++i) {
    const VekPrintSetupPart& record = definition_.parts[i];
    const int id = static_cast<int>(i);
    VekNesting3DPart part;
    if (const auto* box = std::get_if<VekPrintSetupPart::kBox>(&record.geometry)) {
      part = VekNesting3DPart(*box, id, record.count);
    } else {
      if (const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&record.geometry)) {
        for (const VekBody* body : *bodies) part.bodies.push_back(TessellateBody(*body));
      } else {
        VekRef<VekPolyBody> body =
            VekPolyBodyFromMeshBuilder::Run(*std::get<VekPrintSetupPart::kMesh>(record.geometry));
        if (body) body->Absorb({.domain_dimension = 3});
        part.bodies.push_back(std::move(body));
      }
      std::erase(part.bodies, VekRef<VekPolyBody>());
      part.transformation = record.orientation;
      part.box = ComputePolyBodyBox(part.bodies, part.transformation);
      part.part_id = id;
      part.count = record.count;
      for (const VekRef<VekPolyBody>& body : part.bodies) {
        part.volume += VekPolyBodyVolume::ComputeBodyVolumeAndInertia(*body).volume;
      }
    }
    if (!mesh_mode) {
      // Boxes stand for the parts: a box part as it is, the others by the box of their oriented geometry.
      VekMathBox box = part.box;
      InflateBox(h, 1.0, box);
      part = VekNesting3DPart(box, id, record.count);
    }
    part.free_orientation = record.constraint.IsFreeOrientation();
    parts.push_back(std::move(part));
  }
  return parts;
}

std::vector<double> VekPrintSetupCx2::ComputePartVolumes() const {
  std::vector<double> volumes;
  for (const VekPrintSetupPart& record : definition_.parts) {
    if (const auto* box = std::get_if<VekPrintSetupPart::kBox>(&record.geometry)) {
      volumes.push_back(box->Volume());
      continue;
    }
    std::vector<VekRef<VekPolyBody>> bodies;
    if (const auto* exact = std::get_if<VekPrintSetupPart::kBodies>(&record.geometry)) {
      for (const VekBody* body : *exact) bodies.push_back(TessellateBody(*body));
    } else {
      bodies.push_back(VekPolyBodyFromMeshBuilder::Run(*std::get<VekPrintSetupPart::kMesh>(record.geometry)));
      if (bodies.back()) bodies.back()->Absorb({.domain_dimension = 3});
    }
    double volume = 0;
    for (const VekRef<VekPolyBody>& body : bodies) {
      if (body) volume += VekPolyBodyVolume::ComputeBodyVolumeAndInertia(*body).volume;
    }
    volumes.push_back(std::abs(volume));
  }
  return volumes;
}

std::vector<VekNesting3DPart> VekPrintSetupCx2::BuildExclusionParts(bool mesh_mode) const {
  std::vector<VekNesting3DPart> obstacles;
  for (const VekBody* body : definition_.exclusion_bodies) {
    VekNesting3DPart obstacle;
    obstacle.part_id = -1;
    obstacle.bodies.push_back(TessellateBody(*body));
    obstacle.box = ComputePolyBodyBox(obstacle.bodies, {});
    if (!mesh_mode) obstacle = VekNesting3DPart(obstacle.box, -1, 0);
    obstacles.push_back(std::move(obstacle));
  }
  return obstacles;
}

template <class Store>
VekNesting3DJob::SolutionCallback VekPrintSetupCx2::MakeCallback(const std::shared_ptr<VekNestingMonitor>& monitor,
                                                                 Store store) {
  if (!monitor) {
    return [this, store](const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements) {
      store(*this, parts, placements);
    };
  }
  // The job's thread holds the monitor for as long as the job lives; the operator is reached only while attached.
  VekNestingMonitor* const raw = monitor.get();
  return [this, raw, store](const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements) {
    raw->WithObserver([&](VekPrintSetupObserver&) { store(*this, parts, placements); });
  };
}

VekPrintSetupRunCode VekPrintSetupCx2::Run3DNesting(std::shared_ptr<VekNestingMonitor> monitor) {
  const double h = definition_.distance_between_parts * 0.5;
  VekMathBox tray = definition_.tray_box;
  InflateBox(h, 1.0, tray);
  switch (definition_.nesting_3d_method) {
    case VekNesting3DMethod::kLayerByLayer:
      return Run2DNesting(std::move(monitor), true, true);
    case VekNesting3DMethod::kCavingDegree:
      return RunBoxJob(std::move(monitor), h, tray);
    case VekNesting3DMethod::kDefault:
      if (!definition_.contour_nesting && definition_.exclusion_bodies.empty())
        return RunBoxJob(std::move(monitor), h, tray);
      return RunMeshJob(std::move(monitor), definition_.contour_nesting, h,
                        definition_.contour_nesting ? definition_.tray_box : tray);
    case VekNesting3DMethod::kMeshes:
      return RunMeshJob(std::move(monitor), true, h, definition_.tray_box);
    default:
      return VekPrintSetupRunCode::kNothingRun;
  }
}

VekPrintSetupRunCode VekPrintSetupCx2::RunBoxJob(std::shared_ptr<VekNestingMonitor> monitor, double h,
                                                 const VekMathBox& tray) {
  ComputePartOrientations(false);
  auto job = std::make_shared<VekNesting3DBoxJob>(Build3DNestingParts(false, h), tray);
  auto store = [h, volumes = ComputePartVolumes()](VekPrintSetupCx2& self, const std::vector<VekNesting3DPart>& parts,
                                                   const VekNestingPlacements& placements) {
    self.Store3DBoxSolution(parts, placements, h, volumes);
  };
  if (!monitor) {
    VekNestingPlacements placements = job->Run();
    store(*this, job->GetParts(), placements);
    return VekPrintSetupRunCode::kDone;
  }
  job->SetMonitor(monitor.get());
  job->SetSolutionCallback(MakeCallback(monitor, store));
  VekRunNestingJob(std::move(monitor), [job = std::move(job), running = jobs_.Start()] { job->Run(); });
  return VekPrintSetupRunCode::kDone;
}

VekPrintSetupRunCode VekPrintSetupCx2::RunMeshJob(std::shared_ptr<VekNestingMonitor> monitor, bool mesh_mode, double h,
                                                  const VekMathBox& tray) {
  ComputePartOrientations(false);
  const VekTolerance tolerance = GetFactory() ? GetFactory()->GetTolerance() : VekGetDefaultTolerance();
  auto job = std::make_shared<VekNesting3DMeshJob>(tolerance, tray);
  job->box_only = !mesh_mode;
  job->interlocking_allowed = definition_.interlocking;
  job->obstacles = BuildExclusionParts(mesh_mode);
  // Placed parts lie in the tray, so two of them, or one and an obstacle, are always nearer than the diagonal of the
  // box that holds the tray and the obstacles: any larger spacing allows the same placements (a lone part), while the
  // parts grown by it would lose every digit of their own size.
  VekMathBox reach = definition_.tray_box;
  for (const VekNesting3DPart& obstacle : job->obstacles) reach.AddInside(obstacle.box);
  job->distance = mesh_mode ? std::min(definition_.distance_between_parts, reach.Diagonal()) : 0;
  job->SetParts(Build3DNestingParts(mesh_mode, h));
  auto store = [mesh_mode, h, volumes = ComputePartVolumes(), obstacles = job->obstacles, spacing = job->distance](
                   VekPrintSetupCx2& self, const std::vector<VekNesting3DPart>& parts,
                   const VekNestingPlacements& placements) {
    if (mesh_mode) {
      self.Store3DMeshSolution(parts, placements, volumes, obstacles, spacing);
    } else {
      self.Store3DBoxSolution(parts, placements, h, volumes, obstacles);
    }
  };
  if (!monitor) {
    VekNestingPlacements placements = job->Run();
    store(*this, job->GetParts(), placements);
    return VekPrintSetupRunCode::kDone;
  }
  job->SetMonitor(monitor.get());
  job->SetSolutionCallback(MakeCallback(monitor, store));
  VekRunNestingJob(std::move(monitor), [job = std::move(job), running = jobs_.Start()] { job->Run(); });
  return VekPrintSetupRunCode::kDone;
}

VekPrintSetup* VekCreatePrintSetup(VekGeoFactory* factory, VekSoftwareConfiguration* configuration) {
  return new VekPrintSetupCx2(factory, configuration);
}
