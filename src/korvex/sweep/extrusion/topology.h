#pragma once

#include <korvex/sweep/extruder_by_sweep.h>

#include <memory>
#include <vector>

#include "sweep/core/call_frame.h"
#include "sweep/corners/c0_treatment.h"

namespace korvex::sweep {

struct RunData;

/// Chooses the centre and the profile of the kernel's topological sweep, and runs it on the geometric sweep.
class Topology final : private VekExtruderOwner {
 public:
  explicit Topology(RunData& run) : run_(run) {}
  ~Topology() = default;

  /// Settles the master bodies, cuts the guides and sets up the extruder.
  void TopologicalSweepObjectPreparation();
  /// Takes what the last cut left of the master guide as the centre.
  void FollowCut();
  /// Makes the surfaces alone.
  void RunGeometricOperator();
  /// Leaves them in the factory, to be looked at.
  void VisuSurfaces() const;
  VekBody& RunTopo();
  bool HasSurfaces() const { return extruder_ && extruder_->GetRunStatus().ran && !extruder_->GetRunStatus().failed; }

  /// The bodies whose cells the kernel's journal starts from.
  VekBody* GetMasterGuide() const { return master_guide_; }
  VekBody* GetMasterProfile() const { return master_profile_; }
  /// What the kernel's topological sweep runs along: the master guide, turned the way the sweep runs, on the curves
  /// that the crossing of its corners extended.
  VekBody* GetCenter() const { return center_; }

  /// Those of the geometric sweep, which must have run.
  std::vector<const VekExtrudedSweepSurface*> ListSurfaces() const;
  void AddAllTwistedSurfaceBodiesForDiagnosis(VekNoxDiagnosis::Bodies& bodies) const {
    extruder_->AddAllTwistedSurfaceBodiesForDiagnosis(bodies);
  }
  /// The corners of the master guide found before the run; empty before they are looked for.
  std::vector<const VekVertex*> GetDiscontinuityVertices() const;
  /// The corners found before the run.
  const SweepDiscontinuities& GetSweepDiscontinuities() const { return discontinuities_; }
  /// Null before the first pass.
  const VekExtruderBySweep* GetExtruder() const { return extruder_.get(); }
  VekExtruderBySweep* GetExtruder() { return extruder_.get(); }
  /// The error of a spine with corners; null for any other spine.
  VekRef<VekError> SafeSpineContinuityRaiseError() const;
  void FinalRaiseWarning();
  /// Whether the run had to set aside something that the caller asked for.
  bool HasIgnoredSpecification() const { return has_ignored_specification_; }
  void SetIgnoredSpecification() { has_ignored_specification_ = true; }

 private:
  VekBody* ChooseMasterGuide() const;
  VekBody* ChooseMasterProfile() const;
  void SetMasterGuide(VekBody& guide);
  void CreateExtruder();
  void SetMasterGuideSupport(VekExtruderBySweep& extruder) const;
  void LocateCornersInError(VekError& error) const;

  void AppendExtruderWarning(VekRef<VekNoxDiagnosis> warning) override;
  void TraceExtruder(std::string_view line) override;
  void OpenExtruderTraceBlock(std::string_view name) override;
  void CloseExtruderTraceBlock(std::string_view name) override;
  VekBody* CreateProfileBodyAt(double ratio) override;

  RunData& run_;
  bool prepared_ = false;
  SweepDiscontinuities discontinuities_;
  VekBody* master_guide_ = nullptr;
  VekBody* center_ = nullptr;  // The master guide, turned to run the way the sweep does.
  VekBody* master_profile_ = nullptr;
  std::unique_ptr<VekExtruderBySweep> extruder_;
  bool has_ignored_specification_ = false;
  std::vector<std::unique_ptr<CallFrame::AnalysisBlock>> extruder_blocks_;
};

}  // namespace korvex::sweep
