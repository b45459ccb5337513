#pragma once

#include <korvex/blend/top_blend.h>
#include <korvex/blend/topological_blend.h>
#include <vek/base/error.h>
#include <vek/modeling/builders/rectangular_surf_rep.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/replay/loader.h>

#include <array>
#include <memory>
#include <vector>

#include "blend/level_flags.h"
#include "blend/wire_blend_options.h"

/// The wire blend: options, orientations, and the run on the blend sweep.
class VekTopBlendCx2 : public VekTopBlendInt {
 public:
  VEK_META_CLASS(VekTopBlendCx2, VekTopBlendInt);

  VekTopBlendCx2(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire1, const VekBody* wire2,
                 const VekBody* support1, const VekBody* support2);
  ~VekTopBlendCx2() override;

  const VekString* GetOperatorId() const override;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

  void SetContinuity(int side, int continuity) override;
  void SetWireOrientation(int side, int orientation) override;
  int GetWireOrientation(int side) override;
  int GetAutomaticWireOrientation(int side) override;
  void SetMatterOrientation(int side, int orientation) override;
  int GetMatterOrientation(int side) override;
  int GetAutomaticMatterOrientation(int side) override;
  void SetTangentDirectionMode(int mode) override { options_.tangent_direction_mode = mode; }
  void ReservedOption() override {}
  void SetBorderMode(int side, int extremity, int mode) override;
  void SetCouplingMode(int mode) override;
  void SetCouplingLines(const VekListPtrVekGeometry* lines) override;
  void SetTensionLaw(int side, VekLaw* law) override;
  void SetCurvatureTensionLaw(int side, VekLaw* law) override;
  VekFrFSweepChecker* GetSweepChecker() override;
  void SetModeGeoAnaAuto(int mode) override { options_.engine_mode = mode; }
  void GetModeGeoAnaAuto(int& requested, int& effective) override;
  void SetBasicTangContinuityMode(int mode) override { options_.basic_tangent_continuity_mode = mode; }
  void SetSurfaceTolerance(double tolerance) override;
  void SetSectionForm(int form) override { options_.section_form = form; }
  void SetSpine(VekBody* spine) override { options_.spine = spine; }
  void SetAutomaticOrientationMode(int code) override;
  void SetCreateMergedCurve(bool on) override { options_.create_merged_curve = on ? 1 : 0; }
  void SetSmoothOption(int option) override { options_.smooth_option = option; }
  void SetSmoothAngleThreshold(double angle) override;
  void SetCleanOption(int mode, const double* max_deformation, const double* small_curves_max_length,
                      const double* curvature_threshold) override;
  void SetLayDownTolerance(const double* tolerance) override;
  void GetMaxAbsGaussianCurvature(double& curvature, VekMathPoint& point) override;

  bool ActivateTolerantBlend(bool on) override;
  void SetRadiusLaw(VekLaw* law) override;
  void SetDevelopOption(double clearance, int cut_cone) override;
  void SetAlignClosure(int on) override { options_.align_closure = on; }
  void SetPlanarSurfacesDetection(bool on) override { options_.planar_surfaces_detection = on ? 1 : 0; }
  void SetCanonicSurfacesDetection(bool on) override { options_.canonic_surfaces_detection = on ? 1 : 0; }
  VekFrFTopologicalSweep* GetSweep() override { return sweep_.get(); }

  /// The version of the stream that the operator was loaded from; 0 when it was not.
  void SetReplayVersion(int version) { replay_version_ = version; }
  const korvex::blend::WireBlendLevels& GetLevels() const { return levels_; }
  const korvex::blend::WireBlendOptions& GetOptions() const { return options_; }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  void SetEffectiveEngineMode(int mode) { effective_engine_mode_ = mode; }
  /// 0 by the supports' borders, 1 also by the smallest area.
  int GetOrientationMethod() const { return orientation_method_; }
  /// Wire 1, wire 2, matter 1, matter 2.
  const std::array<int, 4>& GetAutomaticOrientations() const { return automatic_orientations_; }
  /// Whether the run in progress goes on with the blend sweep where the topological blend fails; that blend then
  /// makes analytic surfaces only.
  bool FallsBackToSweep() const { return falls_back_to_sweep_; }
  /// In the develop coupling without twist, by level: refuses a tangent or curvature side, and warns of wires whose
  /// boxes do not meet. Both runs ask it.
  void CheckDevelopWithoutTwist();
  /// The topological blend that made the result of a run through it, which `GetSweepChecker` asks for a checker.
  void KeepTopologicalBlend(std::unique_ptr<VekTopologicalBlendInt> blend) { topological_blend_ = std::move(blend); }
  /// What a run's engines report to: the run's local journal when it has one, else the operator's journal.
  VekTopData GetRunTopData() const;
  /// Moves what the local journal holds into the operator's journal, once a run has made its result.
  void MoveLocalJournal();

