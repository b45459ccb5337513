#pragma once

#include <korvex/sweep/sweep_codes.h>
#include <vek/freeform/extrusion/sweep_solid_options.h>
#include <vek/math/axis.h>
#include <vek/math/tolerance.h>

#include <array>
#include <optional>
#include <vector>

#include "sweep/core/env_settings.h"

namespace korvex::sweep {

enum class OperandCheck : short { kOff = 0, kBasic = 1, kAdvanced = 2, kComplete = 3 };
enum class UntwistState : short { kOff = 0, kActive = 1, kPseudo = 2 };

struct FrameOptions {
  VekFrFTopologicalSweepMovingFrameType type = kVekSweepFrameOrtho;
  std::optional<VekMathDirection> viewing_direction;
  std::optional<VekMathDirection> direction;
  bool forced_multiple_viewing_directions = false;
  bool forced_variable_viewing_direction = false;
  int smooth_option = 0;
  std::optional<double> smooth_angle;
};

struct ProfileOptions {
  int position_type = 1;
  std::optional<VekMathAxis> axis;
  int scaling_option = 1;
  std::optional<std::array<VekMathPoint, 2>> anchor_points;
  int coupling = kVekSweepCouplingByRatio;
  bool coupling_must_succeed = false;
  bool couples_first_vertices = false;
};

struct LayDownOptions {
  bool requested = false;
  // Raised for good by a request, also when the lay-down is switched off again: the clean then still journals into
  // the preparation journal, and may still lay a wire down when it cannot clean it.
  bool in_preparation_report = false;
  bool clean_journal_requested = false;
  bool by_clean = true;
  std::optional<double> tolerance;
};

struct TwistOptions {
  bool detection = false;
  bool wrap_detection = false;
  /// Raised when a loft's construction switched wrap detection on by itself; wraps are then only warned of. It stays
  /// raised when the caller switches the detection off, so that a later construction leaves it off.
  bool implicit_wrap_detection = false;
  UntwistState untwist = UntwistState::kOff;
  bool reduction = false;
  bool keep_only_twist = false;
  bool keeps_frame_on_cut = false;
  bool c0_vertices_in_error_are_twisted = false;
  bool uses_c0_recoil_lengths = false;
  double recoil_distance = 0;
  int recoil_subintervals = 0;
  int fill = 0;
  int fill_default_option = 0;
  bool fill_for_implicit_spine = false;
  bool local_boolean_reduction = false;
};

/// How corners or cusps are crossed. Suspending the treatment keeps what was asked for.
struct Treatment {
  static constexpr int kSuspend = -1;

  void Set(int mode);

  int in_force = 0;
  int requested = 0;
};

/// The stretch of the master guide that is swept, in ratios.
struct ReducedDomain {
  bool IsReduced() const { return start != 0 || end != 1; }

  double start = 0;
  double end = 1;
  // Carried with the reduction so that a recording is written back as it was read. The reduction has one behaviour
  // whatever it says: the guides themselves are cut to the domain, so the swept geometry is always reduced too.
  bool reduces_geometry = false;
};

struct BlendOptions {
  struct BorderModes {
    int start = 1;
    int end = 1;
  };

  int no_spine = 0;
  std::array<BorderModes, 2> borders;
  int develop = 0;
  double develop_clearance = 0;
  bool develop_relimits = false;
  std::array<int, 2> develop_relimitation_modes = {0, 0};
  std::array<int, 2> develop_relimiting_guides = {0, 0};
};

struct DebugOptions {
  bool explicit_factory = false;
  bool geometry_only = false;
  bool assembly_mode = false;
  bool no_canonic = false;
  bool keeps_intermediate_geometry = false;
  bool without_extrapolation = false;
};

struct ReportOptions {
  std::optional<int> forced_level;
  bool old_journal = false;
  bool uses_spine_for_no_guide = false;
  int generic_naming = 0;
};

/// Every value that the caller sets, other than the input objects. A run reads them and never changes them, but for
/// the first run's breaks of multiple viewing directions, which join the imposed cuts for the operator's life.
struct Options {
  /// The defaults, as the debug switches amend them.
  explicit Options(const VekFrFTopologicalSweepEnvSettings& env);

  void SetUpgradedDefaultSettings(int level);
  void SetDowngradeSetting(int setting);
  void SetBehaviourMode(int code);
  int GetBehaviourMode(int code) const;
  /// Whether the code only chooses what the frame queries answer.
  static bool IsQueryBehaviour(int code);
  void SetDebugMode(int mode);
  void SetMovingFrameParms(int type, const VekMathDirection* viewing_direction, const VekMathDirection* direction);
  void SetProfileAutomaticCouplingMode(int mode, bool force_error, bool couple_first_vertices);
  void SetLayDownRequest(const double* tolerance);
  void SetUntwistMode(int mode);
  void SetWrapDetection(int on);
  void SetRecoilParameters(double distance, int subintervals);
  void SetPseudoUntwistModeForC0VerticesInError(bool use_recoil_lengths);
  void SetFillTwist(int mode, int default_option);
  void SetNonManifoldUnspecProto(bool on);
  void SetBlendBorderMode(int side, int start_mode, int end_mode);
  void SetBlendDevelopOption(int mode, double clearance, int relimitation, const int* modes, const int* guides);
  void SetApproximationTolerance(double tolerance);
  void AddSimuNonC2Parameters(int count, const double* ratios);

  bool ChecksOperands() const {
    return operand_check == OperandCheck::kBasic || operand_check == OperandCheck::kComplete;
  }
  /// Whether the first and the last profile limit the surface.
  std::array<bool, 2> GetRelimitedEnds() const;
  double GetLayDownTolerance(const VekTolerance& model) const {
    return lay_down.tolerance.value_or(model.CoarseLength());
  }

  int upgraded_defaults_level = 0;
  bool angles_in_degrees = false;
  OperandCheck operand_check = OperandCheck::kOff;
  bool gimme_any_result = false;

  CleanOptions clean_guides;
  CleanOptions clean_profiles;
  LayDownOptions lay_down;
  bool homogenizes_guides = true;
  bool homogenizes_profiles = true;
  int relimitation = kVekSweepNoRelimitation;
  bool assumes_relimited_spine = false;
  bool non_manifold_prototype = false;
  bool allows_non_connex_wires = false;
  short implicit_spine_level = 0;
  bool runs_in_spine_mode = false;

  FrameOptions frame;
  VekFrFTopologicalSweepBehaviour frame_type = kVekSweepFrameTypeSection;
  VekFrFTopologicalSweepBehaviour moving_frame_mode = kVekSweepMovingFrameOfOperator;
  ProfileOptions profile;
  BlendOptions blend;
  int solution_choice = 0;
  bool cone = false;
  bool ridge = false;
  bool road_width = false;
  bool no_comb_deformation_on_c0_vertex = false;

  std::optional<double> approximation_tolerance;
  double minimum_mesh_tolerance = -1;
  bool detects_planes = false;
  bool detects_canonic_surfaces = false;
  std::vector<double> imposed_cuts;
  /// Set by every call that imposes cuts, with or without parameters: the surface is cut where it is not C2.
  bool imposed_cuts_set = false;
  ReducedDomain reduced_domain;

  Treatment discontinuity;
  Treatment cusp;
  TwistOptions twist;
  bool closure = false;
  bool closure_with_surfaces = false;

  ReportOptions report;
  DebugOptions debug;
};

/// Stores the limits that are given and keeps the others.
void SetCleanOption(CleanOptions& options, bool clean, const double* max_deformation,
                    const double* small_curves_max_length, const double* curvature_threshold);

}  // namespace korvex::sweep
