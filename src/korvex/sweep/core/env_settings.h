#pragma once

#include <atomic>
#include <optional>

namespace korvex::sweep {

/// The caller's limits for the clean of guides or of profiles; what is absent takes a default.
struct CleanOptions {
  bool active = false;
  std::optional<double> max_deformation;
  std::optional<double> small_curves_max_length;
  std::optional<double> curvature_threshold;
};

/// The sweep's debug switches, as the environment gave them when the first sweep was made.
struct VekFrFTopologicalSweepEnvSettings {
  VekFrFTopologicalSweepEnvSettings();

  /// Prints the list of switches, if it was asked for and has not been printed yet.
  void PrintSweepHelp();
  /// The same for the change log.
  void PrintSweepNews();

  std::atomic<bool> help;
  std::atomic<bool> news;
  bool level1_traces;
  bool method_traces;
  bool analysis_traces;
  bool cutter_traces;
  bool error_traces;
  bool no_run;
  bool level1_dummy_run;
  bool assembly_mode;
  bool keep_every_body;
  bool clean_in_scale1_factory;
  bool force_discontinuity_treatment;
  bool force_cusp_treatment;
  bool force_canonic_detection;
  bool force_curvature_continuity;
  bool force_fill_twist;
  bool force_ridge;
  bool illegal_replay;
  bool validates_open_configurations;
  bool validates_unsecured_catches;
  bool control_top_data_access;
  int generic_naming;
  std::optional<int> default_report_level;
  std::optional<double> smooth_angle;
  std::optional<double> approximation_tolerance;
  CleanOptions clean_guides;
  CleanOptions clean_profiles;
};

VekFrFTopologicalSweepEnvSettings& GetFrFTopologicalSweepEnvSettings();

}  // namespace korvex::sweep