 private:
  struct SweepDeleter {
    void operator()(VekFrFTopologicalSweep* sweep) const;
  };
  class SweepRun;

  /// Sides are 1 and 2; anything else is an input error.
  static int SideIndex(int side);
  void CheckLevelForTolerantOption() const;
  /// The four automatic orientations, without the topological blend.
  void ComputeAutomaticOrientations();
  /// The four automatic orientations, as the topological blend gives them.
  void InitOrientationsByTopologicalBlend();
  /// Copies the automatic orientations into the caller's; matter ones only where known, unless `all`.
  void TakeAutomaticOrientations(bool all);
  void RunSweep();

  korvex::blend::WireBlendOptions options_;
  korvex::blend::WireBlendLevels levels_;
  int replay_version_ = 0;
  /// Wire 1, wire 2, matter 1, matter 2.
  std::array<int, 4> automatic_orientations_ = {1, 1, 1, 1};
  int orientation_method_ = 0;  ///< 0 by the supports' borders, 1 also by the smallest area.
  bool create_missing_supports_ = false;
  int effective_engine_mode_ = -1;
  bool falls_back_to_sweep_ = false;
  /// What went wrong at construction; `Run` throws it.
  VekRef<VekError> construction_error_;
  /// Of the last run, from the level of local journals on, when there is a journal. Declared before the blend sweep,
  /// which reports to it, so that it outlives the sweep.
  std::unique_ptr<VekNoxJournalList> local_journal_;
  bool local_journal_pending_ = false;
  std::unique_ptr<VekFrFTopologicalSweep, SweepDeleter> sweep_;
  /// Of the last run, when it went through the topological blend; the checker that it made, owned here, as the blend
  /// sweep owns its own.
  std::unique_ptr<VekTopologicalBlendInt> topological_blend_;
  std::unique_ptr<VekFrFSweepChecker> topological_checker_;
  std::array<VekRef<VekBody>, 2> created_supports_;
};

/// The operator that `VekCreateTopBlend` makes.
class VekTopBlendCxOld final : public VekTopBlendCx2 {
 public:
  VEK_META_CLASS(VekTopBlendCxOld, VekTopBlendCx2);
  VekTopBlendCxOld(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire1, const VekBody* wire2,
                   const VekBody* support1, const VekBody* support2);
  ~VekTopBlendCxOld() override;

  /// With the debug switches "BlendIn" and "BlendResult" on, saves the inputs and, after success, the inputs with
  /// the result.
  int RunBlend() override;

  /// The face builders of the last run of `RunBlend`, one for each face of its shell, from 0; any other index throws
  /// 0x20002.
  int GetNbRectangularSurfReps() const { return static_cast<int>(rectangular_surf_reps_.size()); }
  VekRectangularSurfRep& GetRectangularSurfRep(int index) const;

 private:
  /// The run, between the traces of its entry and its exit.
  int BuildBlendShell();
  /// The wires, the given supports and the coupling lines, each once.
  std::vector<const VekBody*> ListInputs() const;

  std::vector<std::unique_ptr<VekRectangularSurfRep>> rectangular_surf_reps_;
};

/// Rebuilds a wire blend from its stream.
VEK_LOADER(TopBlend);

/// Writes a failed run's error to the trace output: its key, catalogue, texts and class, then each of its diagnoses
/// with the bodies that locate it and their measures.
void DumpErrorDiagnoses(const VekError& error);

/// Throws the error of a run through the topological blend that asks for what that run does not offer.
[[noreturn]] void ThrowTopologicalBlendNotAvailable(const char* why);
