#pragma once

#include "printing/jobs/job_latch.h"
#include "printing/jobs/nesting_3d_part.h"
#include "printing/patterns/pattern_nesting.h"
#include "printing/print_setup_codes.h"
#include "printing/print_setup_definition.h"
#include "printing/print_setup_preparation.h"
#include "printing/print_setup_results.h"
#include "printing/print_setup_solution.h"

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_monitor.h>
#include <vek/geometry/factory.h>

#include <memory>
#include <vector>

/// The nesting runs of a print set-up: the two-dimensional, layer, box and mesh nestings and the pattern nesting.
/// Each prepares its parts, runs its strategy or job, here or on a thread of its own under the monitor, and hands
/// the solutions over to the solution stage.
class VekPrintSetupRuns {
 public:
  VekPrintSetupRuns(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                    const VekPrintSetupDefinition& definition, VekPrintSetupResults& results,
                    VekPrintSetupPreparation& preparation, VekPrintSetupSolution& solution, VekNestingJobLatch& jobs)
      : factory_(factory),
        configuration_(configuration),
        definition_(definition),
        results_(results),
        preparation_(preparation),
        solution_(solution),
        jobs_(jobs) {}

  /// Where the two-dimensional nesting and the pattern nesting plug in.
  VekPrintSetupRunCode Run2DNesting(std::shared_ptr<VekNestingMonitor> monitor, bool by_contour, bool layers);
  VekPrintSetupRunCode RunPatternNesting();
  VekPrintSetupRunCode Run3DNesting(std::shared_ptr<VekNestingMonitor> monitor);

 private:
  /// A pattern of copies of the contour in the turns listed, each further copy placed by the no-fit polygon generator
  /// against the outline of those before it; handed back with that outline as its polygon set.
  VekPatternNestingResult BuildIrregularPattern(const VekNestingPolygonSet& contour, const std::vector<double>& angles,
                                                int in_pattern) const;
  VekPrintSetupRunCode RunBoxJob(std::shared_ptr<VekNestingMonitor> monitor, double h, const VekMathBox& tray);
  VekPrintSetupRunCode RunMeshJob(std::shared_ptr<VekNestingMonitor> monitor, bool mesh_mode, double h,
                                  const VekMathBox& tray);
  /// The solution call-back of a job: writes under the monitor while it is attached.
  template <class Store>
  VekNesting3DJob::SolutionCallback MakeCallback(const std::shared_ptr<VekNestingMonitor>& monitor, Store store);
  /// Runs a 3-D job here, storing its placements at once, or, with a monitor, on a worker that stores each solution
  /// it sends while the operator is attached.
  template <class Job, class Store>
  VekPrintSetupRunCode Launch(std::shared_ptr<Job> job, std::shared_ptr<VekNestingMonitor> monitor, Store store);

  VekGeoFactory* factory_;
  VekSoftwareConfiguration* configuration_;
  const VekPrintSetupDefinition& definition_;
  VekPrintSetupResults& results_;
  VekPrintSetupPreparation& preparation_;
  VekPrintSetupSolution& solution_;
  // The background jobs started, which a replay waits for before it compares.
  VekNestingJobLatch& jobs_;
  // The geometry context of the last run, which its parts and polygon sets refer to.
  std::shared_ptr<const VekNestingGeometryContext> geometry_context_;
};
