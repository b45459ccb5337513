/*
 * Chooses and starts the nesting runs and passes their placements to the solution stage.
 * Run3DNesting picks by method between the layer run of Run2DNesting and the box and mesh jobs,
 * which share Launch and MakeCallback. A run takes its parts from the preparation stage and fits
 * the tray to the way those parts were grown. Without a monitor the solution is stored before the
 * call returns; with one the run goes on in the background, and solutions are stored through a
 * callback while the observer is attached.
 */
#include "printing/print_setup_runs.h"

#include <korvex/nesting/nesting_job_launcher.h>
#include <korvex/nesting/nesting_strategy.h>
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
#include "printing/contours/nesting_2d_parts.h"
#include "printing/jobs/box_job.h"
#include "printing/jobs/job_latch.h"
#include "printing/jobs/mesh/mesh_job.h"
#include "printing/orientation/orientation_optimizer.h"

namespace {

// The box moved in by `d` along X and Y; its Z limits are kept.
VekMathBox ShrunkInXY(const VekMathBox& box, double d) {
  // On a tray narrower than 2 * d the limits cross: 0 to 10 with d = 6 gives low 6 and high 4.
  // Run2DNesting finds this through IsEmpty.
  return VekMathBox(box.GetLow().x + d, box.GetHigh().x - d, box.GetLow().y + d, box.GetHigh().y - d, box.GetLow().z,
                    box.GetHigh().z);
}

}  // namespace

VekPrintSetupRunCode VekPrintSetupRuns::Run2DNesting(std::shared_ptr<VekNestingMonitor> monitor, bool by_contour,
                                                     bool layers) {
  const VekMathPoint& low = definition_.tray_box.GetLow();
  const VekMathPoint& high = definition_.tray_box.GetHigh();
  // An empty list also tells Store2DSolution that this is a plain 2-D run, whose density comes
  // from the areas.
  const std::vector<double> volumes = layers ? preparation_.ComputePartVolumes() : std::vector<double>();
  VekPolyExactArithmetic exact(VekPolyExactArithmetic::Mode::kGrid);
  // The lows are negated so that the side farthest from the origin counts, whatever its sign. A
  // tray from -50 to 200 in X and 0 to 100 in Y gives 2 * 200 = 400.
  exact.SetMaxCoord(static_cast<float>(2 * std::max({-low.x, high.x, -low.y, high.y})));
  const VekTolerance tolerance = factory_ ? factory_->GetTolerance() : VekGetDefaultTolerance();
  auto context = std::make_shared<const VekNestingGeometryContext>(exact, configuration_, tolerance);
  geometry_context_ = context;
  preparation_.ComputePartOrientations(layers);
  // With a spacing of 4, h is 2: two contours grown by 2 may touch and still leave 4 between the
  // parts.
  const double h = definition_.distance_between_parts * 0.5;
  // The contours are grown by half the spacing; the tray shrunk by as much keeps the whole spacing to its border.
  const VekMathBox tray = ShrunkInXY(layers ? definition_.tray_box : VekMathBox(low.x, high.x, low.y, high.y, 0, 0), h);
  std::vector<double> areas;
  std::vector<VekNesting2DPart> parts =
      preparation_.Build2DNestingParts(*context, layers, by_contour && definition_.contour_nesting, tray, areas);
  if (tray.IsEmpty()) {
    // The spacing leaves no room on the tray: no instance is placed.
    solution_.Store2DSolution(parts, {}, h, volumes, areas);
    // No strategy is started on this path, so the observer is told from here, once the empty
    // solution is stored and can be read.
    if (monitor) {
      monitor->NotifySolution();
      monitor->SetProgress(100.0);
    }
    return VekPrintSetupRunCode::kDone;
  }
  const VekNestingPolygonSet exclusions = preparation_.BuildTrayExclusions(*context);
  std::unique_ptr<VekNestingStrategy> strategy;
  // Both strategies take the parts by move, so `parts` must not be read afterwards; the placements
  // index strategy->GetParts().
  if (layers) {
    strategy = std::make_unique<VekNestingLayerStrategy>(context.get(), tray, exclusions, std::move(parts),
                                                         definition_.distance_between_parts);
  } else {
    strategy = VekCreateNesting2DStrategy(context.get(), tray, exclusions, std::move(parts));
  }
  if (!monitor) {
    VekNestingPlacements placements = strategy->Run();
    solution_.Store2DSolution(strategy->GetParts(), std::move(placements), h, volumes, areas, exclusions);
    return VekPrintSetupRunCode::kDone;
  }
  strategy->SetMonitor(monitor.get());
  VekNestingMonitor* const raw = monitor.get();
  // The values are captured by copy because the callback outlives this call. `running` lives as
  // long as the callback, which ties the latch entry to the life of the strategy.
  strategy->SetSolutionCallback(
      [this, raw, h, volumes, areas, exclusions, running = jobs_.Start()](
          const std::vector<VekNesting2DPart>& placed_parts, VekNestingPlacements placements) {
        raw->WithObserver([&](VekPrintSetupObserver&) {
          solution_.Store2DSolution(placed_parts, std::move(placements), h, volumes, areas, exclusions);
        });
      });
  monitor->NotifySolution();
  monitor->SetProgress(100.0);
  // The strategy was given raw pointers to the monitor and the context, so their owners are handed
  // over along with it.
  RunNestingStrategy(std::move(strategy), std::move(monitor), std::move(context));
  return VekPrintSetupRunCode::kDone;
}

