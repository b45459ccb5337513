#pragma once

#include "printing/jobs/job_latch.h"
#include "printing/jobs/nesting_3d_part.h"
#include "printing/patterns/pattern_nesting.h"
#include "printing/print_setup_codes.h"
#include "printing/print_setup_definition.h"
#include "printing/print_setup_part.h"
#include "printing/print_setup_preparation.h"
#include "printing/print_setup_results.h"
#include "printing/print_setup_runs.h"
#include "printing/print_setup_solution.h"

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_strategy.h>

#include <korvex/printing/print_setup.h>
#include <korvex/printing/print_setup_debug.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The print set-up operator: a facade over the part records and options it holds, the orientation pass, the
/// nesting runs and their job launcher, the solution hand-over and the replay stream.
class VekPrintSetupCx2 final : public VekPrintSetup {
 public:
  VekPrintSetupCx2(VekGeoFactory* factory, VekSoftwareConfiguration* configuration);
  ~VekPrintSetupCx2() override;

  const VekString* GetOperatorId() const override;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  void WriteOutput(VekNoxStream& stream) override;
  bool ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int version) override;
  void Dump(VekNoxOutput& output) override;
  void DumpOutput(VekNoxOutput& output) override;
  VekCheckDiagnostic CheckInput(VekNoxOutput& output) override;
  VekCheckDiagnostic CheckOutput(VekNoxOutput& output) override;
  /// Reads what `WriteInput` wrote into a new operator; throws for a damaged stream.
  static std::unique_ptr<VekPrintSetupCx2> Load(VekNoxStream& stream);

  void AddPart(VekRef<VekPolyBody> body, int count, const VekPrintSetupOrientationTarget* target,
               const VekPrintSetupOrientationConstraint* constraint) override;
  void AddPart(VekRef<VekIPolyMesh> mesh, int count, const VekPrintSetupOrientationTarget* target,
               const VekPrintSetupOrientationConstraint* constraint) override;
  void AddPart(const VekMathBox& box, int count, const VekPrintSetupOrientationTarget* target,
               const VekPrintSetupOrientationConstraint* constraint) override;
  void AddPart(const VekListPtrVekBody& bodies, int count, const VekPrintSetupOrientationTarget* target,
               const VekPrintSetupOrientationConstraint* constraint) override;
  void SetOrientationConstraint(int part, const VekPrintSetupOrientationConstraint& constraint) override;
  void SetOrientationTarget(int part, const VekPrintSetupOrientationTarget& target) override;
  void SetNbInstances(int part, int count) override;
  int GetNbInstances(int part) const override;
  const VekPrintSetupOrientationTarget* GetOrientationTarget(int part) const override;
  const VekPrintSetupOrientationConstraint* GetOrientationConstraint(int part) const override;
  int GetNbParts() const override { return static_cast<int>(definition_.parts.size()); }

  void SetTrayDimensions(const VekMathBox& tray) override { definition_.tray_box = tray; }
  const VekMathBox& GetTrayDimensions() const override { return definition_.tray_box; }
  void SetDistanceBetweenParts(double distance) override { definition_.distance_between_parts = distance; }
  double GetDistanceBetweenParts() const override { return definition_.distance_between_parts; }
  void SetInterlocking(bool allowed) override { definition_.interlocking = allowed; }
  bool GetInterlocking() const override { return definition_.interlocking; }
  void SetFillHoles(bool fill) override { definition_.fill_holes = fill; }
  bool GetFillHoles() const override { return definition_.fill_holes; }
  void SetNesting3DMethod(int method) override {
    definition_.nesting_3d_method = static_cast<VekNesting3DMethod>(method);
  }
  int GetNesting3DMethod() const override { return static_cast<int>(definition_.nesting_3d_method); }
  void SetNestingOptimizationTarget(int target) override;
  int GetNestingOptimizationTarget() const override {
    return static_cast<int>(definition_.nesting_optimization_target);
  }
  void SetObserver(std::unique_ptr<VekPrintSetupObserver> observer) override;
  void DetachObserver() override;
  void SetNbPartInPattern(int count) override { definition_.nb_part_in_pattern = std::max(count, 1); }
  int GetNbPartInPattern() const { return definition_.nb_part_in_pattern; }
  void AddExclusionBodies(const VekListPtrVekBody& bodies) override;
  VekListPtrVekBody GetExclusionBodies() const override { return {definition_.exclusion_bodies}; }
  void SetContourNesting(bool by_contour) override { definition_.contour_nesting = by_contour; }
  bool GetContourNesting() const override { return definition_.contour_nesting; }
  void AddNestingZoneBody(VekBody* body) override { definition_.nesting_zone_bodies.push_back(body); }
  VekListPtrVekBody GetNestingZoneBodies() const override { return {definition_.nesting_zone_bodies}; }
  double GetSag() const override { return definition_.sag; }
  void SetSag(double sag) override;
  void SetNestingCriterion(short criterion) override;
  short GetNestingCriterion() const override { return static_cast<short>(definition_.nesting_criterion); }

  void GetTransformations(VekListValVekMathTransformation& transformations) const override;
  void GetPatternTransformations(VekListValVekMathTransformation& within_pattern,
                                 VekListValVekMathTransformation& patterns) const override;
  void GetOptimizedValues(VekRawColldouble& values) const override;
  void GetTrayStatus(VekRawCollint& status) const override;
  void GetFilledBox(VekMathBox& box) const override { box = results_.filled_box; }
  int GetNbPlacedParts() const override { return results_.nb_placed_parts; }
  double GetFilledVolume() const override { return results_.filled_volume; }
  double GetDensity() const override;
  double GetFilledHeight() const override;

  const std::vector<VekPrintSetupPart>& GetParts() const { return definition_.parts; }
  /// The observer, for a loader that records how it was set.
  const VekPrintSetupObserver* GetObserver() const { return observer_.get(); }

  // The solution hand-over of a job, as the solution stage makes it; the defaults are a job's without obstacles.
  void Store3DBoxSolution(const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements, double h,
                          const std::vector<double>& volumes, const std::vector<VekNesting3DPart>& obstacles = {});
  void Store3DMeshSolution(const std::vector<VekNesting3DPart>& parts, VekNestingPlacements placements,
                           const std::vector<double>& volumes, const std::vector<VekNesting3DPart>& obstacles = {},
                           double spacing = 0);
  void Store2DSolution(const std::vector<VekNesting2DPart>& parts, VekNestingPlacements placements, double h,
                       const std::vector<double>& volumes, const std::vector<double>& areas,
                       const VekNestingPolygonSet& exclusions = {});

  /// An exact body tessellated at the sag, as exact parts are; null when the body gives no facets.
  VekRef<VekPolyBody> TessellateBody(const VekBody& body) const;

 private:
  int RunOperator() override;
  void WriteResults(VekNoxStream& stream) const;
  bool CompareResults(VekNoxStream& stream, VekNoxOutput& output) const;
  /// Leaves no result, as before any run: nothing of an earlier run is taken for a refused one's.
  void ClearResults();
  /// The scene of the output check: a body moved by a placement, and the placed instances of the other targets.
  void AddMovedToScene(const VekBody& body, const VekMathTransformation& placement,
                       const VekPrintSetupDebug::Color& color) const;
  void AddPlacedPartsToScene() const;
  VekPrintSetupPart& Part(int part);
  const VekPrintSetupPart& Part(int part) const;
  void AppendPart(VekPrintSetupPart part, int count, const VekPrintSetupOrientationTarget* target,
                  const VekPrintSetupOrientationConstraint* constraint);

  VekPrintSetupDefinition definition_;
  VekPrintSetupResults results_;
  VekPrintSetupSolution solution_{GetFactory(), definition_, results_};
  VekPrintSetupPreparation preparation_{GetFactory(), GetSoftwareConfiguration(), definition_, results_};
  std::unique_ptr<VekPrintSetupObserver> observer_;
  std::shared_ptr<VekNestingMonitor> monitor_;
  // The background jobs started, which a replay waits for before it compares.
  VekNestingJobLatch jobs_;
  VekPrintSetupRuns runs_{GetFactory(), GetSoftwareConfiguration(), definition_, results_, preparation_, solution_,
                          jobs_};
};

/// Draws in `factory` the closed rectangle of the box's X and Y limits at Z 0, in the colour. 0 when the wire could be
/// built or its building failed in the kernel, 1 without a factory or for an empty box.
class VekTopData;
int DrawBoxRectangle(VekGeoFactory* factory, const VekTopData& top_data, const VekMathBox& box,
                     const VekPrintSetupDebug::Color& color);