// The callback captures `this`, so this object has to outlive the job, or the observer be detached
// first: after that WithObserver no longer runs the store.
template <class Store>
VekNesting3DJob::SolutionCallback VekPrintSetupRuns::MakeCallback(const std::shared_ptr<VekNestingMonitor>& monitor,
                                                                  Store store) {
  if (!monitor) {
    return [this, store](const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements) {
      store(solution_, parts, placements);
    };
  }
  // The job's thread holds the monitor for as long as the job lives; the operator is reached only while attached.
  VekNestingMonitor* const raw = monitor.get();
  return [this, raw, store](const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements) {
    raw->WithObserver([&](VekPrintSetupObserver&) { store(solution_, parts, placements); });
  };
}

VekPrintSetupRunCode VekPrintSetupRuns::Run3DNesting(std::shared_ptr<VekNestingMonitor> monitor) {
  const double h = definition_.distance_between_parts * 0.5;
  VekMathBox tray = definition_.tray_box;
  // Box parts carry h on each side, so the tray grows too and a part may stand right at the real
  // border. With a tray from 0 to 100 and h = 2, a part 10 wide becomes 14 wide and may start at
  // -2; its own box then starts at 0.
  VekInflateBox(h, 1.0, tray);
  switch (definition_.nesting_3d_method) {
    case VekNesting3DMethod::kLayerByLayer:
      return Run2DNesting(std::move(monitor), true, true);
    case VekNesting3DMethod::kCavingDegree:
      return RunBoxJob(std::move(monitor), h, tray);
    case VekNesting3DMethod::kDefault:
      // The box job is given no obstacles, so exclusion bodies lead to the mesh job even without
      // contour nesting. That job then works on boxes in the inflated tray, while mesh mode, which
      // keeps the spacing as a distance, gets the tray as defined.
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

template <class Job, class Store>
VekPrintSetupRunCode VekPrintSetupRuns::Launch(std::shared_ptr<Job> job, std::shared_ptr<VekNestingMonitor> monitor,
                                               Store store) {
  if (!monitor) {
    VekNestingPlacements placements = job->Run();
    store(solution_, job->GetParts(), placements);
    return VekPrintSetupRunCode::kDone;
  }
  job->SetMonitor(monitor.get());
  job->SetSolutionCallback(MakeCallback(monitor, store));
  // The closure keeps the job and its latch entry alive. On this path kDone means started, not
  // finished.
  VekRunNestingJob(std::move(monitor), [job = std::move(job), running = jobs_.Start()] { job->Run(); });
  return VekPrintSetupRunCode::kDone;
}

VekPrintSetupRunCode VekPrintSetupRuns::RunBoxJob(std::shared_ptr<VekNestingMonitor> monitor, double h,
                                                  const VekMathBox& tray) {
  preparation_.ComputePartOrientations(false);
  auto job = std::make_shared<VekNesting3DBoxJob>(preparation_.Build3DNestingParts(false, h), tray);
  auto store = [h, volumes = preparation_.ComputePartVolumes()](
                   VekPrintSetupSolution& self, const std::vector<VekNesting3DPart>& parts,
                   const VekNestingPlacements& placements) { self.Store3DBoxSolution(parts, placements, h, volumes); };
  return Launch(std::move(job), std::move(monitor), store);
}

VekPrintSetupRunCode VekPrintSetupRuns::RunMeshJob(std::shared_ptr<VekNestingMonitor> monitor, bool mesh_mode, double h,
                                                   const VekMathBox& tray) {
  preparation_.ComputePartOrientations(false);
  const VekTolerance tolerance = factory_ ? factory_->GetTolerance() : VekGetDefaultTolerance();
  auto job = std::make_shared<VekNesting3DMeshJob>(tolerance, tray);
  job->box_only = !mesh_mode;
  job->interlocking_allowed = definition_.interlocking;
  job->obstacles = preparation_.BuildExclusionParts(mesh_mode);
  // Placed parts lie in the tray, so two of them, or one and an obstacle, are always nearer than the diagonal of the
  // box that holds the tray and the obstacles: any larger spacing allows the same placements (a lone part), while the
  // parts grown by it would lose every digit of their own size.
  VekMathBox reach = definition_.tray_box;
  for (const VekNesting3DPart& obstacle : job->obstacles) reach.AddInside(obstacle.box);
  // Box mode uses 0 because the boxes already hold half the spacing each, and a distance would
  // count it twice. In mesh mode a spacing of 5000 with a reach of 300 becomes 300.
  job->distance = mesh_mode ? std::min(definition_.distance_between_parts, reach.Diagonal()) : 0;
  job->SetParts(preparation_.Build3DNestingParts(mesh_mode, h));
  // Built before Launch takes the job away. It keeps the limited distance rather than the defined
  // one, so that the check asks for the spacing the job worked with.
  auto store = [mesh_mode, h, volumes = preparation_.ComputePartVolumes(), obstacles = job->obstacles,
                spacing = job->distance](VekPrintSetupSolution& self, const std::vector<VekNesting3DPart>& parts,
                                         const VekNestingPlacements& placements) {
    if (mesh_mode) {
      self.Store3DMeshSolution(parts, placements, volumes, obstacles, spacing);
    } else {
      self.Store3DBoxSolution(parts, placements, h, volumes, obstacles);
    }
  };
  return Launch(std::move(job), std::move(monitor), store);
}
